// Golden cases for NET/ROM: the layer-3 kinds, the network header, L3RTT,
// routing dispatch and every transport kind with its fields and flags.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using namespace reports;

// What a NET/ROM frame prints before anything of layer 3. It ends without a space or line break
// because what follows differs: a warning or a lone destination continues the line, an origin call
// starts a new one, and a frame with nothing more to show just ends it. Cases that give their own
// layer-3 fields through netrom() build on this string; so do the -3 cases, where even a full
// datagram shows no more than this. Header below is built from it during static initialization, so
// the order of the two matters.
const std::string Frame = "01:02:03 GB7WLN(3)R GB7CHT-2>GB7WLN-2 <I> NET/ROM";
// The start of the expected output for datagram() reports, which have origin, destination and ttl.
// The line break and the NTRM label belong to the origin call, not to the header as a whole: with
// only a destination the output is Frame followed by " to GB7WLN" on the same line, and with only
// a ttl it is Frame followed by " ttl=3". The transport part is appended to the same line and
// brings its own leading space, so this string must not end in one.
const std::string Header = Frame + "\n    NTRM: GB7CHT to GB7WLN ttl=7";

// Transport fields that no kind should show unless its row names them.
const std::string Stray = R"("window":4,"fromCct":"0917","txSeq":1,"rxSeq":2,"paylen":5,"payload":"stray",)"
                          R"("l4Family":"2","l4Proto":"6","nrrId":"99","nrrRoute":"X","chokeFlag":true)";

// Body text for the L3RTT cases, printed as it stands on an indented line. It has 37 characters
// while the reports give a "paylen" of 38, so the expected ilen=38 shows that the length is taken
// from the report and not measured. An L3RTT frame ends with this body: the first L3RTT report
// also has an "l4type" and a "toCct", and neither appears in its output. Under -k the colon and
// the body go but the length stays.
const std::string L3rttPayload = "L3RTT: 1765800040 1765800040 ZELK 1.0";

