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
    // all. reaches the devices that have the value; a loudspeaker has no gain.
    if (t.f.dev > 0 && !kind_takes(c.devices[t.f.dev - 1].kind, t.f.kind)) {
        why = field_name(t.f) + ": a device of kind " + kind_name(c.devices[t.f.dev - 1].kind) +
              " has no " + value_of(t.f.kind)->said;
        return false;
    }
    for (int n = 1; n <= c.devices.count(); ++n)
        if ((t.f.dev < 0 || t.f.dev == n) && kind_takes(c.devices[n - 1].kind, t.f.kind)) {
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

bool apply_set(chain &c, const set_item &it, std::string &why) {
    if (set_typed(c, it.f, it.value, why)) return true;
    why = "--set " + in_quotes(field_name(it.f) + "=" + it.value) + ": " + why;
    return false;
}

namespace {

// What follows the chain's reading: the names checked against it, the
// --set, --tolerance and --range values put on it; empty, else why not.
std::string prepared(const request &r, chain &c, const std::string &src) {
    std::string why;
    // Every noise carried to the band asked for, before --set's values,
    // which are quoted as the file's.
    evaluate_in(c, r.band);
    // Names read before the chain was: each device named must be one of it
    // (set_typed asks for --set's).
    for (const condition &k : r.checks)
        if ((r.what == task::check || r.what == task::monte_carlo || r.what == task::sweep ||
             r.what == task::worst_case) &&
            r.compare.empty() && !has_device(c, k.dev, why))
            return "--check " + why;
    if (r.what == task::sweep && !has_device(c, r.sweep.f.dev, why)) return "--sweep " + why;
    if (r.what == task::solve && !has_device(c, r.goal.keep.count() - 1, why))
        return "--keep " + why;
    // A chain longer than the worksheet's has no capture and no screen.
    const bool text_print = r.what == task::print && r.format == fmt_text && r.compare.empty();
    const bool capture_out = (r.what == task::write || r.what == task::solve) && !r.write.empty() &&
                             !r.write.ends_with(".json");
    if (c.devices.count() > sheet_devices &&
        (r.what == task::worksheet || text_print || capture_out))
        return src + ": " + std::to_string(c.devices.count()) + " devices; the worksheet holds " +
               std::to_string(sheet_devices) +
               (capture_out ? " (use --write OUT.json)"
                            : " (use --print --format json, csv, md or html)");
    // Kinds and a microphone have no place on the worksheet, which is dBm
    // throughout, and the chain's own converters set its dBFS.
    if (has_domains(c) && (r.what == task::worksheet || text_print || capture_out))
        return src +
               ": a chain of converters, transducers or a microphone; the worksheet holds "
               "plain devices in dBm" +
               (capture_out ? " (use --write OUT.json)"
                            : " (use --print --format json, csv, md or html)");
    if (has_domains(c) && r.units == u_dbfs)
        return "--units dBFS: " + src +
               " has its own converters, whose digital nodes are always in dBFS; --units names "
               "the analog unit: dBm, dBu, dBV or V";
    if (std::string no = check_domains(r.checks, r.what == task::check, c, r.units); !no.empty())
        return "--check " + no;
    // The worksheet and a capture hold five devices: a shorter chain is
    // padded with straight wires there, and said so where that changes its
    // figures.
    const int listed = c.devices.count();
    const bool padded = listed < sheet_devices && (r.what == task::worksheet || text_print ||
                                                   (r.what == task::write && capture_out));
    if (padded) c = sheet_chain(c);
    for (const set_item &it : r.sets)
        if (!apply_set(c, it, why)) return why;
    // The command line's input noise goes lower than the worksheet's entry.
    if (c.has_noise && !within(lim_level, c.noise) &&
        (r.what == task::worksheet || text_print || capture_out))
        return src + ": input noise " + shortest(c.noise) + " dBm; the worksheet takes " +
               limits_text(lim_level) +
               (capture_out ? " (use --write OUT.json)"
                            : " (use --print --format json, csv, md or html)");
    if (r.what == task::sweep && !sweep_ends(c, r.sweep, why)) return "--sweep " + why;
    for (const tolerance_item &t : r.tolerances)
        if (!put_tolerance(c, t, why)) return "--tolerance " + why;
    // Their figures are each device's.
    if ((r.what == task::worst_case || r.what == task::monte_carlo) && c.devices.count() == 0)
        return src + ": no devices, so no figures to vary";
    const bool robust = r.what == task::solve && (r.solve_worst_case || r.yield > 0);
    if ((r.what == task::worst_case || r.what == task::monte_carlo || robust) &&
        !spreads_within(c, why))
        return "--tolerance " + why;
    for (const range_item &g : r.ranges)
        if (!set_range(c, g.dev, g.lo, g.hi, why)) return "--range " + why;
    if (padded && wires_after(c, listed)) {
        chain was = c;
        was.devices.resize(static_cast<std::size_t>(listed));
        if (std::string n = padding_note(was, src); !n.empty()) tell(n);
    }
    // The worksheet pads the chain itself, and keeps how many it listed.
    if (padded && r.what == task::worksheet)
        while (c.devices.count() > listed && is_wire(c.devices.back()))
            c.devices.pop_back();
    return "";
}

} // namespace

std::string chain_source(const request &r) {
    // Once FILE2 is joined the chain is no longer FILE's alone.
    return r.joins.empty() ? source_name(r.file) : "the joined chain";
}

std::string ready_chain(const request &r, chain &c) {
    std::string why;
    if (r.file.empty()) {
        // The start-up chain, changed as if typed.
        c = wire_chain(sheet_devices);
    } else if (!read_chain(r.file, c, why)) {
        return source_name(r.file) + ": " + why;
    }
    for (const std::string &j : r.joins) {
        chain next;
        if (!read_chain(j, next, why) || !join_chain(c, next, why))
            return source_name(j) + ": " + why;
    }
    // Joined, each device must still take the domain before it.
    if (!r.joins.empty())
        if (const int n = domain_fault(c, why))
            return chain_source(r) + ": device " + std::to_string(n) + ": " + why;
    return prepared(r, c, chain_source(r));
}

int prepare(const request &r, chain &c, const std::string &src) {
    if (std::string why = prepared(r, c, src); !why.empty()) return refuse(why);
    return 0;
}

int run_on(const request &r, chain &c, const std::string &src, bool &has_chain) {
    if (int st = prepare(r, c, src)) return st;
    has_chain = true;
    return entry_of(r.what).run(r, c, src);
}

int run(const request &r, chain &c, bool &has_chain) {
    if (r.file.empty() && r.sets.empty()) return run_worksheet;
    if (r.watch) return run_watch(r);
    if (std::string why = ready_chain(r, c); !why.empty()) return refuse(why);
    has_chain = true;
    return entry_of(r.what).run(r, c, chain_source(r));
}
