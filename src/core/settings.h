// Settings record: the trace switches, filters and widths that start-up reads
// from the command line and everything else only reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Trace switches, the bits of TraceFlags.
inline constexpr std::int32_t TRACE_UI = 0x0001;         // UI frames are traced
inline constexpr std::int32_t TRACE_NETROM = 0x0002;     // NET/ROM layer 3 and above
inline constexpr std::int32_t TRACE_L3RTT = 0x0004;      // L3RTT payload shown
inline constexpr std::int32_t TRACE_NODES = 0x0008;      // NODES contents decoded
inline constexpr std::int32_t TRACE_INP3 = 0x0010;       // INP3 contents decoded
inline constexpr std::int32_t TRACE_L4 = 0x0020;         // NET/ROM layer 4 decoded
inline constexpr std::int32_t TRACE_IP = 0x0040;         // IP headers decoded
inline constexpr std::int32_t TRACE_ARP = 0x0080;        // ARP decoded
inline constexpr std::int32_t TRACE_COLOUR = 0x0100;     // colour sequence per trace
inline constexpr std::int32_t TRACE_TIME = 0x0200;       // time stamp per trace
inline constexpr std::int32_t TRACE_BLANK = 0x0400;      // blank line before a trace
inline constexpr std::int32_t TRACE_HEADER = 0x0800;     // header on a line of its own
inline constexpr std::int32_t TRACE_JSON = 0x1000;       // raw report before a trace
inline constexpr std::int32_t TRACE_QUIET = 0x2000;      // nothing to the screen
inline constexpr std::int32_t TRACE_CAPCOLOUR = 0x4000;  // colour into the capture file
inline constexpr std::int32_t TRACE_WARN = 0x8000;       // warn about bad reports

inline constexpr std::int32_t TRACE_DEFAULT = 0x07FF;
inline constexpr std::int32_t DefaultDisplayWidth = 80;

// A filter item holds at most 15 characters.
inline constexpr std::size_t FilterCapacity = 15;
using FilterText = std::array<char, FilterCapacity + 1>;

// One item of a filter list: a call ("G8PZT", or "G8PZT-*" for any SSID of
// it), a port, a frame type or class, or a protocol; a negated item is one
// the frame must not match.
struct FilterItem {
  FilterText text{};        // as given (cut), for the status lines
  FilterText folded{};      // what a value is compared with: in lower case, without a "-*"
  std::size_t length = 0;   // of `folded`
  std::int32_t number = 0;  // a port's number
  bool negated = false;
  bool anySsid = false;  // text ends in "-*"
};
// A filter is a list of items, each option's argument adding to it; an
// empty list means "no filter". A frame passes when it matches one of the
// items that are not negated (if there are any) and none of those that are.
inline constexpr std::size_t FilterItemCapacity = 32;
struct FilterList {
  std::array<FilterItem, FilterItemCapacity> items{};
  std::size_t count = 0;
  std::size_t dropped = 0;  // items given past the capacity, said at start-up
};

extern const char VERSION[];

extern std::int32_t DisplayWidth;
extern std::int32_t TraceFlags;
extern FilterList PortFilter;
extern FilterList ReportFilter;
extern FilterList SrcFilter;
extern FilterList DstFilter;
extern FilterList AllFilter;
extern FilterList ProtoFilter;
extern FilterList TypeFilter;
// --direction: 's' for sent frames only, 'r' for received only, '\0' for
// both; compared with the first letter of the report's "dirn".
extern char DirectionFilter;
// The capture file name exactly as given on the command line ("" = none).
extern const char *CaptureFile;
// The colour sequences of the traces, by port kind ("isRF") and direction:
// what --palette and ZELKTRACE_COLOURS choose.
enum ColourRole : std::size_t {
  RadioReceived,
  RadioSent,
  RadioOther,
  OtherReceived,
  OtherSent,
  OtherOther,
  UnknownPort,  // neither a radio port nor another
  ColourRoleCount,
};
inline constexpr std::size_t ColourSequenceCapacity = 40;
using ColourSequence = std::array<char, ColourSequenceCapacity + 1>;
extern std::array<ColourSequence, ColourRoleCount> Colours;
// The default palette, for a dark terminal: radio ports in bright green,
// red and yellow, other ports in softer 24-bit tones and blue.
inline constexpr std::array<const char *, ColourRoleCount> DarkPalette{
    "\033[92m", "\033[91m", "\033[93m", "\033[38;2;50;255;150m", "\033[38;2;255;150;150m", "\033[94m", "\033[0m"};

