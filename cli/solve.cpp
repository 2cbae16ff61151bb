// --solve: the gains proposed, and the proposal saved where asked.
#include "cli/commands.h"

#include "base/outside.h"
#include "base/text.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "cli/output.h"
#include "cli/table.h"
#include "files/write_chain.h"
#include "formats/json.h"

#include <csignal>
#include <cstdio>

// Gets the gains from solve(), works out the chain as it is and as proposed, and sets the two side
// by side as JSON or a text table. The whole report is built in out before anything is written:
// the proposal goes to its file first and the report to standard output last, so a failed save
// prints no report. The chain c stays as it was; the proposal is a chain of its own in r.proposed.
int run_solve(const solve_goal &g, const std::string &write, const chain &c, out_format f,
              const std::string &src, level_unit u, bool peaks) {
    std::string why;
    solve_result r = solve(c, g);
    if (!r.ok) return refuse(src + ": no gains meet the conditions: " + r.why);
    results before = compute(c), after = compute(r.proposed);
    const int last = before.device_count();
    // Worked out even when no input noise was entered; both branches below check has_noise before
    // showing it.
    double gained = after.node[last].dyn_range - before.node[last].dyn_range;
    std::string out;
    if (f == fmt_json) {
        json_value j;
        // + 0.0: a -0 typed is written as 0
        j["headroom"] = g.headroom + 0.0;
        // The flag peaks only decides what is shown; the amount in dB is g.peaks.
        if (peaks) j["peaks"] = g.peaks + 0.0;
        // The output is held in dBm and given in the last node's own unit, so u alone does not
        // settle it when the chain ends outside the analog domain.
        j["output"] = in_unit(r.output, node_unit(before.node[last], u)) + 0.0;
        // Named only when asked for: the dBm proposal names no unit.
        if (u != u_dbm) {
            j["units"] = unit_name(u);
            if (u == u_dbfs) j["full_scale"] = u.full_scale + 0.0;
        }
        if (c.band_stated) j["noise_band"] = band_json(c.band);
        j["devices"] = json_value::array();
        for (int n = 1; n <= last; ++n) {
            json_value d = {{"gain", field_number(c, {v_gain, n})},
                            {"proposed_gain", field_number(r.proposed, {v_gain, n})},
                            {"headroom", shown_db(before.node[n].headroom)},
                            {"proposed_headroom", shown_db(after.node[n].headroom)}};
            if (peaks) {
                // The peaks are taken off before rounding: 20 dB of headroom with peaks of 12 dB
                // leaves 8.
                d["peak_headroom"] = shown_db(before.node[n].headroom - g.peaks);
                d["proposed_peak_headroom"] = shown_db(after.node[n].headroom - g.peaks);
            }
            j["devices"].push_back(d);
        }
        // The dynamic range rests on the input noise too; without it, none.
        const bool dr_known = before.node[last].has_noise;
        // The three keys are there either way, with an empty value when the range is not known.
        j["dr"] = dr_known ? shown_db(before.node[last].dyn_range) : json_value();
        j["proposed_dr"] = dr_known ? shown_db(after.node[last].dyn_range) : json_value();
        j["dr_gained"] = dr_known ? shown_db(gained) : json_value();
        j["proposed"] = chain_to_json(r.proposed);
        out = j.dump() + "\n";
    } else {
        // With peaks, their headroom before and after, beside the headroom;
        // the devices kept as they were marked after the figures.
        std::vector<column> cols = {{"device", "", true}, {"label", "", true}, {"gain", "dB"},
                                    {"proposed"},         {"headroom", "dB"},  {"proposed"}};
        if (peaks) cols.insert(cols.end(), {column("peak headroom"), column("proposed")});
        // One width for each column but the last, unnamed one, which holds the kept mark: six
        // without peaks, eight with. A column added above needs its width here, or the loop reads
        // past the array.
        cols.emplace_back("", "", true);
        const int widths[] = {6, 7, 12, 12, 14, 14, 14, 14};
        for (std::size_t i = 0; i + 1 < cols.size(); ++i)
            cols[i].width = widths[i];
        // Any format other than JSON comes here and is written as text.
        const auto w = table_writer_for(fmt_text, cols);
        out += w->head();
        // Every figure as fixed_text writes it, so that none shows as -0.00.
        auto t = [](double v) { return fixed_text(v); };
        for (int n = 1; n <= last; ++n) {
            table_row row = {std::to_string(n),
                             node_label(before.node[n]),
                             t(field_number(c, {v_gain, n})),
                             t(field_number(r.proposed, {v_gain, n})),
                             t(before.node[n].headroom),
                             t(after.node[n].headroom)};
            // Cells must match cols in order and number.
            if (peaks)
                row.insert(row.end(), {t(before.node[n].headroom - g.peaks),
                                       t(after.node[n].headroom - g.peaks)});
            row.emplace_back(r.held[n] ? " (kept)" : "");
            out += w->row(row);
        }
        // A gain of 3.5 reads +3.50; a loss brings its own minus sign.
        std::string more = t(gained);
        if (more[0] != '-') more = "+" + more;
        const std::string who =
            peaks ? "every device's peaks (" + t(g.peaks) + " dB above the signal)"
                  : "every device";
        char b[200];
        std::snprintf(b, sizeof b, "Output %s %s, %s at least %s dB below clipping.\n",
                      level_text(r.output, node_unit(before.node[last], u)).c_str(),
                      unit_name(node_unit(before.node[last], u)), who.c_str(),
                      t(g.headroom).c_str());
        out += b;
        if (before.node[last].has_noise)
            out += "Output dynamic range: " + t(before.node[last].dyn_range) + " dB now, " +
                   t(after.node[last].dyn_range) + " dB proposed, " + more + " dB.\n";
        else
            out += "Output dynamic range: not known, no input noise entered.\n";
        if (c.band_stated) out += band_line(c.band) + "\n";
    }
    // prepared() pads and tells of it for a plain write, not for a solve, so a proposal going to a
    // capture has its note given here.
    if (!write.empty() && !write.ends_with(".json"))
        if (std::string n = padding_note(r.proposed, excerpt(write, name_shown)); !n.empty())
            tell(n);
    if (!write.empty() && !write_chain(write, r.proposed, why))
        return refuse(excerpt(write, name_shown) + ": " + why);
    return put_stdout(out);
}
