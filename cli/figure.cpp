// A figure computed at a device as every command shows it.
#include "cli/figure.h"

#include "base/text.h"

double figure_at(const node_result &d, value_kind k, double peaks) {
    switch (k) {
    case v_head:
        return d.headroom;
    case v_peak:
        // Peaks use up headroom: 12 dB with peaks of 10 dB leaves 2.
        return d.headroom - peaks;
    case v_dyn:
        return d.dyn_range;
    case v_nlev:
        return d.noise;
    case v_out:
        return d.signal;
    case v_lost:
        return d.lost;
    case v_peak_level:
        // The same peaks raise the level: a signal of -20 with peaks of 10 gives -10.
        return d.signal + peaks;
    default: // a value entered, not a figure
        break;
    }
    return 0.0;
}

bool figure_known(const node_result &d, value_kind k) {
    // Each flag in rests asks for one input: a figure that rests on both needs both, and one that
    // rests on neither is always known. value_of is dereferenced unchecked, so k must be in the
    // table.
    const unsigned r = value_of(k)->rests;
    return (!(r & rests_on_signal) || d.has_signal) && (!(r & rests_on_noise) || d.has_noise);
}

std::string figure_unit(value_kind k, level_unit u) {
    return value_of(k)->level ? unit_name(u) : value_of(k)->unit;
}

column figure_column(value_kind k, level_unit u, const std::string &prefix, bool short_name) {
    const value_info *v = value_of(k);
    return column(prefix + (short_name ? v->name : v->column), figure_unit(k, u));
}

cell figure_cell(const node_result &d, value_kind k, const presentation &p) {
    if (!figure_known(d, k)) return not_known();
    // Without --peaks the two peak figures equal the plain headroom and signal.
    const double v = figure_at(d, k, p.peaks.value_or(0.0));
    // Only a level is converted to the node's unit; a difference in dB is the same in all of them.
    return value_of(k)->level ? level_text(v, node_unit(d, p.units)) : fixed_text(v);
}

void put_figure_cell(cell &c, const node_result &d, value_kind k, const presentation &p) {
    // Fills an existing cell as figure_cell would make it, reusing its string. Text left from an
    // earlier figure must be cleared when this one is not known.
    c.known = figure_known(d, k);
    if (!c.known) {
        c.text.clear();
        return;
    }
    const double v = figure_at(d, k, p.peaks.value_or(0.0));
    char b[fixed_room];
    c.text.assign(b, value_of(k)->level ? put_level(b, v, node_unit(d, p.units))
                                        : put_fixed_shown(b, v));
}

json_value figure_json(const node_result &d, value_kind k, const presentation &p) {
    // Tested before the value is worked out, so an unknown figure becomes null and not a number
    // that looks real.
    if (!figure_known(d, k)) return json_value();
    const double v = figure_at(d, k, p.peaks.value_or(0.0));
    return value_of(k)->level ? shown_level(v, node_unit(d, p.units)) : shown_db(v);
}
