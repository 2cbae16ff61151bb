// The request carried out: the chain read and changed as asked, then the
// one thing asked of it.
#include "cli/cli.h"

#include "base/outside.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "chain/vary.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/tasks.h"
#include "files/source.h"

#include <algorithm>
#include <string>

namespace {

// The devices of next after those of c, next's output fed by c's; its own
// input levels go unused. The IDs entered are joined by " + ", cut to the
// ID field's width so that the chain still reads back from any file.
bool join_chain(chain &c, const chain &next, std::string &why) {
    if (c.devices.count() + next.devices.count() > max_devices) {
        why = "joined, the chain would have " +
              std::to_string(c.devices.count() + next.devices.count()) + " devices, more than " +
              std::to_string(max_devices);
        return false;
    }
    c.devices.insert(c.devices.end(), next.devices.begin(), next.devices.end());
    std::string a = field_text(c, {v_id, 0}), b = field_text(next, {v_id, 0});
    std::string id = a.empty() ? b : b.empty() ? a : a + " + " + b;
    id.resize(std::min<std::size_t>(id.size(), id_width));
    return set_text(c, {v_id, 0}, id, why);
}

// A sweep of a gain, a clip level or an EIN moves a derived S/N with it,
// and the S/N of every step lies between those of its ends.
bool sweep_ends(const chain &c, const sweep_spec &sw, std::string &why) {
    for (double v : {sw.from, sw.to}) {
        chain t = c;
        if (!set_number(t, sw.f, v, why)) return why = field_name(sw.f) + ": " + why, false;
    }
    return true;
}

// A tolerance on the chain, over what its file gave; all.NAME on every
// device.
bool put_tolerance(chain &c, const tolerance_item &t, std::string &why) {
    if (t.f.dev > 0 && !has_device(c, t.f.dev, why)) return false;
    if (t.f.dev == 0) {
        (t.f.kind == v_signal ? c.tol_signal : c.tol_noise) = t.x;
        return true;
    }
    for (int n = 1; n <= c.devices.count(); ++n)
        if (t.f.dev < 0 || t.f.dev == n) {
            device &d = c.devices[n - 1];
            (t.f.kind == v_gain ? d.tol_gain : t.f.kind == v_clip ? d.tol_clip : d.tol_snr) = t.x;
        }
    return true;
}

// Whether every device after the first listed is still the straight wire
// it was padded with, untouched by --set.
bool wires_after(const chain &c, int listed) {
    for (int n = listed + 1; n <= c.devices.count(); ++n)
        if (!is_wire(c.devices[n - 1])) return false;
    return true;
}

} // namespace

int run(const request &r, chain &c, bool &has_chain) {
    std::string why;
    // Once FILE2 is joined the chain is no longer FILE's alone.
    const std::string src = r.joins.empty() ? source_name(r.file) : "the joined chain";
    if (r.file.empty()) {
        // The start-up chain, changed as if typed.
        if (r.sets.empty()) return run_worksheet;
        c = wire_chain(sheet_devices);
    } else if (!read_chain(r.file, c, why)) {
        return refuse(source_name(r.file) + ": " + why);
    }
    for (const std::string &j : r.joins) {
        chain next;
        if (!read_chain(j, next, why) || !join_chain(c, next, why))
            return refuse(source_name(j) + ": " + why);
    }
    // Every noise carried to the band asked for, before --set's values,
    // which are quoted as the file's.
    evaluate_in(c, r.band);
    // Names read before the chain was: each device named must be one of it
    // (set_typed asks for --set's).
    for (const condition &k : r.checks)
        if ((r.what == task::check || r.what == task::monte_carlo || r.what == task::sweep) &&
            !has_device(c, k.dev, why))
            return refuse("--check " + why);
    if (r.what == task::sweep && !has_device(c, r.sweep.f.dev, why))
        return refuse("--sweep " + why);
    if (r.what == task::solve && !has_device(c, r.goal.keep.count() - 1, why))
        return refuse("--keep " + why);
    // A chain longer than the worksheet's has no capture and no screen.
    const bool text_print = r.what == task::print && r.format == fmt_text;
    const bool capture_out = (r.what == task::write || r.what == task::solve) && !r.write.empty() &&
                             !r.write.ends_with(".json");
    if (c.devices.count() > sheet_devices &&
        (r.what == task::worksheet || text_print || capture_out))
        return refuse(src + ": " + std::to_string(c.devices.count()) +
                      " devices; the worksheet holds " + std::to_string(sheet_devices) +
                      (capture_out ? " (use --write OUT.json)"
                                   : " (use --print --format json, csv, md or html)"));
    // The worksheet and a capture hold five devices: a shorter chain is
    // padded with straight wires there, and said so where that changes its
    // figures.
    const int listed = c.devices.count();
    const bool padded = listed < sheet_devices && (r.what == task::worksheet || text_print ||
                                                   (r.what == task::write && capture_out));
    if (padded) c = sheet_chain(c);
    for (const set_item &it : r.sets)
        if (!set_typed(c, it.f, it.value, why))
            return refuse("--set " + in_quotes(field_name(it.f) + "=" + it.value) + ": " + why);
    // The command line's input noise goes lower than the worksheet's entry.
    if (c.has_noise && !within(lim_level, c.noise) &&
        (r.what == task::worksheet || text_print || capture_out))
        return refuse(src + ": input noise " + shortest(c.noise) + " dBm; the worksheet takes " +
                      limits_text(lim_level) +
                      (capture_out ? " (use --write OUT.json)"
                                   : " (use --print --format json, csv, md or html)"));
    if (r.what == task::sweep && !sweep_ends(c, r.sweep, why)) return refuse("--sweep " + why);
    for (const tolerance_item &t : r.tolerances)
        if (!put_tolerance(c, t, why)) return refuse("--tolerance " + why);
    // Their figures are each device's.
    if ((r.what == task::worst_case || r.what == task::monte_carlo) && c.devices.count() == 0)
        return refuse(src + ": no devices, so no figures to vary");
    if ((r.what == task::worst_case || r.what == task::monte_carlo) && !spreads_within(c, why))
        return refuse("--tolerance " + why);
    for (const range_item &g : r.ranges)
        if (!set_range(c, g.dev, g.lo, g.hi, why)) return refuse("--range " + why);
    if (padded && wires_after(c, listed)) {
        chain was = c;
        was.devices.resize(static_cast<std::size_t>(listed));
        if (std::string n = padding_note(was, src); !n.empty()) tell(n);
    }
    // The worksheet pads the chain itself, and keeps how many it listed.
    if (padded && r.what == task::worksheet)
        while (c.devices.count() > listed && is_wire(c.devices.back()))
            c.devices.pop_back();
    has_chain = true;
    return entry_of(r.what).run(r, c, src);
}
