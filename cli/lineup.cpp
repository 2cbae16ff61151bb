// --measured: a line-up, the levels measured at the chain's nodes with a
// tone at its input signal set against the planned ones, in every format,
// a row at a time; the html page is the line-up's record.
#include "cli/commands.h"
#include "cli/request.h"

#include "base/outside.h"
#include "base/spelling.h"
#include "base/text.h"
#include "base/wrap.h"
#include "chain/fields.h"
#include "chain/lineup.h"
#include "chain/number.h"
#include "cli/output.h"
#include "cli/table.h"
#include "files/source.h"
#include "formats/json.h"
#include "formats/measured.h"
#include "version.h"
#include "views/picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Lengths are compared first, so the loop can index b with a's positions. The casts to unsigned
// char matter: std::tolower is undefined for negative values other than EOF, which a plain char of
// 128 or above can become.
bool same_in_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The node an entry names: "input", a device's number, or a label that one
// device alone has.
bool node_of(const results &m, const std::string &name, int &n, std::string &why) {
    // "input" is tested before the labels, so a device that is itself labelled "input" can be
    // named only by its number.
    if (same_in_any_case(name, "input")) return n = 0, true;
    // A name of digits alone is a device number and never falls through to the labels, so a device
    // labelled "12" is not found by that label. The empty name has to be kept out: all_of is true
    // of an empty range, and std::stoi throws on an empty string.
    if (!name.empty() &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Over three digits becomes 0, which the range test below refuses, so std::stoi never
        // meets a number too long for an int. "003" is device 3, while "0003" is refused.
        n = name.size() > 3 ? 0 : std::stoi(name);
        if (n >= 1 && n <= m.device_count()) return true;
        why = "node " + excerpt(name) + ": the chain's devices are 1 to " +
              std::to_string(m.device_count());
        return false;
    }
    // Labels are compared exactly, case included, unlike "input". The loop goes on after a match,
    // so a label that two devices share is noticed and not settled by whichever comes first.
    std::vector<int> found;
    std::vector<std::string> labels;
    for (int d = 1; d <= m.device_count(); ++d) {
        labels.push_back(node_label(m.node[d]));
        if (labels.back() == name) found.push_back(d);
    }
    if (found.size() == 1) return n = found[0], true;
    // Only the first two matches are named, even where three devices share the label.
    if (found.size() > 1) {
        why = "the label " + in_quotes(name) + " is devices " + std::to_string(found[0]) + " and " +
              std::to_string(found[1]) + "; give the device's number";
        return false;
    }
    // These views point into the strings held by labels, so labels must not change until
    // did_you_mean has returned.
    std::vector<std::string_view> names(labels.begin(), labels.end());
    names.push_back("input");
    why = "node " + in_quotes(name) + ": not input, a device's number or a label" +
          did_you_mean(name, names);
    return false;
}

// An entry's level in dBm, from its unit or the default one.
bool level_of(const measured_entry &e, const request &r, double &dbm, std::string &why) {
    // A copy of the request's unit: an entry with a unit of its own changes the kind in this copy
    // alone and keeps the full scale. That is how an entry in dBFS can be read while the report is
    // written in dBu.
    level_unit u = r.units;
    if (!e.unit.empty()) {
        // The refusal below spells out the same five units by hand, so a unit added here belongs
        // there too.
        static constexpr unit_kind kinds[] = {u_dbm, u_dbu, u_dbv, u_v, u_dbfs};
        bool known = false;
        for (unit_kind k : kinds)
            if (same_in_any_case(e.unit, unit_name(level_unit(k)))) u.kind = k, known = true;
        if (!known) {
            why = "unit " + in_quotes(e.unit) + ": dBm, dBu, dBV, V or dBFS";
            return false;
        }
    }
    // read_values fills alignment when --align or --full-scale is given, so an empty one means
    // there is no level for dBFS to count from. The test looks at the unit settled above, and so
    // covers an entry's own unit and the default alike.
    if (u == u_dbfs && r.alignment.empty()) {
        why = "a level in dBFS needs --full-scale or --align";
        return false;
    }
    // The order counts: from_unit is tried only on a finite number, and within reads the dbm that
    // from_unit has just written.
    if (!std::isfinite(e.level) || !from_unit(e.level, u, dbm) || !within(lim_threshold, dbm)) {
        why = "level " + shortest(e.level) + " " + unit_name(u) + " is not a level";
        return false;
    }
    return true;
}

