// Report builders for the tests: each makes the exact bytes of one kind of
// trace report, so that tables of cases need to say only what differs.
#include "support/reports.h"

#include <cstdio>

namespace reports {

namespace {

// `more` after a comma, or nothing.
std::string extra(const std::string &more) { return more.empty() ? "" : "," + more; }

}  // namespace

// Both arguments are pasted in unescaped, so a quote or backslash in them must already be in its
// JSON form. The fixed time 3723 is 3600 + 2 * 60 + 3, which is why trace() starts with 01:02:03;
// change the two together.
std::string fields(const std::string &from, const std::string &more) {
  return R"("@type":"L2Trace","reportFrom":")" + from +
         R"(","port":"2","srce":"G4ZLK-1","dest":"GB7RDG","l2Type":"UI","time":3723)" + more;
}

std::string report(const std::string &from, const std::string &more) { return "{" + fields(from, more) + "}\n"; }

// extra() supplies the comma only when `more` has text, so an empty `more` leaves no trailing
// comma in the object.
std::string ui(const std::string &more) { return report("G4ZLK", extra(more)); }

std::string trace(const std::string &from, const std::string &tail) {
  return "01:02:03 " + from + "(2)  G4ZLK-1>GB7RDG <UI>" + tail + "\n";
}

std::string textOfLength(std::size_t length, const std::string &from) {
  const std::string head = fields(from, R"(,"pad":")");
  // The 1 is the closing quote. With `from` as G4ZLK the head is 116 characters, so a length of
  // 200 gets 83 of padding. `length` must be at least the head's size plus 1, or the unsigned
  // subtraction wraps round.
  return head + std::string(length - head.size() - 1, 'x') + "\"";
}

std::string frame(const std::string &srce, const std::string &dest, const std::string &l2Type,
                  const std::string &more) {
  return R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":")" + srce + R"(","dest":")" + dest +
         R"(","l2Type":")" + l2Type + R"(","time":3723)" + extra(more) + "}\n";
}

std::string timed(const std::string &time, const std::string &from, const std::string &port) {
  return R"({"@type":"L2Trace","reportFrom":")" + from + R"(","port":")" + port +
         R"(","srce":"A","dest":"B","l2Type":"UI","time":)" + time + "}\n";
}

std::string onPort(const std::string &port) {
  // substr() takes what there is when `port` is shorter than three characters: "1234" gives node
  // N123, "7" gives N7.
  return R"({"@type":"L2Trace","reportFrom":"N)" + port.substr(0, 3) + R"(","port":")" + port +
         R"(","srce":"A","dest":"B","l2Type":"I","time":0})";
}

// The comma before `fields` is always written, so `fields` must hold at least one member. The
// parameter hides the function fields() here.
std::string carrying(const std::string &ptcl, const std::string &fields) {
  return R"({"@type":"L2Trace","reportFrom":"GB7WLN","port":"4","srce":"M0XPK-5","dest":"GB7WLN-5","l2Type":"UI","time":3723,"ptcl":")" +
         ptcl + "\"," + fields + "}\n";
}

std::string netrom(const std::string &fields) {
  return R"({"@type":"L2Trace","reportFrom":"GB7WLN","port":"3","dirn":"rcvd","srce":"GB7CHT-2",)"
         R"("dest":"GB7WLN-2","l2Type":"I","ptcl":"NET/ROM","time":3723,)" +
         fields + "}\n";
}

std::string datagram(const std::string &fields) {
  // The prefix ends in a comma, so `fields` must not be empty here either.
  return netrom(R"("l3Type":"NetRom","l3src":"GB7CHT","l3dst":"GB7WLN","ttl":7,)" + fields);
}

std::string uiNetrom(const std::string &from, const std::string &more) {
  return report(from, R"(,"ptcl":"NET/ROM")" + more);
}

std::string uiRouting(const std::string &type, const std::string &more) {
  return uiNetrom("G4ZLK", R"(,"l3Type":"Routing info","type":")" + type + "\"" + more);
}

std::string uiNetromTrace(const std::string &decoded, const std::string &from) {
  return trace(from, " NET/ROM" + decoded);
}

std::string routing(const std::string &type, const std::string &body, const std::string &dest) {
  return R"({"@type":"L2Trace","reportFrom":"GB7WLN","port":"1","srce":"GB7CHT","dest":")" + dest +
         R"(","l2Type":"UI","time":3723,"ptcl":"NET/ROM","l3Type":"Routing info","type":")" + type + R"(",)" + body +
         "}\n";
}

std::string nodes(const std::string &body) { return routing("NODES", body, "NODES"); }

// Several records need their own commas between them; an empty string gives an empty array.
std::string inp3(const std::string &records) { return routing("INP3", R"("nodes":[)" + records + "]", "GB7WLN"); }

std::string longRecord(std::size_t noteLength) {
  // The text around the note takes 39 characters, so the record is `noteLength` + 39 long.
  return R"({"call":"G4KVM","note":")" + std::string(noteLength, 'x') + R"(","tzMins":"5"})";
}

std::string liveReport(int second) {
  return R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"1","srce":"G4KVM","dest":"GB7RDG","l2Type":"UI","time":)" +
         std::to_string(second) + "}";
}

std::string liveTrace(int second) {
  char stamp[16];
  // 3723 gives 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3. The zero padding keeps each trace
  // at 37 bytes, newline included.
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
  return std::string(stamp) + " G4ZLK(1)  G4KVM>GB7RDG <UI>\n";
}

// `to` itself is left out, and nothing separates the reports but their braces. Use the same bounds
// in liveTraces() to get the matching output.
std::string liveReports(int from, int to) {
  std::string all;
  for (int second = from; second < to; ++second) all += liveReport(second);
  return all;
}

std::string liveTraces(int from, int to) {
  std::string all;
  for (int second = from; second < to; ++second) all += liveTrace(second);
  return all;
}

std::string repeat(const std::string &text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace reports
