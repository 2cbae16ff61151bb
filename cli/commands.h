// What the command line does without a terminal, once it has the chain, a
// file each: each writes to standard output (or to OUT) and gives the exit
// status, having said what went wrong in one line on standard error.
#pragma once

#include "chain/chain.h"
#include "chain/compute.h"
#include "chain/solve.h"
#include "chain/vary.h"
#include "cli/report.h"
#include "cli/values.h"
#include "views/domain_plot.h"

#include <optional>
#include <string>
#include <vector>

// The recalculated capture, as S would save it.
int print_capture(const chain &c);
// The chain recalculated in format f: the capture for text, else the report.
int print_chain(const chain &c, out_format f, level_unit u, const std::optional<double> &peaks = {},
                const diagram_look &look = {});
// 0 when every condition holds for the devices of m; else 1 with a line on
// standard output for each device where one fails. src names the chain; a
// condition on a level reads its number in unit u, as the messages show it;
// peak is the headroom less peaks dB.
// Why conditions that name a unit cannot be checked on chain c, or "": a
// unit goes with --check alone (alone true), and names a domain that the
// device named, or some device, is in. units is --units, whose dBFS counts
// an analog node of a chain with no converter of its own.
std::string check_domains(const std::vector<condition> &conds, bool alone, const chain &c,
                          level_unit units);
int run_check(const std::vector<condition> &conds, const results &m, const std::string &src,
              level_unit u = u_dbm, double peaks = 0.0);
// A row for each step, in csv, json or md.
int run_sweep(const sweep_spec &sw, const chain &c, out_format f, level_unit u);
// The sweep as a text chart on standard output (out "-") or a picture in
// out: each device's headroom, dynamic range and S/N lost against the
// swept value, the conditions on those figures drawn as lines.
int run_sweep_chart(const sweep_spec &sw, const chain &c, const std::vector<condition> &checks,
                    const std::string &out = "-");
// The proposal as a table (text or json), its output level in unit u;
// written to write too, unless that is empty. With peaks, the peak
// headroom (g.peaks) is shown too.
int run_solve(const solve_goal &g, const std::string &write, const chain &c, out_format f,
              const std::string &src, level_unit u = u_dbm, bool peaks = false);

// --worst-case or --monte-carlo, as r asks, on c with its tolerances set;
// src names the chain in messages.
struct request;
struct json_value;
int run_vary(const request &r, const chain &c, const std::string &src);
// Empty when c has both input levels, which every figure that varies rests
// on; else the line that refuses it, naming src.
std::string vary_refusal(const chain &c, const std::string &src);
// --measured: the line-up of c against the levels of r.measured, in
// r.format; 0 when every node measured is within r.lineup_tolerance, 1
// when one is not, 2 for a file that will not do.
int run_lineup(const request &r, const chain &c, const std::string &src);
// The tolerances as the commands over them name them: "d1.gain+-0.5,
// d2.gain+-0.5" ("none"), and [{"name", "x"}].
std::string spreads_line(const std::vector<spread> &s);
json_value spreads_json(const std::vector<spread> &s);
// --solve with --worst-case or --monte-carlo --yield: the gains that keep
// the headroom over the tolerances, beside the nominal proposal; 1 when
// none do.
int run_robust_solve(const request &r, const chain &c, const std::string &src);
// The threads of --monte-carlo without --threads: one for each CPU this
// process may run on (its affinity, as taskset or a cpuset leaves it).
int default_threads();

// --diagram OUT: a .svg, .png or .pdf file, or "-" for the text chart on
// standard output. 0 when this program can write it; else 2, having said
// why in one line on standard error. Checked before FILE is read.
int diagram_target(const char *out);
// Draws the diagram of c into OUT (checked by diagram_target). Gives the
// exit status, having written one line to standard error on a failure: 2
// when OUT cannot be written.
// With peaks, each node's peak level is marked too.
int diagram_command(const char *out, const chain &c, const std::optional<double> &peaks = {},
                    const diagram_look &look = {});
// How the diagram shows levels in unit u, with meter's thresholds when
// given: the analog scale in u (dBm for V, which has no dB scale).
diagram_look look_of(level_unit u, const std::optional<std::pair<double, double>> &meter);
// A picture's bytes into out, whole or not at all; 2 with one line on
// standard error when cairo drew nothing or the file cannot be written.
int write_picture(const char *out, const std::string &bytes);

// --watch: r's task drawn on the terminal, and drawn again each time FILE
// or a file joined to it is saved, until q, Ctrl-C or a signal that ends
// the program. 0 when ended so; 2, with one line on standard error, when
// standard output is no terminal, a folder cannot be watched or goes, or
// the terminal cannot be written.
int run_watch(const request &r);
