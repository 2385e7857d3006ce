// Palettes: the colour sequences chosen by --palette and ZELKTRACE_COLOURS.
#pragma once

// Puts the named palette ("dark", the default, or "light") into the
// settings; false for a name there is none of.
bool choosePalette(const char *name);

// Sets the sequences that `colours` (ZELKTRACE_COLOURS) names, in the manner of GREP_COLORS:
// "rr=1;32:rs=31", each key a role (rr rs ro radio received, sent, other;
// nr ns no the same on other ports; un a port of unknown kind), each value
// SGR parameters (digits and ';'). A part that is not of that form is said
// on standard error and left out; the rest still applies.
void applyColourList(const char *colours);
