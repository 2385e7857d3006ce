// Golden cases for --text: a DATA frame's info field and a NET/ROM payload
// on one line (the default), a line per line of text, or in hex.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using namespace reports;

// Checks how payload text is laid out in each --text mode by pairing the program's arguments and
// input with the exact output expected. Inputs are built by info() for DATA frames and by
// datagram() for NET/ROM. Data is the heading expected for each info() report and has no line end,
// so the cases add the line break and the four-space indent themselves. Text goes into info()
// unescaped, so a bare quote in it would end the JSON value early.
const std::string Data = "01:02:03 GB7WLN(4)  M0XPK-5>GB7WLN-5 <UI> DATA:";
std::string info(const std::string &text) { return carrying("DATA", R"("info":")" + text + "\""); }

// A BBS listing: lines ended by CR, by CR LF and by LF, raw and as escapes;
// an escaped backslash before an r is no line end.
const std::string Listing = "Date\\r101 PN\r\n102 PN\\r\\n103\n\\\\r end\\n";

const std::vector<GoldenCase> textCases{
    {.name = "the default keeps one line, line ends shown as they stand",
     .args = {"-c", "-l"},
     .input = info(Listing),
     .output = Data + "\n    Date\\r101 PN..102 PN\\r\\n103.\\\\r end\\n\n"},
    {.name = "lines: a new line at each CR, LF or CR LF, raw or escaped; none after the last",
     .args = {"-c", "-l", "--text=lines"},
     .input = info(Listing),
     .output = Data + "\n    Date\n    101 PN\n    102 PN\n    103\n    \\\\r end\n"},
    {.name = "lines: control bytes and an empty line between two line ends",
     .args = {"-c", "-l", "--text", "lines"},
     .input = info("a\x01\x1b[2J\\n\\nb\t\x7f"),
     .output = Data + "\n    a..[2J\n    \n    b\t.\n"},
    {.name = "hex: 0, 1, 16 and 17 bytes",
     .args = {"-c", "-l", "--text=hex"},
     .input = info("") + info("A") + info("0123456789abcdef") + info("0123456789abcdefg"),
     .output = Data + "\n    \n" + Data + "\n    0000  41                                                A\n" + Data +
               "\n    0000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n" + Data +
               "\n    0000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef"
               "\n    0010  67                                                g\n"},
    {.name = "hex: escapes as the bytes they stand for, control and high bytes as '.'",
     .args = {"-c", "-l", "--text=hex"},
     .input = info("\\r\\n\\t\\\\\\/\\u0000\\u00e9\\u20ac\x01\xc3\xa9\\u12"),
     .output = Data + "\n    0000  0d 0a 09 5c 2f 00 e9 e2  82 ac 01 c3 a9 5c 75 31  ...\\/........\\u1"
                      "\n    0010  32                                                2\n"},
    {.name = "a NET/ROM payload in each mode; the flags still follow it",
     .args = {"-c", "-l", "-s", "--text=lines"},
     .input = datagram(R"("l4type":"INFO","toCct":"0917","paylen":9,"payload":"one\r\ntwo","moreFlag":1)"),
     .output = "Time stamp disabled\nGB7WLN(3)R GB7CHT-2>GB7WLN-2 <I> NET/ROM\n    NTRM: GB7CHT to GB7WLN ttl=7 "
               "cct=0917 <INFO> "
               "ilen=9:\n    one\n    two <MORE>\n"},
    {.name = "a NET/ROM payload in hex",
     .args = {"-c", "-l", "-s", "--text=hex"},
     .input = datagram(R"("l4type":"INFO","toCct":"0917","paylen":3,"payload":"hi\r")"),
     .output = "Time stamp disabled\nGB7WLN(3)R GB7CHT-2>GB7WLN-2 <I> NET/ROM\n    NTRM: GB7CHT to GB7WLN ttl=7 "
               "cct=0917 <INFO> "
               "ilen=3:\n    0000  68 69 0d                                          hi.\n"},
    {.name = "an unknown mode ends the run before anything is written",
     .args = {"--text=wide"},
     .input = info("x"),
     .output = "",
     .status = 1,
     .wholeOutput = true,
     .errors = "zelktrace: invalid argument 'wide' for '--text': line, lines or hex; try 'zelktrace --help'\n"},
};
// Takes the whole table, so a case added to textCases needs no further line here.
ZELK_GOLDEN_SUITE(PayloadText, textCases);

}  // namespace
