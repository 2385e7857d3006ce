// Golden cases where the report path's shortcuts must give what the plain
// rules give: the early drop by the node filter and key lookups through the
// quote index on reports that trip a text scanner. The time of day, worked
// out from the seconds directly, is checked in the time-stamp table of
// golden_l2.cpp.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using namespace reports;

const std::string Mandatory = R"("@type":"L2Trace","port":"2","srce":"A","dest":"B","l2Type":"UI","time":3723)";

const std::vector<GoldenCase> fastPathCases{
    {.name = "node filter drops other nodes and keeps its own in any case",
     .args = {"-c", "-l", "-r", "gb7rdg"},
     .input = "{" + Mandatory + R"(,"reportFrom":"GB7WLN"})" + "{" + Mandatory + R"(,"reportFrom":"GB7RDG"})" + "{" +
              Mandatory + R"(,"reportFrom":"GB7RDG-1"})",
     .output = "Showing reports from node 'gb7rdg' only\n01:02:03 GB7RDG(2)  A>B <UI>\n"},
    {.name = "with warnings a report from another node still warns of a missing field",
     .args = {"-c", "-l", "-W", "-r", "GB7RDG"},
     .input = R"({"@type":"L2Trace","reportFrom":"GB7WLN","srce":"A","dest":"B","l2Type":"UI"})"
              R"({"@type":"L2Trace","reportFrom":"GB7WLN","port":"1","srce":"A","dest":"B","l2Type":"UI"})",
     .output = "Showing reports from node 'GB7RDG' only\n[Mandatory field missing]\n"},
    {.name = "without warnings a report from another node lacking a field is silent",
     .args = {"-c", "-l", "-r", "GB7RDG"},
     .input = R"({"@type":"L2Trace","reportFrom":"GB7WLN","srce":"A","dest":"B","l2Type":"UI"})",
     .output = "Showing reports from node 'GB7RDG' only\n"},
    {.name = "an escaped quote can open a key and the next colon gives its value",
     .args = {"-c", "-l"},
     .input =
         R"({"@type":"L2Trace","info":"x\"srce","port":"9","reportFrom":"N0","srce":"A","dest":"B","l2Type":"UI","time":0})",
     .output = "00:00:00 N0(9)  9>B <UI>\n"},
    {.name = "keys after a long value and after nested arrays are found",
     .args = {"-c", "-l"},
     .input =
         R"({"@type":"L2Trace","info":")" + std::string(900, 'y') +
         R"(","n":[{"x":"}"},{"PORT":"4"}],"reportFrom":"N0","port":"5","srce":"A","dest":"B","l2Type":"UI","time":0})",
     .output = "00:00:00 N0(4)  A>B <UI>\n"},
    {.name = "a key at the very end of the report has an empty value",
     .args = {"-c", "-l"},
     .input = "{" + fields("G4ZLK", R"(,"ptcl":"DATA","info":)") + "}",
     .output = trace("G4ZLK", " DATA:\n    ")},
};
ZELK_GOLDEN_SUITE(FastPath, fastPathCases);

}  // namespace
