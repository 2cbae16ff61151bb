// --compare FILE2: chain A (FILE) and chain B (FILE2) side by side, node by
// node, each figure of both with its change B - A in dB, for the reports,
// the checks and the diagram alike.
#pragma once

#include "chain/chain.h"
#include "chain/compute.h"
#include "chain/pairs.h"
#include "cli/report.h"
#include "cli/table.h"
#include "cli/values.h"
#include "formats/json.h"

#include <optional>
#include <string>
#include <vector>

// Which way a figure is better: more headroom is, more noise is not; a
// level or a gain that moves is neither.
enum class better { up, down, neither };

// One figure of a pair of nodes (or of the two chains as wholes), as every
// format shows it: the cells of A and B, their JSON values, and the change
// in dB where both are known numbers.
struct compared_figure {
    std::string key;  // its JSON key: "headroom", "noise_share"
    std::string name; // its row's figure: "headroom", "noise share"
    std::string unit; // of A and B: "dB", "dBu"; the change is in dB
    cell a, b;
    json_value ja, jb;
    std::optional<double> delta; // B - A as shown, dB
    std::string change;          // "better", "worse", "added", "removed" or empty
};

// The two chains, computed, and their nodes paired.
struct comparison {
    const chain &ca, &cb;
    results a, b;
    std::vector<node_pair> pairs;
    comparison(const chain &x, const chain &y, bool by_label)
        : ca(x), cb(y), a(compute(x)), b(compute(y)), pairs(pair_nodes(x, y, by_label)) {}
};

// What the report compares: the chain's figures (--print) or the
// analysis' (--limits).
enum class compared_set { chain, analysis };

// The figures of pair i, in the order of the report.
std::vector<compared_figure> node_figures(const comparison &k, std::size_t i, compared_set set,
                                          const presentation &p);
// The figures of the two chains as wholes: the limit, the clip point, the
// devices' EIN, the noise at the input, the S/N lost and the noise-dominant
// source.
std::vector<compared_figure> chain_figures_compared(const comparison &k, const presentation &p);

// The report of the comparison in p's format on standard output, src_a and
// src_b naming the chains; the exit status.
int run_compare(const comparison &k, compared_set set, const presentation &p,
                const std::string &src_a, const std::string &src_b, bool by_label);

// The two chains as the diagram draws them, src_a and src_b naming them.
struct compare_drawing;
compare_drawing drawing_of(const comparison &k, const std::string &src_a, const std::string &src_b);
// --diagram OUT with --compare: B's levels over A's, as a text chart on
// standard output (out "-") or a picture; the exit status.
int compare_diagram(const std::string &out, const comparison &k, const std::string &src_a,
                    const std::string &src_b);

// The conditions of --check with --compare: those on a figure judge B,
// those on a change (delta.) each device of B paired with one of A, and
// the outputs where those are not paired; a device named that is added in
// B fails one. 0, or 1 with a line for each device where one fails, or 2
// for a device B lacks.
int run_compare_check(const std::vector<condition> &conds, const comparison &k,
                      const std::string &src_b, level_unit u, double peaks);
