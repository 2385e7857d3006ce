// Optional fields: looks each one up and writes those the report has.
#include "decode/fields.h"

#include <algorithm>

#include "core/trace_text.h"
#include "report/json.h"

namespace {

void writeField(TraceText &line, const OptionalField &field, const Field<OptionalFieldCapacity> &value) {
  line.add(field.prefix);
  if (field.newLine) line.add(Margin);
  if (field.label[0] != '\0') line.add(field.label);
  line.add(value.data(), value.size());
}

}  // namespace

bool writeOptionalFields(TraceText &line, const char *text, std::span<const OptionalField> fields) {
  Field<OptionalFieldCapacity> value;  // terminated by every lookup that finds its key
  bool wrote = false;
  for (const OptionalField &field : fields) {
    if (field.needs.present() && json_findObject(text, field.needs) == nullptr) continue;
    if (json_getValue(text, field.key, value.data(), std::min(field.capacity, OptionalFieldCapacity)) != nullptr) {
      writeField(line, field, value);
      wrote = true;
    }
  }
  return wrote;
}

bool writeFoundFields(TraceText &line, std::span<const OptionalField> fields, std::span<const FoundValue> found) {
  Field<OptionalFieldCapacity> value;  // terminated by every copy of a value found
  bool wrote = false;
  for (std::size_t i = 0; i < fields.size() && i < found.size(); ++i) {
    if (json_copyValue(found[i], value.data(), std::min(fields[i].capacity, OptionalFieldCapacity)) != nullptr) {
      writeField(line, fields[i], value);
      wrote = true;
    }
  }
  return wrote;
}

bool writeOptionalFields(const char *text, std::span<const OptionalField> fields) {
  TraceText line;  // the fields found, written together
  const bool wrote = writeOptionalFields(line, text, fields);
  line.write();
  return wrote;
}
