// Golden cases for IP and ARP carried in AX.25 frames.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using namespace reports;

// The trailing space lets a case append the protocol name directly. The gap after (4) is the empty
// direction tag. This string has to stay above the table, which is built from it during static
// initialization, in order of definition.
const std::string Summary = "01:02:03 GB7WLN(4)  M0XPK-5>GB7WLN-5 <UI> ";

// An absent field leaves out its label, while an empty one keeps it, as in tgt_hw=. Cuts are by
// character count: an address keeps 15, so the IPv6 text ends after 2001:db8:85a3::, and a TTL
// keeps 3, so 1234 reads 123. The second ARP line comes with the sender address; the reply has
// none and stays on one line.
const std::vector<GoldenCase> ipCases{
    {.name = "full IP header",
     .args = {"-c", "-l"},
     .input = carrying(
         "IP",
         R"("ipFrom":"44.131.91.2","ipTo":"44.131.91.245","ipLen":84,"ipTTL":64,"ipID":4321,"ipPtcl":1,"ipProto":"ICMP")"),
     .output = Summary + "IP\n    IP: 44.131.91.2 > 44.131.91.245 iplen=84 ttl=64 id=4321 ptcl=1 ICMP\n"},
    {.name = "IP needs both addresses; long ones are cut",
     .args = {"-c", "-l"},
     .input = carrying("IP", R"("ipFrom":"44.131.91.2","ipTTL":64)") + carrying("IP", R"("ipTo":"44.131.91.2")") +
              carrying("IP", R"("ipFrom":"2001:db8:85a3::8a2e:370:7334","ipTo":"44.131.91.245","ipTTL":"1234")"),
     .output = Summary + "IP\n" + Summary + "IP\n" + Summary + "IP\n    IP: 2001:db8:85a3:: > 44.131.91.245 ttl=123\n"},
    {.name = "ARP request and reply",
     .args = {"-c", "-l"},
     .input =
         carrying(
             "ARP",
             R"("arpOp":"REQUEST","arpHwType":"AX25","arpHwLen":7,"arpPtcl":"IP","arpSndAddr":"44.131.91.2","arpTgtAddr":"44.131.91.245","arpSndHw":"M0XPK-5","arpTgtHw":"")") +
         carrying("ARP", R"("arpOp":"REPLY","arpTgtAddr":"44.131.91.2","arpTgtHw":"M0XPK-5")"),
     .output = Summary +
               "ARP\n    ARP REQUEST hwtype=AX25 hwlen=7 prot=IP\n    snd=44.131.91.2 tgt=44.131.91.245 snd_hw=M0XPK-5 "
               "tgt_hw=\n" +
               Summary + "ARP\n    ARP REPLY tgt=44.131.91.2 tgt_hw=M0XPK-5\n"},
    {.name = "ARP without an operation shows nothing more",
     .args = {"-c", "-l"},
     .input = carrying("ARP", R"("arpHwType":"AX25","arpSndAddr":"44.131.91.2")"),
     .output = Summary + "ARP\n"},
};
ZELK_GOLDEN_SUITE(IpArp, ipCases);

}  // namespace
