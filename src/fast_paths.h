// Fast paths: the one switch between the program's shortcuts and the plain
// twins they stand in for.
#pragma once

// Each shortcut of the report path (the bulk and block framing, lookups
// through the quote index and key sets, the sink's own piece expander, the
// wide and blocked text copies, values copied straight into trace text)
// does what a plain twin does the simple way, byte for byte. A build with
// ZELKTRACE_PLAIN takes the plain twins everywhere and compiles no
// machine-specific code; any other build takes the shortcuts, and its tests
// and fuzz target may switch to the twins at run time to compare the two.
// Every room may include this header.
#ifdef ZELKTRACE_PLAIN
constexpr bool fastPathsOn() { return false; }
inline void useFastPaths(bool) {}
#else
namespace fast_paths {
inline bool on = true;  // written only between runs, by tests and the fuzz target
}
inline bool fastPathsOn() { return fast_paths::on; }
inline void useFastPaths(bool on) { fast_paths::on = on; }
#endif
