// The request carried out: the chain read and changed as asked, then the
// one thing asked of it.
#include "cli/cli.h"

#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/outfile.h"
#include "chain/outside.h"
#include "chain/sheet.h"
#include "chain/source.h"
#include "cli/commands.h"
#include "cli/output.h"

#include <string>

int run(const request &r, chain &c, bool &has_chain) {
    std::string why;
    const std::string src = source_name(r.file);
    if (r.file.empty()) {
        // The start-up chain, changed as if typed.
        if (r.sets.empty()) return run_worksheet;
        c = wire_chain(devices);
    } else if (!read_chain(r.file, c, why)) {
        return refuse(src + ": " + why);
    }
    // Names read before the chain was: each device named must be one of it
    // (set_typed asks for --set's).
    for (const condition &k : r.checks)
        if (r.what == task::check && !has_device(c, k.dev, why)) return refuse("--check " + why);
    if (r.what == task::sweep && !has_device(c, r.sweep.f.dev, why))
        return refuse("--sweep " + why);
    if (r.what == task::solve && !has_device(c, r.goal.keep.count() - 1, why))
        return refuse("--keep " + why);
    // A chain longer than the worksheet's has no capture and no screen.
    const bool text_print = r.what == task::print && r.format == fmt_text;
    const bool capture_out = (r.what == task::write || r.what == task::solve) && !r.write.empty() &&
                             !r.write.ends_with(".json");
    if (c.devices.count() > devices && (r.what == task::worksheet || text_print || capture_out))
        return refuse(src + ": " + std::to_string(c.devices.count()) +
                      " devices; the worksheet holds " + std::to_string(devices) +
                      (capture_out ? " (use --write OUT.json)"
                                   : " (use --print --format json, csv, md or html)"));
    for (const set_item &it : r.sets)
        if (!set_typed(c, it.f, it.value, why))
            return refuse("--set " + in_quotes(field_name(it.f) + "=" + it.value) + ": " + why);
    for (const range_item &g : r.ranges)
        if (!set_range(c, g.dev, g.lo, g.hi, why)) return refuse("--range " + why);
    has_chain = true;
    switch (r.what) {
    case task::worksheet:
        return run_worksheet;
    case task::diagram:
        return diagram_command(r.diagram.c_str(), c, r.peaks);
    case task::check:
        return run_check(r.checks, compute(c), src, r.peaks.value_or(0.0));
    case task::sweep:
        return run_sweep(r.sweep, c, r.format_given ? r.format : fmt_csv, r.units);
    case task::solve:
        return run_solve(r.goal, r.write, c, r.format, src, r.peaks.has_value());
    case task::limits:
        return put_stdout(analysis_report(compute(c), r.format, r.units, r.peaks));
    case task::write:
        if (!write_chain(r.write, c, why)) return refuse(excerpt(r.write, name_most) + ": " + why);
        return 0;
    case task::print:
        break;
    }
    return print_chain(c, r.format, r.units, r.peaks);
}
