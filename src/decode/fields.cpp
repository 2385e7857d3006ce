// Optional fields: looks each one up and writes those the report has.
#include "decode/fields.h"

#include <algorithm>

#include "core/settings.h"
#include "core/sink.h"
#include "report/json.h"

bool writeOptionalFields(const char *text, std::span<const OptionalField> fields) {
  Field<OptionalFieldCapacity> value;  // terminated by every lookup that finds its key
  bool wrote = false;
  for (const OptionalField &field : fields) {
    if (field.needs.present() && json_findObject(text, field.needs) == nullptr) continue;
    if (json_getValue(text, field.key, value.data(), std::min(field.capacity, OptionalFieldCapacity)) != nullptr) {
      // Most fields are a prefix and a value: two arguments instead of four
      // with two of them empty.
      if (field.newLine || field.label[0] != '\0')
        uprintf("%s%s%s%s", field.prefix, field.newLine ? Margin : "", field.label, value.data());
      else
        uprintf("%s%s", field.prefix, value.data());
      wrote = true;
    }
  }
  return wrote;
}
