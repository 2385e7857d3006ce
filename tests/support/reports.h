// Report builders for the tests: the JSON trace reports the golden, process
// and fuzz-export tables feed the program, and the traces some of them make.
#pragma once

#include <cstddef>
#include <string>

namespace reports {

// ---------------------------------------------------------------------------
// The plain UI frame: node G4ZLK, port 2, G4ZLK-1>GB7RDG at 01:02:03.

// Its text between the braces, from node `from`; `more` is appended as it is
// (so it begins with a comma).
std::string fields(const std::string &from = "G4ZLK", const std::string &more = "");
// The whole report, braces and a newline.
std::string report(const std::string &from = "G4ZLK", const std::string &more = "");
// The report from G4ZLK with the fields `more` (no leading comma) added.
std::string ui(const std::string &more = "");
// The trace of report(from) under -c -l; `tail` goes before the newline.
std::string trace(const std::string &from = "G4ZLK", const std::string &tail = "");
// The text of a report from `from` that is exactly `length` characters long
// between its braces, made up by a padding string.
std::string textOfLength(std::size_t length, const std::string &from);

// A frame from node G4ZLK, port 2, at 01:02:03 with the given calls and
// type; `more` (no leading comma) adds fields.
std::string frame(const std::string &srce, const std::string &dest, const std::string &l2Type,
                  const std::string &more = "");

// A UI frame A>B from `from` on `port` with the "time" value `time` as
// written in the report (a number, or a string in quotes).
std::string timed(const std::string &time, const std::string &from = "G4ZLK", const std::string &port = "2");

// An I frame A>B from node N<first three characters of port> on `port`.
std::string onPort(const std::string &port);

// ---------------------------------------------------------------------------
// What the frames carry.

// A UI frame from GB7WLN on port 4, M0XPK-5>GB7WLN-5, carrying protocol
// `ptcl` with its `fields`.
std::string carrying(const std::string &ptcl, const std::string &fields);

// A NET/ROM I frame from GB7WLN on port 3, received from GB7CHT-2 for
// GB7WLN-2; `fields` carry its layer-3 part.
std::string netrom(const std::string &fields);
// A NET/ROM datagram GB7CHT to GB7WLN with time to live 7 in netrom();
// `fields` carry its transport part.
std::string datagram(const std::string &fields);

// The plain UI frame from `from` carrying NET/ROM; `more` (with its leading
// comma) adds the layer-3 fields.
std::string uiNetrom(const std::string &from, const std::string &more);
// uiNetrom() from G4ZLK with routing information of the given type.
std::string uiRouting(const std::string &type, const std::string &more);
// The trace of uiNetrom() or uiRouting() under -c -l: `decoded` follows the
// protocol name.
std::string uiNetromTrace(const std::string &decoded, const std::string &from = "G4ZLK");

// A NET/ROM routing-information report from GB7WLN on port 1, sent by GB7CHT
// to `dest`; `body` holds the fields after "type".
std::string routing(const std::string &type, const std::string &body, const std::string &dest);
// A NODES broadcast in routing(); `body` holds "fromAlias", "nodes" and so on.
std::string nodes(const std::string &body);
// An INP3 routing unicast in routing() to GB7WLN with the given records
// inside its "nodes" array.
std::string inp3(const std::string &records);
// An INP3 record for G4KVM whose note is `noteLength` characters, ending in
// ,"tzMins":"5"}.
std::string longRecord(std::size_t noteLength);

// ---------------------------------------------------------------------------
// Live runs.

// A UI frame G4KVM>GB7RDG from G4ZLK on port 1 at `second` seconds past
// midnight (0 to 86399), without a newline, and its trace under -c -l: every
// such trace has the same length.
std::string liveReport(int second);
std::string liveTrace(int second);
// The reports, and their traces, of the seconds from `from` up to `to`.
std::string liveReports(int from, int to);
std::string liveTraces(int from, int to);

// `text` written `times` times.
std::string repeat(const std::string &text, int times);

}  // namespace reports
