// The table's writers, one a format: csv, md, html and the text format.
#include "cli/table.h"

#include "chain/text.h"

#include <algorithm>

namespace {

// A dash where a blank could be read as nothing to show.
constexpr char dash[] = "\u2014";

class csv_writer : public table_writer {
  public:
    using table_writer::table_writer;
    std::string head() const override { return line(heads_of(cols_), false); }
    std::string row(const table_row &r) const override { return line(r, true); }

  private:
    std::string line(const table_row &r, bool cells) const {
        std::string s;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const bool text = cells && i < cols_.size() && cols_[i].text;
            s += (i ? "," : "") + csv_field(!r[i].known ? std::string()
                                            : text      ? inert(r[i].text)
                                                        : r[i].text);
        }
        return s + "\n";
    }
};

class md_writer : public table_writer {
  public:
    using table_writer::table_writer;
    std::string head() const override {
        std::string s = "|", rule = "|";
        for (const column &c : cols_)
            s += " " + head_of(c) + " |", rule += c.text ? " --- |" : " ---: |";
        return s + "\n" + rule + "\n";
    }
    std::string row(const table_row &r) const override {
        std::string s = "|";
        for (std::size_t i = 0; i < r.size(); ++i) {
            const bool text = i < cols_.size() && cols_[i].text;
            s += " " + (r[i].known ? md_escaped(text ? inert(r[i].text) : r[i].text) : dash) + " |";
        }
        return s + "\n";
    }
};

class html_writer : public table_writer {
  public:
    using table_writer::table_writer;
    std::string head() const override {
        std::string s = "<table>\n<thead><tr>";
        for (const column &c : cols_)
            s += "<th>" + xml_escaped(head_of(c)) + "</th>";
        return s + "</tr></thead>\n<tbody>\n";
    }
    std::string row(const table_row &r) const override {
        std::string s = "<tr>";
        for (std::size_t i = 0; i < r.size(); ++i)
            s += std::string(i < cols_.size() && cols_[i].text ? "<td class=\"t\">" : "<td>") +
                 (r[i].known ? xml_escaped(r[i].text) : dash) + "</td>";
        return s + "</tr>\n";
    }
    std::string end() const override { return "</tbody>\n</table>\n"; }
};

class text_writer : public table_writer {
  public:
    using table_writer::table_writer;
    std::string head() const override { return row(heads_of(cols_)); }
    std::string row(const table_row &r) const override {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::string &t = r[i].known ? r[i].text : std::string();
            const column *c = i < cols_.size() ? &cols_[i] : nullptr;
            const std::size_t w = c ? static_cast<std::size_t>(c->width) : 0;
            const std::string pad(w > t.size() ? w - t.size() : 0, ' ');
            line += (i ? gap_ : "") + (c && (c->text || c->left) ? t + pad : pad + t);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        return line + "\n";
    }
};

} // namespace

std::string head_of(const column &c) {
    return c.unit.empty() ? c.name : c.name + " " + c.unit;
}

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

void widen(std::vector<column> &cols, const table_row &r) {
    for (std::size_t i = 0; i < r.size() && i < cols.size(); ++i)
        if (r[i].known) cols[i].width = std::max(cols[i].width, static_cast<int>(r[i].text.size()));
}

std::unique_ptr<table_writer> table_writer_for(out_format f, std::vector<column> cols,
                                               std::string gap) {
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
