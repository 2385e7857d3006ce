// SIMD: the sixteen-byte operations of the report path behind one
// interface, with one file for each instruction set.
#pragma once

// Each instruction set is a struct of inline functions (see sse2.h for the
// list every set gives): loads and stores of sixteen bytes, of two eights
// and of two fours, report text as shown (shown.h), where a NUL byte
// stands, and the framing's classification of a block of sixty-four bytes
// with the places of its quotes. The framing (report/framing_block.h), the
// trace text (core/trace_text.h) and the short fields (decode/fields.h) are
// written once over `simd::Native`, the set this machine takes; a new
// instruction set is one new file here and one line below.
//
// A build with ZELKTRACE_PLAIN takes the plain twins everywhere and
// includes none of them (ZELKTRACE_SIMD stays undefined). Every room may
// include this header, which includes nothing of ours outside this room.
#ifndef ZELKTRACE_PLAIN
#define ZELKTRACE_SIMD 1
// The portable step is there in every build: the fall-back where no set
// below fits, and what the tests hold each set to besides the plain twins.
#include "simd/portable.h"
#if defined(__SSE2__)
#include "simd/sse2.h"
namespace simd {
using Native = Sse2;
}
#elif defined(__ARM_NEON)
// Every 64-bit ARM machine has NEON.
#include "simd/neon.h"
namespace simd {
using Native = Neon;
}
#elif defined(__arm__)
// 32-bit ARM: most boards have NEON, some do not, and Debian's armhf
// compiler assumes none. The framing's block step takes NEON when the
// kernel says the machine has it (simd::neonInUse, from the hardware
// capabilities at start-up); the copies inlined in the decoders, and the
// framing without NEON, take the portable eight-byte step.
#include "simd/neon.h"
namespace simd {
using Native = Portable;
}
#else
namespace simd {
using Native = Portable;
}
#endif
#endif