// The levels of the file, by node; false with one line in why.
bool read_measured(const request &r, const results &m, numbered<std::optional<double>> &at,
                   std::string &why) {
    std::string text;
    std::vector<measured_entry> entries;
    // Either reader leaves its reason in why, and the short circuit keeps the parser off text that
    // was not read.
    if (!read_text(r.measured, text, why, "a file of measured levels") ||
        !measured_from_text(text, entries, why))
        return false;
    // One empty slot for each node, the input included, so a node without an entry stays apart
    // from one measured at 0 dBm. The where list beside it remembers which entry filled a slot,
    // for the message on a second one.
    at.assign(m.node.size(), std::nullopt);
    std::vector<std::string> where(m.node.size());
    for (const measured_entry &e : entries) {
        int n = 0;
        double dbm = 0;
        if (!node_of(m, e.node, n, why) || !level_of(e, r, dbm, why))
            return why = e.where + ": " + why, false;
        // Two entries for one node are refused, not merged or overwritten. They meet here even
        // when they name the node differently, one by number and one by label, since both come to
        // the same n.
        if (at[n]) {
            why = e.where + ": " + node_called_in_text(m, n) + " measured twice, also at " +
                  where[static_cast<std::size_t>(n)];
            return false;
        }
        at[n] = dbm;
        where[static_cast<std::size_t>(n)] = e.where;
    }
    return true;
}

// "node 3", "nodes 3, 4 and 5", "the input and node 1".
std::string nodes_said(const std::vector<int> &v) {
    // Expects the nodes in ascending order, as the input, node 0, is looked for only at the front.
    const bool input = !v.empty() && v[0] == 0;
    std::string s = input ? "the input" : "";
    // The place of the first device in v. For {0, 1, 2} it is 1, two devices remain, and the text
    // is "the input and nodes 1 and 2"; {0} alone gives "the input", and an empty list an empty
    // string.
    const std::size_t first = input ? 1 : 0;
    if (first < v.size())
        s += std::string(input ? " and " : "") + (v.size() - first > 1 ? "nodes " : "node ");
    for (std::size_t i = first; i < v.size(); ++i)
        s += std::string(i == first          ? ""
                         : i + 1 == v.size() ? " and "
                                             : ", ") +
             std::to_string(v[i]);
    return s;
}

// model_title takes a results, so one is made here with nothing but the chain's ID put in. The
// copy is as long as the id of results, so the chain's id must not be shorter.
std::string title_of(const chain &c) {
    results m;
    std::memcpy(m.id, c.id, sizeof m.id);
    char b[64];
    model_title(m, b, sizeof b);
    return b;
}

