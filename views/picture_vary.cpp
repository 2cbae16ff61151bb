// What varies and what a sweep does, as pictures: the bands of the signal
// and the noise at each node, and each device's figures against the swept
// value, drawn through cairo with the level diagram's painter.
#include "base/text.h"
#include "views/picture.h"
#include "views/picture_draw.h"
#include "views/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace pic;

namespace {

// The spread picture's page: the level diagram's, a little less room a
// node as a column holds two bands and no figures beside them.
constexpr double spread_w = 1000, spread_h = 660, spread_node_w = 130, spread_margins = 94;

void diamond(cairo_t *cr, double x, double y, double r) {
    cairo_move_to(cr, x, y - r);
    cairo_line_to(cr, x + r, y);
    cairo_line_to(cr, x, y + r);
    cairo_line_to(cr, x - r, y);
    cairo_close_path(cr);
}

// A band from lo to hi, at least a few pixels tall so that a band of no
// width still shows; the signal's outlined solid, the noise's dashed, so
// that they differ by more than their hue.
void spread_band(painter &p, double x0, double x1, double y_lo, double y_hi, rgb c, bool dashed) {
    double t = std::fmin(y_lo, y_hi), b = std::fmax(y_lo, y_hi);
    if (b - t < 3) t = (t + b) / 2 - 1.5, b = t + 3;
    p.rect(x0, t, x1, b, c, 0.28);
    cairo_rectangle(p.cr, x0 + 0.75, t + 0.75, x1 - x0 - 1.5, b - t - 1.5);
    if (dashed) {
        const double dash[] = {5, 3};
        cairo_set_dash(p.cr, dash, 2, 0);
    }
    colour(p.cr, c);
    cairo_set_line_width(p.cr, 1.5);
    cairo_stroke(p.cr);
    cairo_set_dash(p.cr, nullptr, 0, 0);
}

std::string spread_title(const spread_drawing &d) {
    return d.heading.empty() ? "What varies" : d.heading;
}

void draw_spread(painter &p, const spread_drawing &d) {
    cairo_t *cr = p.cr;
    const picture_layout g = spread_layout_of(d);
    p.rect(0, 0, g.width, g.height, white);
    // A long list of what varies shrinks to the page's width, as the title.
    p.heading(spread_title(d), g.left, g.right - g.left);
    p.subtitle(d.what + ", dBm", g.left, g.right - g.left);
    dbm_grid(p, g);
    const double colw = (g.right - g.left) / g.nodes, bw = colw * 0.26, cw = colw * 0.72;
    for (int n = 1; n < g.nodes; ++n)
        p.line(g.left + n * colw, g.top, g.left + n * colw, g.bottom, faint, 1);

    cairo_save(cr);
    cairo_rectangle(cr, g.left, g.top, g.right - g.left, g.bottom - g.top);
    cairo_clip(cr);
    // The signal's band left of the column's middle, the noise's right:
    // apart even where the two overlap.
    auto sig_x = [&](int n) { return g.x(n) - bw / 2 - 3; };
    auto noi_x = [&](int n) { return g.x(n) + bw / 2 + 3; };
    for (int n = 0; n < g.nodes; ++n) {
        const spread_column &c = d.nodes[static_cast<std::size_t>(n)];
        if (c.has_clip)
            p.rect(g.x(n) - cw / 2, g.y(c.clip) - 2.5, g.x(n) + cw / 2, g.y(c.clip) + 2.5, clip_c);
        spread_band(p, sig_x(n) - bw / 2, sig_x(n) + bw / 2, g.y(c.sig_lo), g.y(c.sig_hi), signal_c,
                    false);
        spread_band(p, noi_x(n) - bw / 2, noi_x(n) + bw / 2, g.y(c.noi_lo), g.y(c.noi_hi), noise_c,
                    true);
    }
    // The middles joined node to node, thin, as the level diagram's lines.
    for (int n = 0; n < g.nodes; ++n)
        (n ? cairo_line_to : cairo_move_to)(cr, sig_x(n),
                                            g.y(d.nodes[static_cast<std::size_t>(n)].sig_mid));
    colour(cr, signal_c, 0.6);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    for (int n = 0; n < g.nodes; ++n)
        (n ? cairo_line_to : cairo_move_to)(cr, noi_x(n),
                                            g.y(d.nodes[static_cast<std::size_t>(n)].noi_mid));
    const double dash[] = {6, 4};
    cairo_set_dash(cr, dash, 2, 0);
    colour(cr, noise_c, 0.6);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    for (int n = 0; n < g.nodes; ++n) {
        const spread_column &c = d.nodes[static_cast<std::size_t>(n)];
        p.line(sig_x(n) - bw / 2, g.y(c.sig_mid), sig_x(n) + bw / 2, g.y(c.sig_mid), signal_c, 2.5);
        cairo_arc(cr, sig_x(n), g.y(c.sig_mid), 4, 0, 2 * M_PI);
        colour(cr, signal_c);
        cairo_fill(cr);
        p.line(noi_x(n) - bw / 2, g.y(c.noi_mid), noi_x(n) + bw / 2, g.y(c.noi_mid), noise_c, 2.5);
        diamond(cr, noi_x(n), g.y(c.noi_mid), 4.5);
        colour(cr, noise_c);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // Each band's ends over it, the clip level by its bar.
    for (int n = 0; n < g.nodes; ++n) {
        const spread_column &c = d.nodes[static_cast<std::size_t>(n)];
        const double top = std::fmin(g.y(c.sig_hi), g.y(c.sig_lo));
        if (c.has_clip && std::fabs(g.y(c.clip) - top) > 16)
            p.text("clip " + fixed_text(c.clip), g.x(n) + cw / 2, g.y(c.clip) - 6, 11, clip_c, 1,
                   false, true);
        p.text(fixed_text(c.sig_hi), sig_x(n), top - 5, 11, signal_c, 0.5, true, true);
        p.text(fixed_text(c.noi_lo), noi_x(n), std::fmax(g.y(c.noi_lo), g.y(c.noi_hi)) + 14, 11,
               noise_c, 0.5, false, true);
    }
    frame(p, g.left, g.top, g.right, g.bottom);

    // Under each column its name and its bands' spans.
    for (int n = 0; n < g.nodes; ++n) {
        const spread_column &c = d.nodes[static_cast<std::size_t>(n)];
        const double x = g.x(n);
        p.text(c.name.empty() ? c.label : c.name, x, g.bottom + 20, 13, ink, 0.5, true);
        p.text("signal " + fixed_text(c.sig_lo) + " to " + fixed_text(c.sig_hi), x, g.bottom + 37,
               11, signal_c, 0.5);
        p.text("noise " + fixed_text(c.noi_lo) + " to " + fixed_text(c.noi_hi), x, g.bottom + 52,
               11, noise_c, 0.5);
    }

    // The key.
    double x = g.left, y = g.height - 22;
    auto entry = [&](const std::string &what, auto shape) {
        shape(x + 9, y - 4);
        p.text(what, x + 24, y, 12, ink);
        x += 24 + p.advance(what, 12, false) + 22;
    };
    entry("signal, its band", [&](double cx, double cy) {
        spread_band(p, cx - 8, cx + 8, cy - 7, cy + 7, signal_c, false);
    });
    entry("noise, its band", [&](double cx, double cy) {
        spread_band(p, cx - 8, cx + 8, cy - 7, cy + 7, noise_c, true);
    });
    entry(d.middle + " (signal)", [&](double cx, double cy) {
        p.line(cx - 9, cy, cx + 9, cy, signal_c, 2.5);
        cairo_arc(cr, cx, cy, 4, 0, 2 * M_PI);
        colour(cr, signal_c);
        cairo_fill(cr);
    });
    entry(d.middle + " (noise)", [&](double cx, double cy) {
        p.line(cx - 9, cy, cx + 9, cy, noise_c, 2.5);
        diamond(cr, cx, cy, 4.5);
        colour(cr, noise_c);
        cairo_fill(cr);
    });
    entry("clip level",
          [&](double cx, double cy) { p.rect(cx - 10, cy - 2.5, cx + 10, cy + 2.5, clip_c); });
}

// The sweep's page: three panels one above the other.
constexpr double sweep_w = 1000, sweep_panel_h = 150, sweep_gap = 62, sweep_top = 100,
                 sweep_key_row = 18;

// Okabe and Ito's colours, told apart in every common colour blindness;
// with a dash pattern and a marker of their own, no line rests on its hue.
constexpr rgb device_c[] = {{0.00, 0.45, 0.70}, {0.90, 0.62, 0.00}, {0.00, 0.62, 0.45},
                            {0.84, 0.37, 0.00}, {0.80, 0.47, 0.65}, {0.34, 0.71, 0.91},
                            {0.00, 0.00, 0.00}};
constexpr int device_colours = sizeof device_c / sizeof device_c[0];
constexpr double dash_a[] = {1}, dash_b[] = {9, 4}, dash_c[] = {2, 3}, dash_d[] = {10, 3, 2, 3},
                 dash_e[] = {5, 5};
struct dash_pattern {
    const double *d;
    int n;
};
constexpr dash_pattern dashes[] = {{dash_a, 0}, {dash_b, 2}, {dash_c, 2}, {dash_d, 4}, {dash_e, 2}};
constexpr int dash_count = sizeof dashes / sizeof dashes[0];
constexpr int marker_count = 6;

void marker(cairo_t *cr, int kind, double x, double y, rgb c) {
    const double r = 3.5;
    switch (kind % marker_count) {
    case 0:
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        break;
    case 1:
        cairo_rectangle(cr, x - r, y - r, 2 * r, 2 * r);
        break;
    case 2:
        cairo_move_to(cr, x, y - r - 1);
        cairo_line_to(cr, x + r + 0.5, y + r);
        cairo_line_to(cr, x - r - 0.5, y + r);
        cairo_close_path(cr);
        break;
    case 3:
        diamond(cr, x, y, r + 1);
        break;
    default: {
        // A cross or a plus: strokes, not a filled shape.
        const double k = kind % marker_count == 4 ? r : 0;
        const double q = kind % marker_count == 4 ? r : r + 1;
        cairo_move_to(cr, x - q, y - k);
        cairo_line_to(cr, x + q, y + k);
        cairo_move_to(cr, x - k, y + q);
        cairo_line_to(cr, x + k, y - q);
        colour(cr, c);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        return;
    }
    }
    colour(cr, c);
    cairo_fill(cr);
}

// A step of 1, 2 or 5 times a power of ten that cuts span in some n parts.
double nice_step(double span, double parts) {
    const double raw = span / parts, mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double k : {1.0, 2.0, 5.0})
        if (k * mag >= raw) return k * mag;
    return 10 * mag;
}

int decimals_of(double step) {
    return step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
}

int key_rows(painter &p, const sweep_drawing &d, double room) {
    double x = 0;
    int rows = 1;
    for (const std::string &name : d.names) {
        const double w = 44 + p.advance(name, 12, false) + 20;
        if (x > 0 && x + w > room) x = 0, ++rows;
        x += w;
    }
    return rows;
}

void draw_sweep(painter &p, const sweep_drawing &d) {
    cairo_t *cr = p.cr;
    const sweep_layout g = sweep_layout_of(d);
    p.rect(0, 0, g.width, g.height, white);
    const double room = g.right - g.left;
    p.heading(d.heading.empty() ? "Sweep" : d.heading, g.left, room);
    p.text("Each device's headroom, dynamic range and S/N lost against " + d.x_name, g.left, 58, 12,
           muted);
    const double xstep = nice_step(g.x_hi - g.x_lo, 8);
    const int n_dev = static_cast<int>(d.names.size());
    for (std::size_t k = 0; k < d.panels.size() && k < g.panels.size(); ++k) {
        const sweep_panel &sp = d.panels[k];
        const sweep_layout::panel &q = g.panels[k];
        p.text(sp.title, g.left, q.top - 10, 13, ink, 0, true);
        p.rect(g.left, q.top, g.right, q.bottom, plot_bg);
        const double ystep = nice_step(q.hi - q.lo, 5);
        for (double v = std::ceil(q.lo / ystep) * ystep; v <= q.hi + 1e-9; v += ystep) {
            p.line(g.left, q.y(v), g.right, q.y(v), grid, 1);
            p.text(fixed_text(std::fabs(v) < 1e-12 ? 0.0 : v, decimals_of(ystep)), g.left - 8,
                   q.y(v) + 4, 11, muted, 1);
        }
        for (double v = std::ceil(g.x_lo / xstep) * xstep; v <= g.x_hi + 1e-9; v += xstep) {
            p.line(g.x(v), q.top, g.x(v), q.bottom, faint, 1);
            p.text(fixed_text(std::fabs(v) < 1e-12 ? 0.0 : v, decimals_of(xstep)), g.x(v),
                   q.bottom + 15, 11, muted, 0.5);
        }
        cairo_save(cr);
        cairo_rectangle(cr, g.left, q.top, g.right - g.left, q.bottom - q.top);
        cairo_clip(cr);
        // The thresholds first, under the devices' lines.
        for (const auto &[name, v] : sp.lines) {
            const double dash[] = {7, 4};
            cairo_set_dash(cr, dash, 2, 0);
            p.line(g.left, q.y(v), g.right, q.y(v), clip_c, 1.5);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        // The last device first, so that the first one's line stays on top.
        const std::size_t every = std::max<std::size_t>(1, d.x.size() / 30);
        for (int dev = static_cast<int>(sp.y.size()) - 1; dev >= 0; --dev) {
            const std::vector<double> &ys = sp.y[static_cast<std::size_t>(dev)];
            const rgb c = device_c[dev % device_colours];
            const dash_pattern &dp = dashes[dev % dash_count];
            bool open = false;
            for (std::size_t i = 0; i < ys.size() && i < d.x.size(); ++i) {
                if (!std::isfinite(ys[i])) {
                    open = false;
                    continue;
                }
                (open ? cairo_line_to : cairo_move_to)(cr, g.x(d.x[i]), q.y(ys[i]));
                open = true;
            }
            cairo_set_dash(cr, dp.d, dp.n, 0);
            colour(cr, c);
            cairo_set_line_width(cr, 2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            for (std::size_t i = 0; i < ys.size() && i < d.x.size(); i += every)
                if (std::isfinite(ys[i])) marker(cr, dev, g.x(d.x[i]), q.y(ys[i]), c);
        }
        cairo_restore(cr);
        // Each threshold's name by its line, where it crosses no device's
        // line or marker and no other name: at the right end first, above
        // the line, then below, then further left.
        std::vector<box> segments, taken;
        for (const std::vector<double> &ys : sp.y)
            for (std::size_t i = 0; i < ys.size() && i < d.x.size(); ++i) {
                if (!std::isfinite(ys[i])) continue;
                const double x = g.x(d.x[i]), y = q.y(ys[i]);
                if (i % every == 0) taken.push_back({x - 6, y - 6, x + 6, y + 6});
                if (i + 1 < ys.size() && i + 1 < d.x.size() && std::isfinite(ys[i + 1]))
                    segments.push_back({x, y, g.x(d.x[i + 1]), q.y(ys[i + 1])});
            }
        for (const auto &[name, v] : sp.lines) {
            const double w = p.advance(name, 11, true), y = q.y(v);
            auto clear = [&](const box &b) {
                if (b.x0 < g.left || b.x1 > g.right || b.y0 < q.top || b.y1 > q.bottom)
                    return false;
                for (const box &l : segments)
                    if (crosses(b, l.x0, l.y0, l.x1, l.y1)) return false;
                for (const box &t : taken)
                    if (b.meets(t)) return false;
                return true;
            };
            double bx = g.right - 6 - w, by = y - 5;
            bool found = false;
            for (double x0 = g.right - 6 - w; !found && x0 >= g.left + 6; x0 -= 24)
                for (double base : {y - 5, y + 13})
                    if (!found && clear({x0 - 2, base - 9.6, x0 + w + 2, base + 3.6}))
                        bx = x0, by = base, found = true;
            taken.push_back({bx - 2, by - 9.6, bx + w + 2, by + 3.6});
            p.text(name, bx, by, 11, clip_c, 0, true, true);
        }
        frame(p, g.left, q.top, g.right, q.bottom);
    }
    if (!g.panels.empty())
        p.text(d.x_name, (g.left + g.right) / 2, g.panels.back().bottom + 33, 12, ink, 0.5, true);

    // The key: each device's line, its dash and its marker.
    double x = g.left, y = g.height - 14 - sweep_key_row * (key_rows(p, d, room) - 1);
    for (int dev = 0; dev < n_dev; ++dev) {
        const std::string &name = d.names[static_cast<std::size_t>(dev)];
        const double w = 44 + p.advance(name, 12, false) + 20;
        if (x > g.left && x + w > g.right) x = g.left, y += sweep_key_row;
        const rgb c = device_c[dev % device_colours];
        const dash_pattern &dp = dashes[dev % dash_count];
        cairo_set_dash(cr, dp.d, dp.n, 0);
        p.line(x, y - 4, x + 36, y - 4, c, 2);
        cairo_set_dash(cr, nullptr, 0, 0);
        marker(cr, dev, x + 18, y - 4, c);
        p.text(name, x + 44, y, 12, ink);
        x += w;
    }
}

} // namespace

picture_layout spread_layout_of(const spread_drawing &d) {
    picture_layout g{};
    g.nodes = static_cast<int>(d.nodes.size());
    g.width = std::fmax(spread_w, spread_margins + spread_node_w * g.nodes);
    g.height = spread_h;
    g.left = 70;
    g.right = g.width - 24;
    g.top = 84;
    g.bottom = spread_h - 110;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const spread_column &c : d.nodes) {
        lo = std::min({lo, c.sig_lo, c.noi_lo});
        hi = std::max({hi, c.sig_hi, c.noi_hi});
        if (c.has_clip) lo = std::min(lo, c.clip), hi = std::max(hi, c.clip);
    }
    // Room above the top value for its figure, below the lowest for its.
    fit_db(g, lo, hi);
    return g;
}

std::string spread_bytes(const spread_drawing &d, picture_format f) {
    const picture_layout g = spread_layout_of(d);
    return render_picture(f, g.width, g.height, spread_title(d),
                          [&](painter &p) { draw_spread(p, d); });
}

sweep_layout sweep_layout_of(const sweep_drawing &d) {
    sweep_layout g{};
    g.width = sweep_w;
    g.left = 70;
    g.right = sweep_w - 24;
    g.x_lo = HUGE_VAL, g.x_hi = -HUGE_VAL;
    for (double v : d.x)
        g.x_lo = std::min(g.x_lo, v), g.x_hi = std::max(g.x_hi, v);
    if (!(g.x_lo < g.x_hi)) {
        const double c = std::isfinite(g.x_lo) ? g.x_lo : 0.0;
        g.x_lo = c - 1, g.x_hi = c + 1;
    }
    double top = sweep_top;
    for (const sweep_panel &sp : d.panels) {
        sweep_layout::panel q{};
        q.top = top, q.bottom = top + sweep_panel_h;
        // The figures and the thresholds, a little beyond.
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const auto &s : sp.y)
            for (double v : s)
                if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        for (const auto &[name, v] : sp.lines)
            lo = std::min(lo, v), hi = std::max(hi, v);
        if (!(lo <= hi)) lo = hi = 0.0;
        const double pad = std::max(0.5, (hi - lo) * 0.08);
        q.lo = lo - pad, q.hi = hi + pad;
        g.panels.push_back(q);
        top = q.bottom + sweep_gap;
    }
    // Below the last panel its scale and the swept value's name, then the
    // key, a row for every so many devices.
    const double rows = std::ceil(static_cast<double>(d.names.size()) / 6.0);
    g.height = top - sweep_gap + 50 + sweep_key_row * std::fmax(1, rows) + 10;
    return g;
}

std::string sweep_bytes(const sweep_drawing &d, picture_format f) {
    const sweep_layout g = sweep_layout_of(d);
    return render_picture(f, g.width, g.height, d.heading.empty() ? "Sweep" : d.heading,
                          [&](painter &p) { draw_sweep(p, d); });
}
