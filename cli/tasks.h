// What the command line does without a terminal, once it has the chain:
// each writes to standard output and gives the exit status, having said
// what went wrong in one line on standard error.
#pragma once

#include "chain/chain.h"
#include "chain/solve.h"
#include "cli/report.h"
#include "cli/values.h"

#include <string>
#include <vector>

// Standard output written and flushed: 0, or 1 with the reason.
int put_stdout(const std::string &s);
int finish_stdout();
// One line on standard error, and 1.
int refuse(const std::string &what);

// The recalculated capture, as S would save it.
int print_capture(const chain &c);
// 0 when every condition holds for the devices of m; else 1 with a line on
// standard output for each device where one fails. src names the chain.
int run_check(const std::vector<condition> &conds, const results &m, const std::string &src);
// A row for each step, in csv, json or md.
int run_sweep(const sweep_spec &sw, const chain &c, out_format f, level_unit u);
// The proposal as a table (text or json); written to write too, unless
// that is empty.
int run_solve(const solve_goal &g, const std::string &write, const chain &c, out_format f,
              const std::string &src);
