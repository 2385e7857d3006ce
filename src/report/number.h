// Decimal conversion as reports and options use it: leading white space, an
// optional sign, then digits; 0 when there are none.
#pragma once

#include <cstddef>
#include <cstdint>

// The value that the C library's atoi gives on 64-bit Linux, computed without
// undefined behaviour: the digits saturate at the 64-bit range, and the result
// keeps the low 32 bits of that.
std::int32_t decimalValue(const char *text);

// The value decimalValue gives for a copy of the first `length` characters
// of `text` (which may go on past them), read where they stand: for a number
// inside a report. All `length` characters may be read; a terminator among
// them ends the number, as it ends the copy.
std::int32_t decimalValue(const char *text, std::size_t length);

// The same numbers in 64 bits, saturated at the 64-bit range and not cut to
// 32: for times, which pass 2^31 seconds in 2038.
std::int64_t wideDecimalValue(const char *text);
std::int64_t wideDecimalValue(const char *text, std::size_t length);
