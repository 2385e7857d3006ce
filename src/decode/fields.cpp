// Optional fields: looks each one up and writes those the report has.
#include "decode/fields.h"

#include <algorithm>

#include "core/settings.h"
#include "core/trace_text.h"
#include "decode/payload.h"
#include "report/json.h"
#include "report/number.h"

namespace {

// Kept out of line: inlined, it makes writeFoundFields too big to go inline
// into the L2 decoder, which costs more than the call.
[[gnu::noinline]] void writeField(TraceText &line, const OptionalField &field, const FoundValue &value) {
  // In Line mode a payload takes the same way as any other field; the other modes leave both lead
  // and value to writePayload.
  if (field.payload && PayloadText != TextMode::Line) {
    writePayload(line, field.lead, value, field.capacity);
    return;
  }
  // The text is a view of the report's own bytes, so its length must go with it, and control bytes
  // become '.' only as addShownAfter copies them.
  const ValueText shown = json_valueText(value, field.capacity);
  line.addShownAfter(field.lead, shown.text, shown.length);
}

}  // namespace

bool writeOptionalFields(TraceText &line, const char *text, std::span<const OptionalField> fields) {
  bool wrote = false;
  for (const OptionalField &field : fields) {
    // This test comes first, so a field whose needed key is absent costs no search for its own
    // key.
    if (field.needs.present() && json_findObject(text, field.needs) == nullptr) continue;
    const FoundValue value = json_findValue(text, field.key);
    if (value.value != nullptr) {
      writeField(line, field, value);
      wrote = true;
    }
  }
  return wrote;
}

// Pairs fields and values by index, stopping at the shorter span; `needs` is not looked at here.
bool writeFoundFields(TraceText &line, std::span<const OptionalField> fields, std::span<const FoundValue> found) {
  bool wrote = false;
  for (std::size_t i = 0; i < fields.size() && i < found.size(); ++i) {
    if (found[i].value != nullptr) {
      writeField(line, fields[i], found[i]);
      wrote = true;
    }
  }
  return wrote;
}

std::int32_t foundValueNumberOfCopy(const FoundValue &found, std::size_t capacity) {
  Field<OptionalFieldCapacity> copy{};
  // The capacity is clamped to the buffer's: 5000 becomes 2047, while 10 stays 10.
  json_copyValue(found, copy.data(), std::min(capacity, OptionalFieldCapacity));
  return decimalValue(copy.data());
}

std::int64_t foundValueWideNumberOfCopy(const FoundValue &found, std::size_t capacity) {
  Field<OptionalFieldCapacity> copy{};
  json_copyValue(found, copy.data(), std::min(capacity, OptionalFieldCapacity));
  return wideDecimalValue(copy.data());
}
