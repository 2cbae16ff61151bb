// The table every command fills and every format writes: columns with
// names and units, rows of cells, a cell not known, and one writer a
// format that takes a row at a time, so that a long table is never held.
#pragma once

#include "cli/report.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct column {
    std::string name; // "headroom", "d1 output"
    std::string unit; // "dB", "dBu"; empty for none
    // A text (a node, a label, a figure's name): to the left, and in CSV
    // made inert where a spreadsheet would read it as a formula. Else a
    // number.
    bool text = false;
    // Written to the left in the text format, a text or not.
    bool left = false;
    // The text format's least width, as printf's "%*s" pads.
    int width = 0;
    // The head's first words, which the text format writes on a line
    // above the rest so that a narrow column keeps a long name; the other
    // formats put them in front of it.
    std::string above;
    column(std::string n = {}, std::string u = {}, bool t = false)
        : name(std::move(n)), unit(std::move(u)), text(t) {}
};
// The column's head: its name, then its unit.
std::string head_of(const column &c);

// A cell's text; not known where the figure rests on an input level never
// entered, which each format writes its own way (md and html a dash, csv
// and text a blank, json null). An empty known cell has nothing to show.
struct cell {
    std::string text;
    bool known = true;
    cell() = default;
    cell(std::string t) : text(std::move(t)) {}
    cell(const char *t) : text(t) {}
};
inline cell not_known() {
    cell c;
    c.known = false;
    return c;
}
using table_row = std::vector<cell>;

// Writes a table's head, then each row as it comes, then its end, in one
// format; each gives the bytes to write. The text format pads each cell to
// its column's width and puts gap between cells, its lines without the
// blanks at their ends.
class table_writer {
  public:
    explicit table_writer(std::vector<column> cols, std::string gap = " ")
        : cols_(std::move(cols)), gap_(std::move(gap)) {}
    virtual ~table_writer() = default;
    virtual std::string head() const = 0;
    // The row's bytes put at the end of out, so that a long table's rows
    // reuse one buffer.
    virtual void put_row(const table_row &r, std::string &out) const = 0;
    std::string row(const table_row &r) const {
        std::string s;
        put_row(r, s);
        return s;
    }
    virtual std::string end() const { return {}; }
    const std::vector<column> &columns() const { return cols_; }

  protected:
    std::vector<column> cols_;
    std::string gap_;
};
// The writer for csv, md, html or text (not json, whose documents are not
// tables).
std::unique_ptr<table_writer> table_writer_for(out_format f, std::vector<column> cols,
                                               std::string gap = " ");

// A line about the whole (the analysis' sentences, what the trials were):
// a list item in md and html, a line of its own in text; csv has none.
std::string note_line(out_format f, const std::string &line);

// The heads as a row, and the text format's widths widened to a row's
// cells: a table set to its widest cells is gone through twice, once to
// measure, once to write.
table_row heads_of(const std::vector<column> &cols);
void widen(std::vector<column> &cols, const table_row &r);

// A whole table in format f, for one short enough to hold.
std::string table_text(out_format f, const std::vector<column> &cols,
                       const std::vector<table_row> &rows, const std::string &gap = " ");
