// Standard output and standard error as every command writes them.
#pragma once

#include <string>

// Standard output written and flushed: 0, or 2 with the reason.
int put_stdout(const std::string &s);
int finish_stdout();
// One line on standard error, and 2: what will not do, whatever it is.
int refuse(const std::string &what);