// --text: how a DATA frame's info field and a NET/ROM payload are written.
enum class TextMode {
  Line,   // on one line, as the report has it
  Lines,  // a new line at each CR, LF or CR LF
  Hex,    // offset, sixteen bytes in hex and the printable ones
};
extern TextMode PayloadText;
// --count: the run ends once this many traces have been written; 0 for no
// limit.
extern std::int64_t TraceLimit;
// --stats: the summary line on standard error when the run ends.
extern bool ShowStats;

// --time: how a trace's time stamp is written.
enum class TimeForm : std::uint8_t {
  Hms,    // 22:13:20, the default
  Date,   // 2027-01-03 22:13:20
  Iso,    // 2027-01-03T22:13:20Z, or with the zone's offset
  Epoch,  // 1799014400, seconds as the report gives them
  Delta,  // 3.250, seconds since the trace before
};
extern TimeForm TimeStampForm;
// --local-time: trace stamps, and the file names and boundaries of
// --rotate, in the zone of TZ rather than UTC.
extern bool LocalTime;

// --rotate: when the capture (and the saved reports) go on in a new file.
enum class RotateKind : std::uint8_t { None, Hourly, Daily, Size };
extern RotateKind Rotation;
// With RotateKind::Size: a file that has reached this many bytes is
// followed by the next one, after its last whole trace.
extern std::uint64_t RotateBytes;
// --keep: at most this many of the files that this run made are kept (the
// oldest are removed); 0 for all.
extern std::uint32_t KeepFiles;
inline constexpr std::uint32_t MaxKeepFiles = 10000;
// --save-reports: the file that gets every report as read ("" = none).
extern const char *SavedReportsFile;

// The tables kept of what is heard: the bits of TableFlags.
inline constexpr std::uint32_t TABLE_HEARD = 0x1;          // --heard: stations heard
inline constexpr std::uint32_t TABLE_ROUTES = 0x2;         // --routes: routes advertised
inline constexpr std::uint32_t TABLE_ROUTE_CHANGES = 0x4;  // --route-changes: a line for each change
extern std::uint32_t TableFlags;
// --heard-every: the tables are written every this many seconds as well;
// 0 for only at the end and on SIGUSR1.
extern std::int32_t TablesEvery;
// --heard-file and --routes-file: the file each table is rewritten into, as
// given on the command line ("" = standard error).
extern const char *HeardFile;
extern const char *RoutesFile;
// Live inputs, instead of standard input: --udp's "[ADDR:]PORT" and --mqtt's
// URL ("" for none), with their companions.
extern const char *UdpListen;
// --udp-buffer: the socket receive buffer asked for, in bytes.
inline constexpr std::int64_t DefaultUdpBufferBytes = std::int64_t{1} << 22;
extern std::int64_t UdpBufferBytes;
// --udp-allow: the senders whose datagrams are accepted (none: every one).
struct SenderNetwork {
  int family = 0;                           // AF_INET or AF_INET6
  std::array<unsigned char, 16> address{};  // network byte order; 4 bytes for IPv4
  int bits = 0;                             // the prefix that must match
};
inline constexpr std::size_t AllowedSenderCapacity = 64;
extern std::array<SenderNetwork, AllowedSenderCapacity> AllowedSenders;
extern std::size_t AllowedSenderCount;
extern const char *MqttUrl;
extern const char *MqttId;            // --mqtt-id: a persistent session's client id ("" for none)
extern const char *MqttCaFile;        // --mqtt-ca: the CA certificates for mqtts:// ("" for the system's)
extern const char *MqttPasswordFile;  // --mqtt-password-file ("" for none)

inline bool liveInput() { return UdpListen[0] != '\0' || MqttUrl[0] != '\0'; }

inline bool traceOn(std::int32_t flag) { return (TraceFlags & flag) != 0; }

// Puts every setting back to its load-time default (the capture file is the
// sink's: see dropCapture). For tests and the fuzz target, which run
// many start-ups in one process.
void resetSettings();
