// Standard output and standard error as every command writes them.
#pragma once

#include <string>
#include <string_view>

// Standard output written and flushed: 0, or 2 with the reason.
int put_stdout(const std::string &s);
int finish_stdout();
// A part of standard output written as soon as it is made, so that a long
// one is never held whole: false once standard output has failed, when
// the rest is not worth making (finish_stdout then says why).
bool put_part(std::string_view s);
// put_part as a json_stream's sink.
void put_part_to(void *, std::string_view s);
// One line on standard error, going on: what the user should know.
void tell(const std::string &what);
// One line on standard error, and 2: what will not do, whatever it is.
int refuse(const std::string &what);
