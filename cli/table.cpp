// The table's writers, one a format: csv, md, html and the text format.
#include "cli/table.h"

#include "base/text.h"

#include <algorithm>

namespace {

// A dash where a blank could be read as nothing to show.
constexpr char dash[] = "\u2014";

// The head and the rows go through the same line(), which puts a comma before each cell but the
// first. The base class's empty end() serves, as CSV has nothing to close.
class csv_writer : public table_writer {
  public:
    using table_writer::table_writer;
    std::string head() const override {
        std::string s;
        // With cells false no head is marked as text to put_csv_field, whatever its column holds.
        line(heads_of(cols_), false, s);
        return s;
    }
    void put_row(const table_row &r, std::string &out) const override { line(r, true, out); }

  private:
    void line(const table_row &r, bool cells, std::string &out) const {
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i) out += ',';
            // The comma is already written, so a cell not known leaves an empty field and later
            // cells keep their place: 1, not known, 3 gives "1,,3".
            if (!r[i].known) continue;
            const bool text = cells && i < cols_.size() && cols_[i].text;
            put_csv_field(out, r[i].text, text);
        }
        out += '\n';
    }
};

class md_writer : public table_writer {
  public:
    using table_writer::table_writer;
    std::string head() const override {
        // The heads and the rule under them are built in one loop, so they have the same number of
        // columns. A text column and a number column give "| --- | ---: |", the colon setting the
        // number to the right.
        std::string s = "|", rule = "|";
        for (const column &c : cols_)
            s += " " + head_of(c) + " |", rule += c.text ? " --- |" : " ---: |";
        return s + "\n" + rule + "\n";
    }
    void put_row(const table_row &r, std::string &out) const override {
        out += '|';
        for (std::size_t i = 0; i < r.size(); ++i) {
            out += ' ';
            if (!r[i].known)
                out += dash;
            else
                put_md_escaped(out, r[i].text);
            out += " |";
        }
        out += '\n';
    }
};

class html_writer : public table_writer {
  public:
    using table_writer::table_writer;
    // Leaves the table and its body open: the rows must follow, and end() closes both.
    std::string head() const override {
        std::string s = "<table>\n<thead><tr>";
        for (const column &c : cols_)
            s += "<th>" + xml_escaped(head_of(c)) + "</th>";
        return s + "</tr></thead>\n<tbody>\n";
    }
    void put_row(const table_row &r, std::string &out) const override {
        out += "<tr>";
        for (std::size_t i = 0; i < r.size(); ++i) {
            // Text cells get the class "t" so that a style sheet can set them apart from numbers.
            // A cell past the last column counts as a number.
            out += i < cols_.size() && cols_[i].text ? "<td class=\"t\">" : "<td>";
            if (r[i].known)
                put_xml_escaped(out, r[i].text);
            else
                out += dash;
            out += "</td>";
        }
        out += "</tr>\n";
    }
    std::string end() const override { return "</tbody>\n</table>\n"; }
};

class text_writer : public table_writer {
  public:
    using table_writer::table_writer;
    std::string head() const override {
        std::string s;
        table_row above, below;
        for (const column &c : cols_) {
            above.emplace_back(c.above);
            // Not head_of(), which would put the words of above in front again when they have a
            // line of their own.
            below.emplace_back(c.unit.empty() ? c.name : c.name + " " + c.unit);
        }
        if (std::any_of(cols_.begin(), cols_.end(),
                        [](const column &c) { return !c.above.empty(); }))
            put_row(above, s);
        put_row(below, s);
        return s;
    }
    void put_row(const table_row &r, std::string &out) const override {
        // The caller's buffer may hold earlier rows, so the trimming below must stop where this
        // row began.
        const std::size_t start = out.size();
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::string_view t = r[i].known ? std::string_view(r[i].text) : "";
            const column *c = i < cols_.size() ? &cols_[i] : nullptr;
            const std::size_t w = c ? static_cast<std::size_t>(c->width) : 0;
            // The sizes are unsigned: a text of 6 in a width of 4 would wrap to a huge pad without
            // this test. Such a text is written whole and pushes the rest of its row along.
            const std::size_t pad = w > t.size() ? w - t.size() : 0;
            if (i) out += gap_;
            if (c && (c->text || c->left)) {
                out += t;
                out.append(pad, ' ');
            } else {
                out.append(pad, ' ');
                out += t;
            }
        }
        std::size_t e = out.size();
        while (e > start && out[e - 1] == ' ')
            --e;
        out.resize(e);
        out += '\n';
    }
};

} // namespace

std::string head_of(const column &c) {
    const std::string name = c.above.empty() ? c.name : c.above + " " + c.name;
    return c.unit.empty() ? name : name + " " + c.unit;
}

// CSV and JSON give an empty string, so a caller can add the result in any format without asking
// which it is.
std::string note_line(out_format f, const std::string &line) {
    switch (f) {
    case fmt_md:
        return "- " + md_escaped(line) + "\n";
    case fmt_html:
        return "<li>" + xml_escaped(line) + "</li>\n";
    case fmt_text:
        return line + "\n";
    case fmt_csv:
    case fmt_json:
        break;
    }
    return {};
}

table_row heads_of(const std::vector<column> &cols) {
    table_row r;
    for (const column &c : cols)
        r.emplace_back(head_of(c));
    return r;
}

// Widths only grow, so calling this for the heads and then for each row leaves the widest. A cell
// not known is skipped, as the text format writes it blank.
void widen(std::vector<column> &cols, const table_row &r) {
    for (std::size_t i = 0; i < r.size() && i < cols.size(); ++i)
        if (r[i].known) cols[i].width = std::max(cols[i].width, static_cast<int>(r[i].text.size()));
}

std::unique_ptr<table_writer> table_writer_for(out_format f, std::vector<column> cols,
                                               std::string gap) {
    // Just one return runs, so cols and gap are moved from once. JSON gets the text writer too, so
    // a caller writing JSON has to branch off before this call.
    switch (f) {
    case fmt_csv:
        return std::make_unique<csv_writer>(std::move(cols), std::move(gap));
    case fmt_md:
        return std::make_unique<md_writer>(std::move(cols), std::move(gap));
    case fmt_html:
        return std::make_unique<html_writer>(std::move(cols), std::move(gap));
    case fmt_text:
    case fmt_json:
        break;
    }
    return std::make_unique<text_writer>(std::move(cols), std::move(gap));
}

std::string table_text(out_format f, const std::vector<column> &cols,
                       const std::vector<table_row> &rows, const std::string &gap) {
    const auto w = table_writer_for(f, cols, gap);
    std::string s = w->head();
    for (const table_row &r : rows)
        s += w->row(r);
    return s + w->end();
}