// What the line-up found, in sentences.
std::vector<std::string> findings(const lineup &l, const results &m, const chain &c) {
    // The sentences run from the nodes outside, through the tone and a clip, to the first step
    // that is off and its trim. Each early return ends the list where nothing further applies.
    std::vector<std::string> s;
    const std::string tol = "+-" + fixed_text(l.tolerance) + " dB";
    std::vector<int> out;
    for (int n = 0; n <= m.device_count(); ++n)
        if (l.node[n].measured && !l.node[n].within) out.push_back(n);
    // A plan that clips at the tone is said first: it is what a reading
    // from that device on shows.
    const std::string clips =
        l.clips ? "Planned past its clip level at the tone: " + node_called_in_text(m, l.clips) +
                      ", by " + fixed_text(-m.node[l.clips].headroom) +
                      " dB, so what is measured from it on is its clipping."
                : "";
    // A node without a reading never gets into out, so an empty list speaks for the measured nodes
    // alone; the sentence gives both counts for that reason.
    if (out.empty()) {
        s.push_back("Every node measured is within " + tol + ": " + std::to_string(l.measured) +
                    " of " + std::to_string(m.node.count()) + " nodes; no trim.");
        if (l.clips) s.push_back(clips);
        return s;
    }
    s.push_back("Outside " + tol + ": " + nodes_said(out) + ", of " + std::to_string(l.measured) +
                " measured.");
    if (l.tone_off)
        s.push_back("The tone at the input is " + signed_text(l.node[0].deviation) +
                    " dB off the stated level, and every node after it follows; set the tone "
                    "before trimming a device.");
    if (l.clips) s.push_back(clips);
    // l.off is the node at which a step was found off, and 0 means none was. With the tone already
    // named as the cause, no second sentence is added.
    if (!l.off) {
        if (!l.tone_off) s.push_back("No device's own step is off.");
        return s;
    }
    // l.from is the node the step is taken against, l.off the node where it shows and l.at the
    // device to trim. With 1, 4 and 2 in that order, the last branch below says between node 1 and
    // node 4, at one of devices 2 to 4.
    const std::string dev = node_called_in_text(m, l.at);
    // built_up has to be tested before at is compared with off: no single step passes the
    // tolerance then, and neither "First step off" sentence would be true.
    if (l.built_up)
        s.push_back("No device's own step is more than " + tol +
                    " off; the deviation builds up to " + signed_text(l.node[l.off].deviation) +
                    " dB by " + dev + ".");
    else if (l.at == l.off)
        s.push_back(
            "First step off: " + dev + ", " + signed_text(l.node[l.off].step) + " dB against " +
            (l.from == 0 ? std::string("the input") : "node " + std::to_string(l.from)) + ".");
    else
        s.push_back("First step off: between " +
                    (l.from == 0 ? std::string("the input") : "node " + std::to_string(l.from)) +
                    " and node " + std::to_string(l.off) + ", " + signed_text(l.node[l.off].step) +
                    " dB, at one of devices " + std::to_string(l.at) + " to " +
                    std::to_string(l.off) + " (the nodes between were not measured).");
    if (l.trim_withheld) {
        s.push_back("No trim: no gain mends a clip; lower the tone or the gains until no device "
                    "is planned past its clip level, then line up again.");
        return s;
    }
    // The gain comes from the chain as entered and the trim is added to it: 20 dB with a trim of
    // -1.5 dB is to be set to 18.5 dB.
    const double gain = field_number(c, {v_gain, l.at});
    std::string t = "Trim: " + dev + " by " + signed_text(l.trim) + " dB, its gain " +
                    fixed_text(gain) + " dB to " + fixed_text(gain + l.trim) + " dB; ";
    if (l.trimmed_within) {
        t += "then every node measured from it on is within " + tol + ".";
    } else {
        // The search starts at the trimmed device, because its gain changes nothing at the nodes
        // ahead of it.
        std::vector<int> still;
        for (int n = l.at; n <= m.device_count(); ++n)
            if (!l.node[n].trimmed_within) still.push_back(n);
        t += "then " + nodes_said(still) + (still.size() > 1 ? " are" : " is") + " still outside " +
             tol + ".";
    }
    s.push_back(t);
    return s;
}

// Each head over two lines in the text format, its unit under its name,
// so that the table fits 80 columns; "planned dBm" in the others.
std::vector<column> lineup_columns(level_unit u) {
    const std::string lu = unit_name(u);
    std::vector<column> c = {{"node", "", true},
                             {"label", "", true},
                             {lu},
                             {lu},
                             {"dB"},
                             {"dB"},
                             {"result", "", true},
                             {"dB"}};
    // These two arrays run in step with the eight columns above, and lineup_row fills its cells in
    // the same order, so a new column needs its place in all four. The loop counts by c.size() and
    // would read past an array left shorter. The widths add up to 58, leaving 22 of the 80 columns
    // for what goes between.
    const char *above[] = {"", "", "planned", "measured", "deviation", "step", "", "trimmed"};
    const int widths[] = {5, 7, 9, 9, 9, 6, 6, 7};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i].above = above[i], c[i].width = widths[i];
    return c;
}

// The planned level is given for every node, while the five figures that rest on a reading pass
// through known, which puts not_known() in their place where nothing was measured. Otherwise the
// defaults of an unmeasured node would read as results.
table_row lineup_row(const lineup &l, const results &m, int n, level_unit u) {
    const lineup_node &x = l.node[n];
    auto known = [&](const std::string &t) { return x.measured ? cell(t) : not_known(); };
    return {n == 0 ? "input" : std::to_string(n),
            n == 0 ? std::string() : node_label(m.node[n]),
            level_text(x.planned, u),
            known(level_text(x.level, u)),
            known(fixed_text(x.deviation)),
            known(fixed_text(x.step)),
            known(x.within ? "pass" : "FAIL"),
            known(fixed_text(x.trimmed))};
}

