// Optional fields: looks each one up and writes those the report has.
#include "decode/fields.h"

#include <algorithm>

#include "core/trace_text.h"
#include "report/json.h"

bool writeOptionalFields(TraceText &line, const char *text, std::span<const OptionalField> fields) {
  Field<OptionalFieldCapacity> value;  // terminated by every lookup that finds its key
  bool wrote = false;
  for (const OptionalField &field : fields) {
    if (field.needs.present() && json_findObject(text, field.needs) == nullptr) continue;
    if (json_getValue(text, field.key, value.data(), std::min(field.capacity, OptionalFieldCapacity)) != nullptr) {
      line.add(field.prefix);
      if (field.newLine) line.add(Margin);
      if (field.label[0] != '\0') line.add(field.label);
      line.add(value.data(), value.size());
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
