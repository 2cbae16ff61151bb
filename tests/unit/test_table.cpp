// The output layer: a JSON document written a piece at a time comes out as
// the whole one is dumped, and each format's writer puts a table's cells,
// a cell not known among them, its own way.
#include "cli/table.h"
#include "formats/json.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

void table_sink(void *to, std::string_view s) {
    static_cast<std::string *>(to)->append(s);
}

// v written through the stream: every array and object down to depth
// levels opened and closed piece by piece, those deeper put whole.
void table_stream(json_stream &js, const std::string &key, const json_value &v, int depth) {
    using kind = json_value::kind;
    if (depth <= 0 || (v.k != kind::array && v.k != kind::object)) {
        js.value(key, v);
        return;
    }
    if (v.k == kind::array) {
        js.open_array(key);
        for (const json_value &x : v.items)
            table_stream(js, {}, x, depth - 1);
    } else {
        js.open_object(key);
        for (const auto &[k, x] : v.keys)
            table_stream(js, k, x, depth - 1);
    }
    js.close();
}

json_value table_doc_rows() {
    json_value rows = json_value::array();
    for (double v : {-50.0, -0.0, 1e-7, 12.5}) {
        json_value r;
        r["d1.gain"] = v;
        r["results"] = json_value::array();
        r["results"].push_back({{"headroom", json_value()}, {"output", -20.25}, {"lost", 3}});
        r["results"].push_back({{"headroom", 4.5}, {"output", json_value()}});
        rows.push_back(r);
    }
    return rows;
}

json_value table_doc_report() {
    json_value j;
    j["id"] = "line\nbreak \"quoted\" \\ tab\t\x01 caf\u00e9";
    j["units"] = "dBu";
    json_value w;
    w["tolerances"] = json_value::array();
    w["devices"] = json_value::array();
    w["devices"].push_back({{"device", 1}, {"label", ""}, {"at", json_value::array()}});
    w["devices"].push_back({{"device", 2}, {"empty", json_value{}}, {"flag", true}});
    j["worst_case"] = w;
    j["key \"with\" quotes\n"] = false;
    return j;
}

TEST(TableJson, AStreamedDocumentIsTheWholeOnesDump) {
    json_value empty_object;
    empty_object["x"] = json_value::array();
    empty_object.keys.clear();
    const struct {
        const char *what;
        json_value doc;
    } docs[] = {
        {"a sweep's rows", table_doc_rows()},
        {"a report around its rows", table_doc_report()},
        {"an empty array", json_value::array()},
        {"an empty object", empty_object},
        {"arrays in arrays", json_value{{"a", table_doc_rows()}, {"b", json_value::array()}}},
    };
    for (const auto &d : docs)
        for (int depth : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::string(d.what) + ", opened " + std::to_string(depth) + " deep");
            std::string out;
            json_stream js(table_sink, &out);
            table_stream(js, {}, d.doc, depth);
            EXPECT_EQ(out, d.doc.dump() + "\n");
        }
}

TEST(TableJson, AValueNestedIsIndentedAsItStands) {
    const json_value v = {{"a", 1}, {"b", json_value::array()}};
    EXPECT_EQ(v.dump(0), "{\n  \"a\": 1,\n  \"b\": []\n}");
    EXPECT_EQ(v.dump(2), "{\n      \"a\": 1,\n      \"b\": []\n    }");
    // A line break in a text is written \n, and no line starts in it.
    EXPECT_EQ(json_value("x\ny").dump(3), "\"x\\ny\"");
}

