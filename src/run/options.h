// Command-line options: the option table and all that follows from it (the
// getopt letters and long names, the help text, the diagnostics, the status
// lines).
#pragma once

// What reading the options asks for.
enum class Reading {
  Run,      // go on with the run
  Help,     // -h or --help: the help text, then the end of the run
  Version,  // --version: the version, then the end of the run
  Invalid,  // an option's value cannot be used: the run ends with status 1
};

// When to colour, as --colour says.
enum class ColourWhen { Unsaid, Always, Auto, Never };

// What the command line says beyond the settings: for colour and for the
// notes written once it has been read.
struct Said {
  ColourWhen colour = ColourWhen::Unsaid;
  bool wordIgnored = false;
};

// Reads the command line into the settings record and `said`, saying on
// standard error what it cannot use.
Reading readOptions(int argc, char **argv, Said &said);

// The help text, on standard output.
void showHelp();

// The start-up status lines of the options in effect, through the sink.
void writeStatusLines();
