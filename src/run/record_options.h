// The record's options (--time, --local-time, --rotate, --keep,
// --save-reports): their values read into the settings.
#pragma once

enum class Action;

// Reads the argument of one of the record's options; false, said on
// standard error, for a value that cannot be used.
bool readRecordOption(Action action, const char *argument);

// Once every option is read: false, said, for record options that cannot
// go together (--keep without --rotate).
bool recordOptionsUsable();
