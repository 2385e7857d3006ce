// Golden cases for the live inputs' options: values that cannot be used end
// the run with status 1 and one line; companions without their input get a
// note and change nothing.
#include <string>
#include <vector>

#include "support/golden.h"

namespace {

const std::string Report =
    R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"G4KVM","dest":"GB7RDG","l2Type":"UI","dirn":"rcvd","isRF":true,"time":3723})"
    "\n";
const std::string Trace = "01:02:03 G4ZLK(2)R G4KVM>GB7RDG <UI>\n";
const std::string TryHelp = "; try 'zelktrace --help'\n";

const std::vector<GoldenCase> liveCases = [] {
  std::vector<GoldenCase> cases;
  // Read with the options, before the banner.
  for (const std::string bad : {"44.131.0.0/33", "fd00::/129", "44.131.0.0/", "gb7wln", "", "10.0.0.1/8x"})
    cases.push_back({.name = "invalid --udp-allow '" + bad + "'",
                     .args = {"-cl", "--udp=0", "--udp-allow=" + bad},
                     .input = Report,
                     .output = "",
                     .status = 1,
                     .wholeOutput = true,
                     .errors = "zelktrace: invalid network '" + bad +
                               "' for '--udp-allow': an IPv4 or IPv6 address, with /BITS for a prefix" + TryHelp});
  for (const std::string bad : {"0", "-1", "4M"})
    cases.push_back({.name = "invalid --udp-buffer '" + bad + "'",
                     .args = {"-cl", "--udp=0", "--udp-buffer=" + bad},
                     .input = Report,
                     .output = "",
                     .status = 1,
                     .wholeOutput = true,
                     .errors = "zelktrace: invalid size '" + bad +
                               "' for '--udp-buffer': a whole number of bytes from 1 up" + TryHelp});
  cases.push_back({.name = "one live input at a time",
                   .args = {"-cl", "--udp=0", "--mqtt=mqtt://127.0.0.1/zelk/#"},
                   .input = Report,
                   .output = "",
                   .status = 1,
                   .wholeOutput = true,
                   .errors = "zelktrace: --udp and --mqtt: one live input at a time" + TryHelp});
  // Read when the socket is opened, after the banner.
  for (const std::string bad : {"port", "70000", "1.2.3.4:", "::1:8093", "[::1]8093", ":8093", "[]:8093"})
    cases.push_back({.name = "invalid --udp '" + bad + "'",
                     .args = {"-cl", "--udp=" + bad},
                     .input = Report,
                     .output = "",
                     .status = 1,
                     .errors = "zelktrace: --udp '" + bad +
                               "': expected [ADDR:]PORT, such as 8093, 127.0.0.1:8093 or [::1]:8093\n"});
  cases.push_back({.name = "companions without their input are noted and change nothing",
                   .args = {"-cl", "--udp-allow=10.0.0.1", "--mqtt-id=zelk", "--mqtt-ca=ca.pem"},
                   .input = Report,
                   .output = Trace,
                   .errors = "zelktrace: --udp-allow without --udp: it has nothing to restrict\n"
                             "zelktrace: --mqtt-id, --mqtt-ca and --mqtt-password-file are for --mqtt, which is not "
                             "given\n"});
#ifdef ZELKTRACE_HAVE_MQTT
  for (const std::string bad :
       {"http://broker/zelk", "mqtt://broker", "mqtt://broker/", "mqtt:///zelk", "mqtt://broker:0/zelk",
        "mqtt://broker:x/zelk", "mqtt://@broker/zelk", "mqtt://[::1/zelk"})
    cases.push_back(
        {.name = "invalid --mqtt '" + bad + "'",
         .args = {"-cl", "--mqtt=" + bad},
         .input = Report,
         .output = "",
         .status = 1,
         .errors = "zelktrace: --mqtt '" + bad + "': expected mqtt://[USER@]HOST[:PORT]/TOPIC or mqtts://...\n"});
  // A password in the URL is refused, in one line that names the safe ways
  // and never the password; nor does any other message show it.
  const std::string PasswordRefused =
      "zelktrace: --mqtt: a password in the URL is seen by every user (ps); use --mqtt-password-file or "
      "ZELKTRACE_MQTT_PASSWORD\n";
  for (const std::string url :
       {"mqtt://zelk:s3cret@broker/zelk", "mqtts://zelk:s3cret@[::1]:8883/zelk/#", "mqtt://:s3cret@broker/zelk",
        "mqtt://zelk:s3cret@broker", "http://zelk:s3cret@broker/x"})
    cases.push_back({.name = "a password in the URL '" + url + "'",
                     .args = {"-cl", "--mqtt=" + url},
                     .input = Report,
                     .output = "",
                     .status = 1,
                     .errors = PasswordRefused});
  cases.push_back({.name = "a password not told from the path is left out of the message",
                   .args = {"-cl", "--mqtt=mqtt://zelk:s3/cret@broker/zelk"},
                   .input = Report,
                   .output = "",
                   .status = 1,
                   .errors = "zelktrace: --mqtt 'mqtt://zelk@broker/zelk': expected mqtt://[USER@]HOST[:PORT]/TOPIC or "
                             "mqtts://...\n"});
  cases.push_back({.name = "the environment's password is never said",
                   .args = {"-cl", "--mqtt=mqtt://broker/zelk"},
                   .input = Report,
                   .output = "",
                   .status = 1,
                   .errors = "zelktrace: --mqtt 'mqtt://broker/zelk': a password needs a user name in the URL "
                             "(mqtt://USER@HOST/TOPIC)\n",
                   .environment = {"ZELKTRACE_MQTT_PASSWORD=s3cret"}});
  cases.push_back({.name = "a password needs a user",
                   .args = {"-cl", "--mqtt=mqtt://broker/zelk", "--mqtt-password-file=/dev/null"},
                   .input = Report,
                   .output = "",
                   .status = 1,
                   .errors = "zelktrace: --mqtt 'mqtt://broker/zelk': a password needs a user name in the URL "
                             "(mqtt://USER@HOST/TOPIC)\n"});
  cases.push_back({.name = "a password file that cannot be read",
                   .args = {"-cl", "--mqtt=mqtt://zelk@broker/zelk", "--mqtt-password-file=missing"},
                   .input = Report,
                   .output = "",
                   .status = 1,
                   .errors = "zelktrace: reading --mqtt-password-file 'missing': No such file or directory\n"});
  cases.push_back({.name = "a CA file that cannot be read",
                   .args = {"-cl", "--mqtt=mqtts://broker/zelk", "--mqtt-ca=missing.pem"},
                   .input = Report,
                   .output = "",
                   .status = 1,
                   .errors = "zelktrace: --mqtt-ca 'missing.pem': No such file or directory\n"});
#else
  cases.push_back({.name = "a build without MQTT says so",
                   .args = {"-cl", "--mqtt=mqtt://broker/zelk/#"},
                   .input = Report,
                   .output = "",
                   .status = 1,
                   .wholeOutput = true,
                   .errors = "zelktrace: --mqtt: this build of zelktrace has no MQTT (it was built without "
                             "libmosquitto-dev)\n"});
#endif
  return cases;
}();
ZELK_GOLDEN_SUITE(LiveOptions, liveCases);

}  // namespace
