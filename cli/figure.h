// A figure computed at a device as every command shows it: its value, whether
// it is known, its column and its cell or JSON number, all from the values'
// table, so that a figure is added there and in figure_at alone.
#pragma once

#include "chain/compute.h"
#include "chain/json.h"
#include "chain/value_table.h"
#include "cli/table.h"

#include <string>

// Figure k at node d in dB, or in dBm for a level; peaks are --peaks' dB,
// 0 for none.
double figure_at(const node_result &d, value_kind k, double peaks);
// Whether it is known: not where it rests on an input level never entered.
bool figure_known(const node_result &d, value_kind k);
// Its unit as a report heads it: a level's in the unit of --units.
std::string figure_unit(value_kind k, level_unit u);
// Its column, named before by prefix ("d1 "): by its --check name when
// short, else as the worksheet's reports word it ("dynamic range").
column figure_column(value_kind k, level_unit u, const std::string &prefix = {},
                     bool short_name = false);
// Its cell, as the text, csv, md and html formats write it, not known
// where it is not.
cell figure_cell(const node_result &d, value_kind k, const presentation &p);
// Its JSON number, null where it is not known.
json_value figure_json(const node_result &d, value_kind k, const presentation &p);
