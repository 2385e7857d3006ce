// INP3 routing unicasts: one block per node record (call, alias, hops, trip
// time and the optional facts a node announces), wrapped to the display width.
#include "decode/inp3.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/clock.h"
#include "core/settings.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "report/json.h"
#include "tables/record.h"

namespace {

// A node record is looked up only within itself, as within a copy of it cut
// at this many characters, so one record's keys never leak into another.
constexpr std::size_t RecordCapacity = 1023;
// A record copied out of the report, with the room after its terminator
// that the tables read a value's words from (see TableText).
using RecordCopy = std::array<char, RecordCapacity + 1 + TableTextReadable>;

// Column at which a continuation line's text starts.
constexpr std::int32_t WrapColumn = 8;

// Starts a continuation line: newline and eight spaces. Returns the column.
std::int32_t wrap(TraceText &line) {
  line.add(MarginText);
  line.add("    ");
  return WrapColumn;
}

// How a record's field is written.
enum class Form {
  Text,        // prefix and value, padded to `width`; never wrapped
  Sized,       // prefix and value; wraps by the prefix plus the value's length
  Capability,  // the label alone, when the value is exactly "true"
  Timestamp,   // written as given when it holds a 'T', else as a local date and time
};

struct RecordField {
  SearchKey key;
  std::size_t capacity;
  Form form;
  ShortText text;       // prefix before the value, or a capability's label
  int width;            // the value is padded on the right to this many columns
  std::int32_t wrapBy;  // columns the field is reckoned to take in the wrap test
};

// The fields of a record, in the order they are written.
constexpr std::array recordFields{
    RecordField{"call", 9, Form::Text, Margin, 9, 0},
    RecordField{"hops", 2, Form::Text, "  hp=", 2, 0},
    RecordField{"tt", 5, Form::Text, "  tt=", 5, 0},
    RecordField{"alias", 6, Form::Text, "  Alias=", 6, 0},
    RecordField{"latitude", 20, Form::Text, " ", 0, 0},
    RecordField{"longitude", 20, Form::Text, " ", 0, 0},
    RecordField{"software", 20, Form::Text, " S/W=", 0, 0},
    RecordField{"version", 10, Form::Sized, " v", 0, 2},
    RecordField{"isNode", 5, Form::Capability, " NODE", 0, 5},
    RecordField{"isBBS", 5, Form::Capability, " BBS", 0, 4},
    RecordField{"isPMS", 5, Form::Capability, " PMS", 0, 4},
    RecordField{"isKWChat", 5, Form::Capability, " KWCHAT", 0, 7},
    RecordField{"isQBChat", 5, Form::Capability, " QBCHAT", 0, 7},
    RecordField{"isRMS", 5, Form::Capability, " RMS", 0, 4},
    RecordField{"isDXClUS", 5, Form::Capability, " DXCLUS", 0, 7},
    RecordField{"timestamp", 40, Form::Timestamp, " ", 0, 21},
    RecordField{"tzMins", 8, Form::Sized, " tz=", 0, 3},
};

// The value that turns a capability on.
constexpr char CapabilityOn[] = "true";

// The fields' keys, looked up together in each record.
constexpr auto recordKeyList = keysOf(recordFields);
constexpr KeySet recordKeys = keySetOf<recordKeyList>();

// A time stamp given as seconds is shown as local day/month hour:minute,
// in the zone of TZ, which takes 12 columns; values from 0 up to this many
// seconds mean "not known" (a time before 1970 is shown, as it always was).
constexpr std::int32_t LocalStampWrapBy = 12;
constexpr std::int64_t UnknownTimeLimit = 18000;

// The wrap test of most fields: a signed comparison, so a negative display
// width wraps every time.
std::int32_t wrapIfPast(TraceText &line, std::int32_t column, std::int32_t amount) {
  return column + amount >= DisplayWidth ? wrap(line) : column;
}

// The wrap test of the fields sized by their value: the count and the width
// are compared without sign, so a negative display width never wraps.
std::int32_t wrapIfPastUnsigned(TraceText &line, std::int32_t column, std::int32_t amount, std::size_t length) {
  const auto needed = static_cast<std::uint32_t>(column + amount) + static_cast<std::uint32_t>(length);
  return needed >= static_cast<std::uint32_t>(DisplayWidth) ? wrap(line) : column;
}

std::int32_t columns(std::size_t characters) { return static_cast<std::int32_t>(characters); }

// Writes a padded text field whose value has been found; returns the
// columns it took.
std::int32_t writeTextField(TraceText &line, const RecordField &field, const FoundValue &found) {
  const ValueText value = json_valueText(found, field.capacity);
  return columns(line.addShownPaddedAfter(field.text, value.text, value.length, static_cast<std::size_t>(field.width)));
}

// Writes one field whose value has been found; returns the new column.
std::int32_t writeField(TraceText &line, const RecordField &field, const FoundValue &found, std::int32_t column) {
  const ValueText value = json_valueText(found, field.capacity);
  switch (field.form) {
    case Form::Text:
      return column + writeTextField(line, field, found);
    case Form::Sized:
      column = wrapIfPastUnsigned(line, column, field.wrapBy, value.length);
      column += columns(line.add(field.text));
      return column + columns(line.addShown(value.text, value.length));
    case Form::Capability:
      if (value.length != std::size(CapabilityOn) - 1 || std::memcmp(value.text, CapabilityOn, value.length) != 0)
        return column;
      column = wrapIfPast(line, column, field.wrapBy);
      return column + columns(line.add(field.text));
    case Form::Timestamp: {
      if (std::memchr(value.text, 'T', value.length) != nullptr) {  // already formatted (ISO 8601)
        column = wrapIfPast(line, column, field.wrapBy);
        column += columns(line.add(field.text));
        return column + columns(line.addShown(value.text, value.length));
      }
      // Read in 64 bits, so that a time past 2038 is shown as it is.
      const std::int64_t seconds = foundValueWideNumber(found, field.capacity);
      if (seconds >= 0 && seconds <= UnknownTimeLimit) return column;
      const CivilTime local = breakDown(seconds, true);
      column = wrapIfPast(line, column, LocalStampWrapBy);
      // Day/month hour:minute, each two digits.
      column += columns(line.add(field.text));
      column += columns(line.addTwoDigits(static_cast<unsigned>(local.day)));
      line.addCharacter('/');
      column += 1 + columns(line.addTwoDigits(static_cast<unsigned>(local.month)));
      line.addCharacter(' ');
      column += 1 + columns(line.addTwoDigits(static_cast<unsigned>(local.hour)));
      line.addCharacter(':');
      return column + 1 + columns(line.addTwoDigits(static_cast<unsigned>(local.minute)));
    }
  }
  return column;
}

// The values of a record's fields, as json_findElementValues finds them.
using RecordValues = std::array<FoundValue, recordFields.size()>;

// The fields written as padded text, which lead the record: bit i is set for
// field i.
constexpr std::uint32_t TextFields = [] {
  std::uint32_t fields = 0;
  for (std::size_t i = 0; i < recordFields.size() && recordFields[i].form == Form::Text; ++i)
    fields |= std::uint32_t{1} << i;
  return fields;
}();
static_assert(std::countr_one(TextFields) == std::popcount(TextFields), "the padded text fields lead the record");

// A record's call, alias, hops and trip time for the tables of --routes and
// --route-changes.
enum RouteField : std::size_t { Call = 0, Hops = 1, TripTime = 2, Alias = 3 };
static_assert(std::string_view(recordFields[Call].key.text) == "call" &&
                  std::string_view(recordFields[Hops].key.text) == "hops" &&
                  std::string_view(recordFields[TripTime].key.text) == "tt" &&
                  std::string_view(recordFields[Alias].key.text) == "alias",
              "the route's fields where the record's table has them");
void noteRoute(std::uint32_t present, const RecordValues &found) {
  const auto text = [&](RouteField i) {
    if ((present >> i & 1U) == 0) return TableText{};
    const ValueText value = json_valueText(found[i], recordFields[i].capacity);
    return TableText{value.text, value.length};
  };
  noteInp3Route(text(Call), text(Alias), text(Hops), text(TripTime));
}

// The records of a unicast whose contents are not traced (-i), for the
// tables alone.
void foldRecords(const char *text) {
  const char *array = json_findArray(text, "nodes");
  if (array == nullptr) return;
  RecordCopy record;
  RecordValues found;
  ArrayWalk walk = json_arrayWalk(array);
  while (json_nextArrayElement(walk, record.data(), RecordCapacity) != nullptr)
    noteRoute(json_findElementValues(walk, recordKeys, found), found);
}

// Returns which fields the record has (as json_findElementValues says).
std::uint32_t traceRecord(TraceText &line, ArrayWalk &walk, RecordValues &found) {
  // Counts every character written for this record, the newline that starts
  // it included.
  std::int32_t column = 0;
  // Most records have a few of the fields, and most of those are padded
  // text, never wrapped, which leads: those are written without a look at
  // their form, each tested in turn by a loop laid out in full, so that a
  // field's place, capacity and width are constants (a record with none of
  // them, as a flood of empty records is, skips the tests); then only the
  // other fields found are visited, in the order they are written.
  const std::uint32_t present = json_findElementValues(walk, recordKeys, found);
  if ((present & TextFields) != 0) {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < std::popcount(TextFields); ++i) {
      if ((present >> i & 1U) != 0) column += writeTextField(line, recordFields[i], found[i]);
    }
  }
  for (std::uint32_t rest = present & ~TextFields; rest != 0; rest &= rest - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(rest));
    column = writeField(line, recordFields[i], found[i], column);
  }
  return present;
}

}  // namespace

const KeySet &inp3RecordKeys() { return recordKeys; }

void trace_inp3(TraceText &line, const char *text) {
  if (!traceOn(TRACE_INP3)) {
    line.add(" INP3");
    if (foldingRoutes()) foldRecords(text);
    return;
  }
  line.add(MarginText);
  line.add("INP3 Routing Unicast:");
  const char *array = json_findArray(text, "nodes");
  if (array == nullptr) {
    if (traceOn(TRACE_WARN)) line.add(" [missing 'nodes' array]");
    return;
  }
  RecordCopy record;
  RecordValues found;
  ArrayWalk walk = json_arrayWalk(array);
  const bool fold = foldingRoutes();  // looked at once, not for each record
  while (json_nextArrayElement(walk, record.data(), RecordCapacity) != nullptr) {
    const std::uint32_t present = traceRecord(line, walk, found);
    if (fold) noteRoute(present, found);
  }
}