// A text, a number, a number not known and a known cell with nothing to
// show, and a note, in every format: not known is a blank in csv and text, a dash in
// md and html; in csv a text that a spreadsheet would read as a formula
// is made inert, a number never.
TEST(TableWriters, EachFormatWritesACellNotKnownItsOwnWay) {
    const std::vector<column> cols = {
        {"label", "", true}, {"level", "dBu"}, {"dr", "dB"}, {"room", "dB"}};
    const table_row row = {"=a|b", "-20.00", not_known(), ""};
    const struct {
        out_format f;
        const char *head, *row, *end, *note;
    } cases[] = {
        {fmt_csv, "label,level dBu,dr dB,room dB\n", "'=a|b,-20.00,,\n", "", ""},
        {fmt_md, "| label | level dBu | dr dB | room dB |\n| --- | ---: | ---: | ---: |\n",
         "| =a\\|b | -20.00 | \u2014 |  |\n", "", "- a\\_b \\<c\\>\n"},
        {fmt_html,
         "<table>\n<thead><tr><th>label</th><th>level dBu</th><th>dr dB</th><th>room "
         "dB</th></tr></thead>\n<tbody>\n",
         "<tr><td class=\"t\">=a|b</td><td>-20.00</td><td>\u2014</td><td></td></tr>\n",
         "</tbody>\n</table>\n", "<li>a_b &lt;c&gt;</li>\n"},
        {fmt_text, "label level dBu dr dB room dB\n", "=a|b -20.00\n", "", "a_b <c>\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.f);
        const auto w = table_writer_for(k.f, cols);
        EXPECT_EQ(w->head(), k.head);
        EXPECT_EQ(w->row(row), k.row);
        EXPECT_EQ(w->end(), k.end);
        // A line about the whole table.
        EXPECT_EQ(note_line(k.f, "a_b <c>"), k.note);
    }
}

// The text format pads a cell to its column's width, texts and the columns
// set to the left on the left, numbers on the right, and a line ends at
// its last character.
TEST(TableWriters, TheTextFormatLinesUpItsColumns) {
    std::vector<column> cols = {{"n", "", true}, {"value", "dB"}, {"at"}};
    cols[2].left = true;
    const std::vector<table_row> rows = {{"1", "-3.00", "d1.gain+0.5"}, {"12", "100.00", ""}};
    widen(cols, heads_of(cols));
    for (const table_row &r : rows)
        widen(cols, r);
    EXPECT_EQ(cols[0].width, 2);
    EXPECT_EQ(cols[1].width, 8);
    EXPECT_EQ(cols[2].width, 11);
    EXPECT_EQ(table_text(fmt_text, cols, rows, "  "), "n   value dB  at\n"
                                                      "1      -3.00  d1.gain+0.5\n"
                                                      "12    100.00\n");
    // A cell wider than its column is written whole, as printf writes it.
    cols[1].width = 3;
    EXPECT_EQ(table_text(fmt_text, cols, {rows[1]}, " "), "n  value dB at\n12 100.00\n");
}

// Each format's escapes, in a text column and in a number's: csv quotes
// a field with a comma, a quote or a line break and doubles its quotes, a
// text that a spreadsheet would read as a formula made inert first; md
// escapes its markup and &; html its entities. A writer's rows go on the
// end of what its buffer holds.
TEST(TableWriters, EachFormatEscapesACellsText) {
    const std::vector<column> cols = {{"t", "", true}, {"n"}};
    const struct {
        out_format f;
        const char *text, *number, *row;
    } cases[] = {
        {fmt_csv, "a,b", "1", "\"a,b\",1\n"},
        {fmt_csv, "say \"hi\"", "\"", "\"say \"\"hi\"\"\",\"\"\"\"\n"},
        {fmt_csv, "=a,b", "=a,b", "\"'=a,b\",\"=a,b\"\n"},
        {fmt_csv, "-x", "-20.00", "'-x,-20.00\n"},
        {fmt_csv, "\tx\r", "line\nbreak", "\"'\tx\r\",\"line\nbreak\"\n"},
        {fmt_csv, "", "", ",\n"},
        {fmt_md, "a|b*c_d`e[f]g<h>i#j\\k&l", "-1",
         "| a\\|b\\*c\\_d\\`e\\[f\\]g\\<h\\>i\\#j\\\\k&amp;l | -1 |\n"},
        {fmt_md, "+x", "+x", "| +x | +x |\n"},
        {fmt_html, "<a & \"b\">", "=1",
         "<tr><td class=\"t\">&lt;a &amp; &quot;b&quot;&gt;</td><td>=1</td></tr>\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.text) + " / " + k.number);
        const auto w = table_writer_for(k.f, cols);
        EXPECT_EQ(w->row({k.text, k.number}), k.row);
        std::string out = "before\n";
        w->put_row({k.text, k.number}, out);
        EXPECT_EQ(out, std::string("before\n") + k.row);
    }
}

} // namespace
