// Optional fields: looks each one up and writes those the report has.
#include "decode/fields.h"

#include <algorithm>

#include "core/settings.h"
#include "core/sink.h"
#include "report/json.h"

void writeOptionalFields(const char *text, std::span<const OptionalField> fields) {
  Field<OptionalFieldCapacity> value;  // terminated by every lookup that finds its key
  for (const OptionalField &field : fields) {
    if (field.needs != nullptr && json_findObject(text, field.needs) == nullptr) continue;
    if (json_getValue(text, field.key, value.data(), std::min(field.capacity, OptionalFieldCapacity)) != nullptr)
      uprintf("%s%s%s%s", field.prefix, field.newLine ? Margin : "", field.label, value.data());
  }
}
