// --solve: the gains proposed, and the proposal saved where asked.
#include "cli/commands.h"

#include "chain/fields.h"
#include "chain/json.h"
#include "chain/outfile.h"
#include "chain/outside.h"
#include "chain/sheet.h"
#include "cli/output.h"

#include <csignal>
#include <cstdio>

int run_solve(const solve_goal &g, const std::string &write, const chain &c, out_format f,
              const std::string &src) {
    std::string why;
    solve_result r = solve(c, g);
    if (!r.ok) return refuse(src + ": no gains meet the conditions: " + r.why);
    results before = compute(c), after = compute(r.proposed);
    const int last = before.devices();
    double gained = after.node[last].dr - before.node[last].dr;
    std::string out;
    if (f == fmt_json) {
        json_value j;
        j["headroom"] = g.headroom;
        j["output"] = r.output;
        j["devices"] = json_value::array();
        for (int n = 1; n <= last; ++n)
            j["devices"].push_back({{"gain", field_number(c, {c_gain, n})},
                                    {"proposed_gain", field_number(r.proposed, {c_gain, n})},
                                    {"headroom", shown_db(before.node[n].headroom)},
                                    {"proposed_headroom", shown_db(after.node[n].headroom)}});
        j["dr"] = shown_db(before.node[last].dr);
        j["proposed_dr"] = shown_db(after.node[last].dr);
        j["dr_gained"] = shown_db(gained);
        j["proposed"] = chain_to_json(r.proposed);
        out = j.dump() + "\n";
    } else {
        char b[160];
        std::snprintf(b, sizeof b, "%-6s %-7s %12s %12s %14s %14s\n", "device", "label", "gain dB",
                      "proposed", "headroom dB", "proposed");
        out += b;
        for (int n = 1; n <= last; ++n) {
            const std::string label = node_label(before.node[n]);
            std::snprintf(b, sizeof b, "%-6d %-7s %12.2f %12.2f %14.2f %14.2f%s\n", n,
                          label.c_str(), field_number(c, {c_gain, n}),
                          field_number(r.proposed, {c_gain, n}), before.node[n].headroom,
                          after.node[n].headroom, g.kept(n) ? "  (kept)" : "");
            out += b;
        }
        std::snprintf(b, sizeof b,
                      "Output %.2f dBm, every device at least %.2f dB below clipping.\n"
                      "Output dynamic range: %.2f dB now, %.2f dB proposed, %+.2f dB.\n",
                      r.output, g.headroom, before.node[last].dr, after.node[last].dr, gained);
        out += b;
    }
    if (!write.empty() && !write_chain(write, r.proposed, why))
        return refuse(excerpt(write, name_most) + ": " + why);
    return put_stdout(out);
}
