// A plug-in of the program's own, opened where the program finds it: beside
// itself in the build tree, or in the library directory the install puts it
// in, reached from where the program itself is.
#pragma once

#include <string>

// The table that file's entry (a C function taking nothing) returns; or
// null with why set, in words that name what it is ("pictures' plug-in").
// Every plug-in's table opens with its version (an int), which must be the
// program's: the two are built from the same sources, so that a stray old
// file is refused, as "<path>: not this version's <what>". The first place
// that holds the file is the one used: a plug-in that is there and will not
// load is reported, not passed over.
const void *plugin_open(const char *file, const char *entry, int version, const char *what,
                        std::string &why);
// Where plugin_open looks instead of the program's own directory, from
// now on: a library that holds this code gives its own (ending in '/').
void plugins_from(const std::string &dir);
// The same for a program in dir (a directory, ending in '/').
const void *plugin_open_in(const std::string &dir, const char *file, const char *entry, int version,
                           const char *what, std::string &why);