// Every node carries the same keys; those that rest on a reading hold an empty json_value where
// there is none. Node 0 gets the label "input" here, where the table leaves its label blank.
json_value lineup_json_node(const lineup &l, const results &m, int n, level_unit u) {
    const lineup_node &x = l.node[n];
    auto known = [&](json_value v) { return x.measured ? v : json_value(); };
    return {{"node", n},
            {"label", n == 0 ? std::string("input") : node_label(m.node[n])},
            {"planned", shown_level(x.planned, u)},
            {"measured", known(shown_level(x.level, u))},
            {"deviation", known(x.deviation)},
            {"step", known(x.step)},
            {"within", known(x.within)},
            {"trimmed", known(x.trimmed)}};
}

// The parts are written as the calls are made, so the order of the calls is the order of the keys,
// and each open needs its close. The value returned speaks only of the output; run_lineup adds the
// verdict.
int lineup_json(const lineup &l, const results &m, const chain &c, const request &r) {
    const level_unit u = r.units;
    json_stream js(put_part_to, nullptr);
    js.open_object();
    js.value("id", field_text(c, {v_id, 0}));
    js.value("units", unit_name(u));
    // Written whatever unit the report is in, since entries of the file may be in dBFS all the
    // same.
    if (!r.alignment.empty()) {
        js.value("alignment", r.alignment);
        js.value("full_scale", shown_db(u.full_scale));
    }
    js.value("tone", shown_level(m.node[0].signal, u));
    js.value("tolerance", l.tolerance);
    js.open_array("nodes");
    for (int n = 0; n <= m.device_count(); ++n)
        js.value(lineup_json_node(l, m, n, u));
    js.close();
    js.value("within", l.all_within);
    js.value("tone_off", l.tone_off);
    // This key is left out when no device clips, unlike first_off and trim, which are written
    // either way. The headroom is negative past the clip level, so its sign is turned: -2 dB
    // becomes 2 dB past.
    if (l.clips)
        js.value("clips", json_value{{"device", l.clips},
                                     {"label", node_label(m.node[l.clips])},
                                     {"past", shown_db(-m.node[l.clips].headroom)}});
    json_value off, trim;
    if (l.off) {
        off = {{"device", l.at}, {"label", node_label(m.node[l.at])}, {"from", l.from},
               {"to", l.off},    {"step", l.node[l.off].step},        {"built_up", l.built_up}};
    }
    if (l.off && !l.trim_withheld) {
        const double gain = field_number(c, {v_gain, l.at});
        trim = {{"device", l.at},
                {"by", fixed_value(l.trim)},
                {"gain", shown_db(gain)},
                {"trimmed_gain", shown_db(gain + l.trim)},
                {"rest_within", l.trimmed_within}};
    }
    js.value("first_off", off);
    js.value("trim", trim);
    js.close();
    return finish_stdout();
}

// How the record names the converters' alignment.
std::string alignment_said(const request &r) {
    // The full scale is held in dBu, as --full-scale takes it, so it is shown in dBu whatever unit
    // the report uses.
    return r.alignment + " (0 dBFS = " + fixed_text(r.units.full_scale) + " dBu)";
}

const char page_css[] =
    R"(dl.record { display: grid; grid-template-columns: max-content auto; gap: 0.5mm 4mm; margin: 2mm 0; }
dl.record dt { font-weight: bold; }
dl.record dd { margin: 0; }
)";

} // namespace

