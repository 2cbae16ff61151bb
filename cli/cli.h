// The command line: its options read into a request, and the request
// carried out without a terminal, or handed to the worksheet.
#pragma once

#include "chain/chain.h"
#include "cli/args.h"
#include "cli/completion.h"
#include "cli/request.h"

#include <span>
#include <string>
#include <vector>

// What read_request and run give when the worksheet is to run in the
// terminal.
constexpr int run_worksheet = -1;

// Reads argv into r, checked. Returns run_worksheet to go on; else the exit
// status, having written the help, the version or why it will not do.
int read_request(int argc, char **argv, request &r);
// Carries out r. Returns the exit status, or run_worksheet with has_chain
// set when c holds a chain to open in the worksheet.
int run(const request &r, chain &c, bool &has_chain);
// The chain r asks for into c: FILE read, joined and changed as r says,
// ready for its task; empty, else why not in the one line run refuses it
// with.
std::string ready_chain(const request &r, chain &c);
// How messages name that chain.
std::string chain_source(const request &r);
// run on c, read already and named src in messages: what follows
// FILE's reading (and --join's), the library's way in.
int run_on(const request &r, chain &c, const std::string &src, bool &has_chain);
// What run_on does to c before the task: the names checked against it, the
// --set, --tolerance and --range values put on it. 0, or the status of a
// refusal, having said why.
int prepare(const request &r, chain &c, const std::string &src);
// A --set on c; on a fault why is the one line the command line gives.
bool apply_set(chain &c, const set_item &it, std::string &why);
// The options as the shell completions offer them, made from the same rows
// that read_request checks the command line against.
std::vector<completion_option> option_completions();
// The option table itself, in the order of the help.
std::span<const arg_row> option_rows();
