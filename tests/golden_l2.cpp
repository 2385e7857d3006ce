// Golden cases for the report stream framing and the L2 trace report decoder.
#include <string>

#include "golden.h"

namespace {

// A report with the five mandatory fields; `more` adds fields after them.
std::string l2(const std::string &more = "", const std::string &calls = R"("srce":"G8PZT-1","dest":"GB7RDG")") {
  // Both parameters take bare members without outer commas: the comma before `more` is added only
  // when it is non-empty, so the default leaves no trailing comma. The time 3723 is 3600 + 120 + 3
  // seconds, hence 01:02:03 in the expected traces.
  return R"({"@type":"L2Trace","reportFrom":"G8PZT","port":"2",)" + calls +
         R"(,"l2Type":"UI","time":3723)" + (more.empty() ? "" : "," + more) + "}\n";
}

const std::string Esc = "\x1b";

// Braces count only outside strings: in "x\"}" the escaped quote keeps the string open, so its
// brace closes nothing, while in "\\" the second backslash is itself escaped and the next quote
// ends the string. In the last case three reports give two messages: "@TYPE" matches regardless of
// case, but the value "l2trace" does not, so that report is passed over silently.
const std::vector<GoldenCase> framingCases{
    {.name = "text around and between reports is ignored",
     .args = {"-c", "-l"},
     .input = "noise " + l2().substr(0, l2().size() - 1) + " trailing {" + "\n",
     .output = "01:02:03 G8PZT(2)  G8PZT-1>GB7RDG <UI>\n"},
    {.name = "back to back, nested objects and braces inside strings",
     .args = {"-c", "-l", "-j"},
     .input = R"({"@type":"L2Trace","n":{"b":{}},"s":"}{","q":"x\"}","reportFrom":"N0","port":"1","srce":"A","dest":"B","l2Type":"UI","time":0}{"@type":"L2Trace","reportFrom":"N1","port":"1","srce":"A","dest":"B","l2Type":"UI","x":"\\","time":0})",
     .output = "Including JSON data\n"
               R"("@type":"L2Trace","n":{"b":{}},"s":"}{","q":"x\"}","reportFrom":"N0","port":"1","srce":"A","dest":"B","l2Type":"UI","time":0)" "\n"
               "00:00:00 N0(1)  A>B <UI>\n"
               R"("@type":"L2Trace","reportFrom":"N1","port":"1","srce":"A","dest":"B","l2Type":"UI","x":"\\","time":0)" "\n"
               "00:00:00 N1(1)  A>B <UI>\n"},
    {.name = "a report left open at end of input is dropped",
     .args = {"-c", "-l"},
     .input = l2() + R"({"@type":"L2Trace","reportFrom":"N0","port":"1","srce":"A","dest":"B","l2Type":"UI")",
     .output = "01:02:03 G8PZT(2)  G8PZT-1>GB7RDG <UI>\n"},
    {.name = "an empty object is a report without a record type",
     .args = {"-c", "-W"},
     .input = "{}{\"@TYPE\":\"l2trace\"}{\"@type\":\"L2Trace\",\"port\":\"1\"}",
     .output = "[missing '@type']\n[Mandatory field missing]\n"},
};
ZELK_GOLDEN_SUITE(Framing, framingCases);

}  // namespace