// The transport kind decides which fields are shown, and fields it has no use for are dropped
// silently; Stray supplies these. Kinds match whole and by letter case: "CONN_REQX" is known,
// "CONN REQX" is not. An unmatched kind, even an empty one, is not named and shows only circuit
// and flags, without a warning; just a missing "l4type" or the exact text "unknown" warns, and
// then the circuit is left out too. A flag counts by being present, so false, null and "" all set
// it. An empty INFO payload still prints its colon and indented line.
const std::vector<GoldenCase> netromCases{
    // --- transport kinds without a circuit -----------------------------------
    {.name = "PROT EXT shows family and protocol and no circuit",
     .args = {"-c", "-l"},
     .input = datagram(R"("l4type":"PROT EXT","toCct":"0301","l4Family":"2","l4Proto":"6","chokeFlag":1)") +
              datagram(R"("l4type":"PROT EXT","toCct":"0301")"),
     .output = Header + " <PROT EXT> pf=2 prot=6\n" + Header + " <PROT EXT>\n"},
    {.name = "IP NCMP NDP GNET show the kind alone",
     .args = {"-c", "-l"},
     .input =
         datagram(R"("l4type":"IP","toCct":"0301",)" + Stray) + datagram(R"("l4type":"NCMP","toCct":"0301",)" + Stray) +
         datagram(R"("l4type":"NDP","toCct":"0301",)" + Stray) + datagram(R"("l4type":"GNET","toCct":"0301",)" + Stray),
     .output = Header + " <IP>\n" + Header + " <NCMP>\n" + Header + " <NDP>\n" + Header + " <GNET>\n"},
    {.name = "route record request and reply show id and route on its own line",
     .args = {"-c", "-l"},
     .input =
         datagram(R"("l4type":"NRR Request","toCct":"0301","nrrId":"4711","nrrRoute":"GB7CHT GB7WLN*","window":4)") +
         datagram(R"("l4type":"NRR Reply","nrrRoute":"GB7CHT GB7WLN GB7RDG*")") +
         datagram(R"("l4type":"NRR Reply","nrrId":"4711")"),
     .output = Header + " <NRR Request> id=4711\n    Route: GB7CHT GB7WLN*\n" + Header +
               " <NRR Reply>\n    Route: GB7CHT GB7WLN GB7RDG*\n" + Header + " <NRR Reply> id=4711\n"},

    // --- circuit kinds -------------------------------------------------------
    {.name = "connect requests show the user block only with srcUser",
     .args = {"-c", "-l"},
     .input =
         datagram(
             R"("l4type":"CONN REQ","toCct":"0301","window":4,"srcUser":"G4KVM","srcNode":"GB7CHT","service":"2","l4t1":"120","bpqSpy":"1","chokeFlag":1)") +
         datagram(R"("l4type":"CONN_REQX","toCct":"0301","window":4,"srcUser":"G4KVM-15","srcNode":"GB7CHT-2")") +
         datagram(
             R"("l4type":"CONN REQ","toCct":"0301","window":4,"srcNode":"GB7CHT","service":"2","l4t1":"120","bpqSpy":"1")") +
         datagram(R"("l4type":"CONN REQ","srcUser":"G4KVM")"),
     .output = Header + " cct=0301 <CONN REQ> w=4\n          G4KVM at GB7CHT svc=2 t/o=120 bpqSpy=1\n" + Header +
               " cct=0301 <CONN_REQX> w=4\n          G4KVM-15 at GB7CHT-2\n" + Header + " cct=0301 <CONN REQ> w=4\n" +
               Header + " <CONN REQ>\n          G4KVM\n"},
    {.name = "connect ack nak disconnect and reset rows",
     .args = {"-c", "-l"},
     .input = datagram(R"("l4type":"CONN ACK","toCct":"0917","window":4,"fromCct":"0301","txSeq":1,"chokeFlag":1)") +
              datagram(R"("l4type":"CONN NAK","toCct":"0917",)" + Stray) +
              datagram(R"("l4type":"DREQ","toCct":"0917",)" + Stray) +
              datagram(R"("l4type":"DACK","toCct":"0301","nakFlag":1,"moreFlag":1)") +
              datagram(R"("l4type":"RSET","toCct":"0917","fromCct":"0301","window":4,"moreFlag":1)"),
     .output = Header + " cct=0917 <CONN ACK> w=4 myCct=0301\n" + Header + " cct=0917 <CONN NAK>\n" + Header +
               " cct=0917 <DREQ>\n" + Header + " cct=0301 <DACK>\n" + Header + " cct=0917 <RSET> myCct=0301\n"},
    {.name = "INFO shows sequence numbers in one bracket then length payload and flags",
     .args = {"-c", "-l"},
     .input =
         datagram(
             R"("l4type":"INFO","toCct":"0917","txSeq":3,"rxSeq":5,"paylen":12,"payload":"Hello there!","chokeFlag":true,"nakFlag":true,"moreFlag":true,"window":4)") +
         datagram(R"("l4type":"INFO","rxSeq":5,"paylen":0,"payload":"")") + datagram(R"("l4type":"INFO")"),
     .output = Header + " cct=0917 <INFO S3 R5> ilen=12:\n    Hello there! <CHOKE> <NAK> <MORE>\n" + Header +
               " <INFO R5> ilen=0:\n    \n" + Header + " <INFO>\n"},
    {.name = "INFO ACK shows only the receive number and its flags",
     .args = {"-c", "-l"},
     .input =
         datagram(
             R"("l4type":"INFO ACK","toCct":"0301","txSeq":3,"rxSeq":4,"paylen":5,"payload":"stray","nakFlag":false)") +
         datagram(R"("l4type":"INFO ACK","toCct":"0301","chokeFlag":1)"),
     .output = Header + " cct=0301 <INFO ACK R4> <NAK>\n" + Header + " cct=0301 <INFO ACK> <CHOKE>\n"},
    {.name = "an unnamed kind shows circuit and flags whatever their values",
     .args = {"-c", "-l", "-W"},
     .input =
         datagram(
             R"("l4type":"FUTURE","toCct":"0301","window":4,"txSeq":1,"rxSeq":2,"payload":"x","chokeFlag":false,"nakFlag":null,"moreFlag":"")") +
         datagram(R"("l4type":"","moreFlag":0)"),
     .output = Header + " cct=0301 <CHOKE> <NAK> <MORE>\n" + Header + " <MORE>\n"},
    {.name = "kinds match exactly with letter case counting",
     .args = {"-c", "-l", "-W"},
     .input = datagram(R"("l4type":"info","toCct":"0301","txSeq":1,"rxSeq":2,"chokeFlag":1)") +
              datagram(R"("l4type":"Conn Req","toCct":"0301","window":4,"srcUser":"G4KVM")") +
              datagram(R"("l4type":"CONN_REQ","toCct":"0301","window":4)") +
              datagram(R"("l4type":"CONN REQX","toCct":"0301","window":4)") +
              datagram(R"("l4type":"ip","toCct":"0301")") + datagram(R"("l4type":"Unknown","toCct":"0301")") +
              datagram(R"("l4type":"INFO ACKNOWLEDGE","toCct":"0301","rxSeq":2)"),
     .output = Header + " cct=0301 <CHOKE>\n" + Header + " cct=0301\n" + Header + " cct=0301\n" + Header +
               " cct=0301\n" + Header + " cct=0301\n" + Header + " cct=0301\n" + Header + " cct=0301\n"},

    // --- transport warnings --------------------------------------------------
    {.name = "missing and unknown l4type warn under -W with a line break",
     .args = {"-c", "-l", "-W"},
     .input = datagram(R"("toCct":"0301","chokeFlag":1)") + datagram(R"("l4type":"unknown","toCct":"0301")"),
     .output = Header + " [missing l4type]\n\n" + Header + " [unknown l4type]\n\n"},
    {.name = "missing and unknown l4type are silent without -W",
     .args = {"-c", "-l"},
     .input = datagram(R"("toCct":"0301","chokeFlag":1)") + datagram(R"("l4type":"unknown","toCct":"0301")"),
     .output = Header + "\n" + Header + "\n"},

    // --- network header and L3RTT --------------------------------------------
    {.name = "header fields are each optional and without them the transport follows",
     .args = {"-c", "-l"},
     .input = netrom(R"("l3Type":"NetRom","l4type":"DREQ","toCct":"0301")") +
              netrom(R"("l3Type":"NetRom","l3dst":"GB7WLN","l4type":"DREQ")") +
              netrom(R"("l3Type":"NetRom","l3src":"GB7CHT","l4type":"DREQ")") +
              netrom(R"("l3Type":"NetRom","ttl":"3","l4type":"DREQ")"),
     .output = Frame + " cct=0301 <DREQ>\n" + Frame + " to GB7WLN <DREQ>\n" + Frame + "\n    NTRM: GB7CHT <DREQ>\n" +
               Frame + " ttl=3 <DREQ>\n"},
    {.name = "L3RTT by destination or by a lone origin shows length and body",
     .args = {"-c", "-l"},
     .input = netrom(R"("l3Type":"NetRom","l3src":"GB7CHT","l3dst":"L3RTT","ttl":2,"paylen":38,"payload":")" +
                     L3rttPayload + R"(","l4type":"INFO","toCct":"0301")") +
              netrom(R"("l3Type":"NetRom","l3src":"L3RTT","ttl":2,"paylen":38,"payload":")" + L3rttPayload + R"(")") +
              netrom(R"("l3Type":"NetRom","l3dst":"L3RTT","payload":"x")"),
     .output = Frame + "\n    NTRM: GB7CHT to L3RTT ttl=2 ilen=38:\n    " + L3rttPayload + "\n" + Frame +
               "\n    NTRM: L3RTT ttl=2 ilen=38:\n    " + L3rttPayload + "\n" + Frame + " to L3RTT:\n    x\n"},
    {.name = "-k hides the L3RTT body but keeps the length",
     .args = {"-c", "-l", "-k"},
     .input = netrom(R"("l3Type":"NetRom","l3src":"GB7CHT","l3dst":"L3RTT","ttl":2,"paylen":38,"payload":")" +
                     L3rttPayload + R"(")") +
              netrom(R"("l3Type":"NetRom","l3src":"L3RTT","paylen":38,"payload":")" + L3rttPayload + R"(")"),
     .output = "Not showing L3RTT frame contents\n" + Frame + "\n    NTRM: GB7CHT to L3RTT ttl=2 ilen=38\n" + Frame +
               "\n    NTRM: L3RTT ilen=38\n"},
    {.name = "only an exact L3RTT in the buffer makes an L3RTT frame",
     .args = {"-c", "-l"},
     // The origin L3RTT does not count once a destination is read, nor does
     // a destination in other letter case; both frames go to the transport.
     .input =
         netrom(
             R"("l3Type":"NetRom","l3src":"L3RTT","l3dst":"GB7WLN","paylen":3,"payload":"abc","l4type":"DACK","toCct":"0301")") +
         netrom(R"("l3Type":"NetRom","l3src":"GB7CHT","l3dst":"l3rtt","paylen":3,"payload":"abc","l4type":"DACK")"),
     .output =
         Frame + "\n    NTRM: L3RTT to GB7WLN cct=0301 <DACK>\n" + Frame + "\n    NTRM: GB7CHT to l3rtt <DACK>\n"},

    // --- layer-3 kinds and switches ------------------------------------------
    {.name = "layer-3 and routing warnings under -W",
     .args = {"-c", "-l", "-W"},
     .input = netrom(R"("l3src":"GB7CHT","l4type":"INFO")") + netrom(R"("l3Type":"netrom","l3src":"GB7CHT")") +
              netrom(R"("l3Type":"Routing info","alias":"CHTNOD")") +
              netrom(R"("l3Type":"Routing info","type":"Nodes")") +
              netrom(R"("l3Type":"Routing poll","l3src":"GB7CHT","l4type":"INFO","type":"X")"),
     .output = Frame + " [missing 'l3Type']\n" + Frame + " [unknown 'l3type': 'netrom'\n" + Frame +
               " [missing 'type']\n" + Frame + " [unknown 'type' 'Nodes'\n" + Frame + "\n"},
    {.name = "layer-3 and routing problems are silent without -W",
     .args = {"-c", "-l"},
     .input = netrom(R"("l3src":"GB7CHT","l4type":"INFO")") + netrom(R"("l3Type":"netrom","l3src":"GB7CHT")") +
              netrom(R"("l3Type":"Routing info","alias":"CHTNOD")") +
              netrom(R"("l3Type":"Routing info","type":"Nodes")"),
     .output = Frame + "\n" + Frame + "\n" + Frame + "\n" + Frame + "\n"},
    {.name = "-3 writes nothing of layer 3 and above, not even warnings",
     .args = {"-c", "-l", "-3", "-W"},
     .input = datagram(R"("l4type":"INFO","toCct":"0301","txSeq":1,"payload":"hi")") + netrom(R"("l3src":"GB7CHT")") +
              netrom(R"("l3Type":"Routing info")") + netrom(R"("l3Type":"NetRom","l3dst":"L3RTT","payload":"x")"),
     .output = "Not decoding NetRom Layer 3 or above\n" + Frame + "\n" + Frame + "\n" + Frame + "\n" + Frame + "\n"},
    {.name = "-4 keeps the network header and drops the transport and its warnings",
     .args = {"-c", "-l", "-4", "-W"},
     .input = datagram(R"("l4type":"INFO","toCct":"0301","txSeq":1,"payload":"hi","chokeFlag":1)") +
              datagram(R"("toCct":"0301")") + datagram(R"("l4type":"unknown")") +
              netrom(R"("l3Type":"NetRom","l3dst":"L3RTT","paylen":1,"payload":"x")"),
     .output = "Not decoding NetRom Layer 4 or above\n" + Header + "\n" + Header + "\n" + Header + "\n" + Frame +
               " to L3RTT ilen=1:\n    x\n"},
};
// The switches cut the decoding at two depths. With -3 it stops after the protocol name, before
// "l3Type" is looked at, so a missing one gives no warning even under -W. With -4 the network
// header is still written and only the transport part goes, together with its warnings; an L3RTT
// body stays, because it is shown with the network header. A new case needs -c and -l to match
// Frame and Header, which contain neither a colour sequence nor the blank line that comes first by
// default.
ZELK_GOLDEN_SUITE(NetRom, netromCases);

}  // namespace
