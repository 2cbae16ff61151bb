// Standard output and standard error as every command writes them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Where this thread's commands write: standard output and standard error,
// unless output_to gave others (the library's callers collect both in
// memory). Null for either puts it back.
void output_to(std::FILE *out, std::FILE *err);
std::FILE *out_file();
std::FILE *err_file();
// Whether a long run may show its progress: on standard error, a terminal.
bool progress_wanted();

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
