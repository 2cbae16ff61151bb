// A plug-in of the program's own, opened where the program finds it: beside
// itself in the build tree, or in the library directory the install puts it
// in, reached from where the program itself is.
#pragma once

#include <string>

// The table that file's entry (a C function taking nothing) returns, and
// the path it was looked for at; or null with why set, in words that name
// what it is ("pictures' plug-in"). The first place that holds the file is
// the one used: a plug-in that is there and will not load is reported, not
// passed over. A table of the wrong version is the caller's to refuse, as
// "<path>: not this version's <what>".
const void *plugin_open(const char *file, const char *entry, const char *what, std::string &why,
                        std::string &path);
