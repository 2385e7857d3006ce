// The options of the tables of what is heard: --heard, --routes and
// --route-changes, their files and --heard-every.
#pragma once

struct Option;

// Takes `option` (an Action::Table entry) with its argument into the
// settings; false, said on standard error with `tryHelp`, when the argument
// cannot be used.
bool readTableOption(const Option &option, const char *argument, const char *tryHelp);