// Whatever is refused here is refused before the first part is written, so no half report stands
// ahead of the message. After that the result is 0 or 1 by l.all_within, unless the output itself
// fails.
int run_lineup(const request &r, const chain &c, const std::string &src) {
    const results m = compute(c);
    std::string why;
    if (!m.node[0].has_signal)
        return refuse(src + ": no input signal, the tone's level; give it with --set in.signal=X");
    numbered<std::optional<double>> at;
    if (!read_measured(r, m, at, why)) return refuse(source_name(r.measured) + ": " + why);
    const lineup l = line_up(m, at, r.lineup_tolerance);
    const int status = l.all_within ? 0 : 1;
    const level_unit u = r.units;
    const out_format f = r.format;
    if (f == fmt_json) {
        const int st = lineup_json(l, m, c, r);
        // A failed write outranks the verdict: a 0 or 1 would otherwise vouch for a report that
        // never arrived whole.
        return st ? st : status;
    }
    const std::string title = title_of(c);
    const std::string tone = "Tone: " + level_text(m.node[0].signal, u) + " " + unit_name(u) +
                             " at the input; tolerance +-" + fixed_text(l.tolerance) + " dB" +
                             (r.alignment.empty() ? "" : "; alignment " + alignment_said(r)) + ".";
    const auto w = table_writer_for(f, lineup_columns(u), f == fmt_text ? "  " : " ");
    // Text, md and html get a heading here and the findings after the table; another format that
    // comes this far is the bare table.
    if (f == fmt_text) {
        put_part("Line-up: " + (title.empty() ? std::string("the chain") : title) + "\n");
        for (const std::string &line : wrap_words(tone, 78))
            put_part(line + "\n");
        put_part("\n");
    } else if (f == fmt_md) {
        put_part("# Line-up: " + md_escaped(title.empty() ? "the chain" : title) + "\n\n" +
                 note_line(f, tone) + "\n");
    } else if (f == fmt_html) {
        const std::string h = "Line-up: " + (title.empty() ? std::string("the chain") : title);
        put_part(page_open(h, page_css) + "<h1>" + xml_escaped(h) + "</h1>\n" +
                 "<p class=\"meta\">Levels in " + unit_name(u) + " (" + unit_said(u) +
                 "); delvaron " DELVARON_VERSION "</p>\n<dl class=\"record\">\n");
        // Key and value are escaped here, so item must be handed plain text; text escaped
        // beforehand would show its entities on the page.
        auto item = [](const std::string &k, const std::string &v) {
            return "<dt>" + xml_escaped(k) + "</dt><dd>" + xml_escaped(v) + "</dd>\n";
        };
        put_part(
            item("Date", report_date()) +
            item("Chain ID",
                 field_text(c, {v_id, 0}).empty() ? "none entered" : field_text(c, {v_id, 0})) +
            item("Tone", level_text(m.node[0].signal, u) + " " + unit_name(u) + " at the input") +
            item("Tolerance", "+-" + fixed_text(l.tolerance) + " dB") +
            item("Alignment", r.alignment.empty() ? "none given" : alignment_said(r)) +
            item("Measured", source_name(r.measured)) +
            item("Result", l.all_within ? "PASS: every node measured within tolerance"
                                        : "FAIL: " + std::to_string(l.outside) + " of " +
                                              std::to_string(l.measured) +
                                              " nodes measured outside tolerance") +
            "</dl>\n<h2>The levels</h2>\n");
    }
    put_part(w->head());
    // A false from put_part ends the rows early, and the status still comes from finish_stdout
    // below.
    for (int n = 0; n <= m.device_count(); ++n) {
        if (!put_part(w->row(lineup_row(l, m, n, u)))) break;
    }
    put_part(w->end());
    const std::vector<std::string> lines = findings(l, m, c);
    if (f == fmt_text) {
        put_part("\n");
        for (const std::string &s : lines) {
            // Lines after the first are indented by two, so words wrapped at 78 stay within 80
            // columns.
            const std::vector<std::string> wrapped = wrap_words(s, 78);
            for (std::size_t i = 0; i < wrapped.size(); ++i)
                put_part((i ? "  " : "") + wrapped[i] + "\n");
        }
    } else if (f == fmt_md) {
        put_part("\n");
        for (const std::string &s : lines)
            put_part(note_line(f, s));
    } else if (f == fmt_html) {
        put_part("<h2>Findings</h2>\n<ul>\n");
        for (const std::string &s : lines)
            put_part(note_line(f, s));
        // One mark for each node, in node order, with NAN in place of a level where nothing was
        // measured, so that the places in the list still match the nodes.
        std::vector<measured_mark> marks;
        for (int n = 0; n <= m.device_count(); ++n)
            marks.push_back({l.node[n].measured ? l.node[n].level : NAN, l.node[n].within});
        const std::string svg = lineup_svg(m, marks);
        // An empty picture drops its whole section, heading included, while the list and the page
        // are closed in either case.
        put_part("</ul>\n" +
                 (svg.empty()
                      ? std::string()
                      : "<h2>Planned and measured</h2>\n<figure>\n" + svg + "\n</figure>\n") +
                 "</body>\n</html>\n");
    }
    const int st = finish_stdout();
    return st ? st : status;
}
