// The level diagram through cairo. One routine, draw(), paints every
// surface; the SVG gets the texts it drew as <text> besides, since cairo
// draws glyphs as outlines.
#include "views/picture.h"
#include "base/text.h"
#include "views/picture_draw.h"
#include "views/picture_scale.h"

#include "views/words.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <vector>

namespace {

// A row of up to six columns, the input and five devices as the worksheet
// has them; a longer chain takes more rows, one under another, so that its
// text keeps its size however long the chain.
constexpr int row_nodes = 6;
// The file's page: 723 pixels wide, declared 482 points (170 mm, a printed
// page's text width), so that its 12 pixel text is 8 pt and its smallest,
// 11 pixels, 7.3 pt; SVG and PDF declare the same size.
constexpr double page_w = 723, page_top = 84, page_plot = 416, many_plot = 300;
// Inside a report's page, the picture a little wider, as the page prints it
// across a wider text (7 pt and more at 186 mm), and without the title and
// the notes, which the page says in its own words.
constexpr double inline_w = 802, inline_top = 34, inline_plot = 272;
// Under a row's plot: its labels and figures, and the next row's caption.
constexpr double under_row = 80, row_gap = 30;

using namespace pic;

// The notes under the file's picture, each wrapped at the plot's width in
// their 12 pixel type.
std::vector<std::string> note_lines(const results &m, const std::optional<double> &peaks,
                                    double width) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t *cr = cairo_create(s);
    painter p{cr, nullptr};
    std::vector<std::string> out;
    for (const std::string &note : {limit_note(m, peaks), noise_note(m)}) {
        std::string line;
        std::size_t i = 0;
        while (i < note.size()) {
            std::size_t e = note.find(' ', i);
            if (e == std::string::npos) e = note.size();
            std::string word = note.substr(i, e - i);
            std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && p.advance(longer, 12, false) > width) {
                out.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            i = e + 1;
        }
        if (!line.empty()) out.push_back(line);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

enum class band_state { good, tight, clipped };
band_state state_of(const results &m, int n) {
    if (m.node[n].clipped) return band_state::clipped;
    return m.node[n].headroom < 10.0 ? band_state::tight : band_state::good;
}
rgb fill_of(band_state s) {
    return s == band_state::clipped ? clipped_c : s == band_state::tight ? tight_c : good_c;
}
rgb words_of(band_state s) {
    return s == band_state::clipped ? clipped_text
           : s == band_state::tight ? tight_text
                                    : good_text;
}

// A band in its state's pattern: plain, outlined under 10 dB, hatched
// when clipped.
void band(painter &p, double x0, double y0, double x1, double y1, band_state st) {
    cairo_t *cr = p.cr;
    p.rect(x0, y0, x1, y1, fill_of(st), st == band_state::good ? 0.55 : 0.45);
    double l = std::fmin(x0, x1), r = std::fmax(x0, x1), t = std::fmin(y0, y1),
           b = std::fmax(y0, y1);
    if (st == band_state::tight) {
        cairo_rectangle(cr, l + 1, t + 1, r - l - 2, std::fmax(0, b - t - 2));
        colour(cr, tight_text);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    } else if (st == band_state::clipped) {
        // Each hatch line cut to the band by hand: a clip path would
        // put a url() reference into the SVG, which a page must not hold.
        for (double k = l - (b - t); k < r; k += 7) {
            double ax = k, ay = b, bx = k + (b - t), by = t;
            if (ax < l) ay -= l - ax, ax = l;
            if (bx > r) by += bx - r, bx = r;
            if (bx <= ax) continue;
            cairo_move_to(cr, ax, ay);
            cairo_line_to(cr, bx, by);
        }
        colour(cr, clipped_text);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
}

// Noise over the signal: the rows between them cross-hatched in their own
// colour, which no headroom state shares.
bool drowned(const node_result &d) {
    return d.has_signal && d.has_noise && d.noise > d.signal;
}
void drowned_band(painter &p, double x0, double y0, double x1, double y1) {
    cairo_t *cr = p.cr;
    p.rect(x0, y0, x1, y1, drowned_c, 0.18);
    double l = std::fmin(x0, x1), r = std::fmax(x0, x1), t = std::fmin(y0, y1),
           b = std::fmax(y0, y1);
    for (double k = l - (b - t); k < r + (b - t); k += 6) {
        // Both diagonals, each cut to the band by hand as the hatch is.
        for (int dir : {1, -1}) {
            double ax = k, ay = dir > 0 ? b : t, bx = k + (b - t), by = dir > 0 ? t : b;
            if (ax < l) ay += dir * -(l - ax), ax = l;
            if (bx > r) by -= dir * -(bx - r), bx = r;
            if (bx <= ax) continue;
            cairo_move_to(cr, ax, ay);
            cairo_line_to(cr, bx, by);
        }
    }
    colour(cr, drowned_c);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_rectangle(cr, l + 0.5, t + 0.5, r - l - 1, std::fmax(0, b - t - 1));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

double label_step(const picture_layout &g) {
    return pic::label_step((g.bottom - g.top) / (g.db_top - g.db_bottom));
}

// A node's peak level: a short tick across its bar, on a white edge so
// that it shows over a clip bar at the same level.
void peak_tick(painter &p, double cx, double y, double half, rgb c) {
    p.line(cx - half - 1, y, cx + half + 1, y, white, 5.0);
    p.line(cx - half, y - 6, cx - half, y + 6, white, 4.0);
    p.line(cx + half, y - 6, cx + half, y + 6, white, 4.0);
    p.line(cx - half, y, cx + half, y, c, 2.0);
    p.line(cx - half, y - 5, cx - half, y + 5, c, 2.0);
    p.line(cx + half, y - 5, cx + half, y + 5, c, 2.0);
}

// A measured level: a square on a white edge, open within the tolerance
// and filled outside it, so that the two differ without colour.
void measured_square(painter &p, double cx, double cy, bool within) {
    const double h = 5.5;
    p.rect(cx - h - 2, cy - h - 2, cx + h + 2, cy + h + 2, white);
    p.rect(cx - h, cy - h, cx + h, cy + h, within ? white : clipped_text);
    cairo_rectangle(p.cr, cx - h, cy - h, 2 * h, 2 * h);
    colour(p.cr, within ? ink : clipped_text);
    cairo_set_line_width(p.cr, 2.0);
    cairo_stroke(p.cr);
}

// From x, wrapping at right to the next line down; the baseline of its
// last line.
double draw_legend(painter &p, double x, double y, double right, bool peaks, bool peaks_over,
                   bool drowned, bool measured = false) {
    cairo_t *cr = p.cr;
    const double start = x;
    auto fit = [&](const char *what) {
        if (x > start && x + 19 + p.advance(what, 12, false) > right) x = start, y += 18;
    };
    auto swatch = [&](rgb c, double alpha, const char *what) {
        fit(what);
        p.rect(x, y - 10, x + 14, y + 2, c, alpha);
        p.text(what, x + 19, y, 12, ink);
        cairo_text_extents_t e;
        cairo_text_extents(cr, what, &e);
        x += 19 + e.x_advance + 18;
    };
    auto mark = [&](const char *what, auto shape) {
        fit(what);
        shape(x + 7, y - 4);
        p.text(what, x + 19, y, 12, ink);
        cairo_text_extents_t e;
        cairo_text_extents(cr, what, &e);
        x += 19 + e.x_advance + 18;
    };
    mark("signal", [&](double cx, double cy) {
        p.line(cx - 9, cy, cx + 9, cy, signal_c, 2.5);
        cairo_arc(cr, cx, cy, 3.5, 0, 2 * M_PI);
        colour(cr, signal_c);
        cairo_fill(cr);
    });
    if (peaks) mark("peaks", [&](double cx, double cy) { peak_tick(p, cx, cy, 8, signal_c); });
    if (peaks_over)
        mark("peaks over clip", [&](double cx, double cy) { peak_tick(p, cx, cy, 8, clipped_c); });
    if (measured) {
        mark("measured, within", [&](double cx, double cy) { measured_square(p, cx, cy, true); });
        mark("measured, outside", [&](double cx, double cy) { measured_square(p, cx, cy, false); });
    }
    mark("noise", [&](double cx, double cy) {
        const double dash[] = {5, 3};
        cairo_set_dash(cr, dash, 2, 0);
        p.line(cx - 9, cy, cx + 9, cy, noise_c, 2);
        cairo_set_dash(cr, nullptr, 0, 0);
    });
    mark("clip level",
         [&](double cx, double cy) { p.rect(cx - 9, cy - 2, cx + 9, cy + 2, clip_c); });
    auto pattern = [&](band_state st, const char *what) {
        fit(what);
        band(p, x, y - 10, x + 14, y + 2, st);
        p.text(what, x + 19, y, 12, ink);
        x += 19 + p.advance(what, 12, false) + 18;
    };
    pattern(band_state::good, "headroom");
    pattern(band_state::tight, "under 10 dB");
    pattern(band_state::clipped, "clipped");
    swatch(dr_c, 0.35, "dynamic range");
    if (drowned) {
        fit("noise over signal");
        drowned_band(p, x, y - 10, x + 14, y + 2);
        p.text("noise over signal", x + 19, y, 12, ink);
        x += 19 + p.advance("noise over signal", 12, false) + 18;
    }
    mark("limit", [&](double cx, double cy) {
        cairo_move_to(cr, cx - 6, cy - 5);
        cairo_line_to(cr, cx + 6, cy - 5);
        cairo_line_to(cr, cx, cy + 5);
        cairo_close_path(cr);
        colour(cr, ink);
        cairo_fill(cr);
    });
    mark("noise-dominant", [&](double cx, double cy) {
        cairo_move_to(cr, cx, cy - 6);
        cairo_line_to(cr, cx + 6, cy);
        cairo_line_to(cr, cx, cy + 6);
        cairo_line_to(cr, cx - 6, cy);
        cairo_close_path(cr);
        colour(cr, noise_c);
        cairo_fill(cr);
    });
    return y;
}

// The lines the legend takes from y, found by drawing it where it is thrown
// away.
int legend_lines(painter &p, double x, double y, double right, bool peaks, bool peaks_over,
                 bool drowned, bool measured = false) {
    painter dry{p.cr, nullptr};
    cairo_push_group(p.cr);
    double last = draw_legend(dry, x, y, right, peaks, peaks_over, drowned, measured);
    cairo_pattern_destroy(cairo_pop_group(p.cr));
    return 1 + static_cast<int>(std::lround((last - y) / 18));
}

// What the legend names beyond the marks every chain has.
struct legend_flags {
    bool drowned = false, peaks_over = false;
};
legend_flags flags_of(const results &m, const std::optional<double> &peaks) {
    legend_flags f;
    for (int n = 0; m.calculated && n <= m.device_count(); ++n) {
        f.drowned = f.drowned || drowned(m.node[n]);
        f.peaks_over = f.peaks_over ||
                       (n > 0 && peaks && m.node[n].has_signal && peaks_clip(m.node[n], *peaks));
    }
    return f;
}

// The legend's lines between left and right, measured on a scratch surface.
int legend_lines_for(const results &m, const std::optional<double> &peaks, double left,
                     double right, bool measured = false) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t *cr = cairo_create(s);
    painter p{cr, nullptr};
    const legend_flags f = flags_of(m, peaks);
    int lines =
        legend_lines(p, left, 0, right, peaks.has_value(), f.peaks_over, f.drowned, measured);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return lines;
}

// Puts values where they cross no line and no other value.
struct placer {
    painter &p;
    const picture_layout &g;
    std::vector<box> lines; // segments, as their two ends
    std::vector<box> taken;

    box text_box(const std::string &s, double x0, double y, double size, bool bold) {
        return {x0 - 2, y - 0.78 * size - 1, x0 + p.advance(s, size, bold) + 2,
                y + 0.24 * size + 1};
    }
    bool clear(const box &b) {
        if (b.x0 < g.left || b.x1 > g.right || b.y0 < g.top || b.y1 > g.bottom) return false;
        for (const box &l : lines)
            if (crosses(b, l.x0, l.y0, l.x1, l.y1)) return false;
        for (const box &t : taken)
            if (b.meets(t)) return false;
        return true;
    }
    // The text near (x, y), on the side `side` gives (-1 above, 1 below)
    // first; further away, with a leader line back to its mark, where the
    // near places are taken.
    void place(const std::string &s, double x, double y, double size, rgb c, bool bold, int side) {
        const double w = p.advance(s, size, bold);
        for (int sd : {side, -side}) {
            // The baseline `gap` from the mark on side sd.
            auto baseline = [&](double gap) { return sd < 0 ? y - gap : y + gap + 0.78 * size; };
            for (double x0 : {x + 8, x - w / 2, x - w - 8}) {
                box b = text_box(s, x0, baseline(8), size, bold);
                if (clear(b)) return put(s, x0, baseline(8), size, c, bold, b);
            }
            for (double far = 14; far < 200; far += 6)
                for (double x0 : {x - w / 2, x + 10, x - w - 10}) {
                    box b = text_box(s, x0, baseline(far), size, bold);
                    if (!clear(b)) continue;
                    double ly = sd > 0 ? b.y0 : b.y1;
                    double lx = std::clamp(x, b.x0, b.x1);
                    p.line(x, y + sd * 5, lx, ly, muted, 0.8);
                    lines.push_back({x, y + sd * 5, lx, ly});
                    return put(s, x0, baseline(far), size, c, bold, b);
                }
        }
        const double by = side < 0 ? y - 8 : y + 8 + 0.78 * size;
        put(s, x + 8, by, size, c, bold, text_box(s, x + 8, by, size, bold));
    }
    void put(const std::string &s, double x0, double y, double size, rgb c, bool bold, box b) {
        p.text(s, x0, y, size, c, 0, bold, true);
        taken.push_back(b);
    }
    // The baseline of a centred tag at or above `y` that crosses nothing.
    double free_row(const std::string &s, double x, double y, double size) {
        double w = p.advance(s, size, true);
        for (double by = y - 12; by > g.top + size; by -= 4) {
            box b{x - w / 2 - 2, by - 0.78 * size - 1, x + w / 2 + 2, by + 13};
            if (clear(b)) {
                taken.push_back(b);
                return by;
            }
        }
        return y - 12;
    }
};

// One row of the plot: the nodes from g.first to g.last, their bands, lines,
// values and tags, and the labels under them.
// The light ground of a span of another domain than the analog.
constexpr rgb digital_bg{0.92, 0.95, 1.0}, acoustic_bg{0.93, 0.98, 0.93};
constexpr rgb digital_c{0.10, 0.33, 0.70}, acoustic_c{0.12, 0.45, 0.18};
constexpr rgb meter_signal_c{0.15, 0.55, 0.20}, meter_over_c{0.80, 0.15, 0.10};
constexpr rgb c_of(signal_domain d) {
    return d == signal_domain::digital ? digital_c : acoustic_c;
}

// The spans of the digital and acoustic domains in row g: a ground of
// their own, and their own scale at the boundary where the chain enters
// them, lined up with the level there.
void domain_grounds(painter &p, const picture_layout &g, const domain_plot &dp) {
    const double colw = (g.right - g.left) / g.nodes;
    for (const domain_span &sp : dp.spans) {
        const int a = std::max(sp.first, g.first), b = std::min(sp.last, g.last);
        if (sp.domain == signal_domain::analog || a > b) continue;
        p.rect(g.left + (a - g.first) * colw, g.top, g.left + (b - g.first + 1) * colw, g.bottom,
               sp.domain == signal_domain::digital ? digital_bg : acoustic_bg);
    }
}

void domain_scales(painter &p, const picture_layout &g, const domain_plot &dp,
                   const diagram_look &look, double step) {
    const double colw = (g.right - g.left) / g.nodes;
    for (const domain_span &sp : dp.spans) {
        const int a = std::max(sp.first, g.first), b = std::min(sp.last, g.last);
        if (a > b || (sp.domain == signal_domain::analog && a == 0)) continue;
        const double x0 = g.left + (a - g.first) * colw;
        // Back in the analog domain the scale on the left holds again.
        if (sp.domain == signal_domain::analog) {
            if (a == sp.first) p.line(x0, g.top, x0, g.bottom, muted, 1.0);
            continue;
        }
        const rgb c = sp.domain == signal_domain::digital ? digital_c : acoustic_c;
        p.line(x0, g.top, x0, g.bottom, c, 1.4);
        for (double db = g.db_bottom; db <= g.db_top + 1e-9; db += 10)
            if (std::fmod(std::fabs(db), step) < 1e-9 && db > g.db_bottom && g.y(db) > g.top + 24)
                p.text(fixed_text(db - sp.offset, 0), x0 + 3, g.y(db) - 2, 10, c, 0);
        p.text(unit_on_plot(sp.domain, look), x0 + 3, g.top + 13, 11, c, 0, true);
    }
}

// A digital span's alignment, 0 dBu at minus its full scale in dBFS, and
// with --meter the indicator thresholds: lines across it, each named at
// its right end, the names kept clear of the figures placed after them.
struct mark_name {
    std::string text;
    double x, y;
    rgb c;
};

std::vector<mark_name> domain_marks(painter &p, const picture_layout &g, const domain_plot &dp,
                                    const diagram_look &look, std::vector<box> &lines) {
    std::vector<mark_name> names;
    const double colw = (g.right - g.left) / g.nodes;
    for (const domain_span &sp : dp.spans) {
        const int a = std::max(sp.first, g.first), b = std::min(sp.last, g.last);
        if (sp.domain != signal_domain::digital || a > b) continue;
        const double x0 = g.left + (a - g.first) * colw, x1 = g.left + (b - g.first + 1) * colw;
        auto level = [&](double dbfs, rgb k, const std::string &said, bool dashed) {
            const double y = g.y(dbfs + sp.offset);
            if (y <= g.top + 14 || y >= g.bottom - 4) return;
            if (dashed) {
                for (double x = x0; x < x1; x += 9)
                    p.line(x, y, std::fmin(x + 5, x1), y, k, 1.2);
            } else {
                p.line(x0, y, x1, y, k, 1.2);
            }
            lines.push_back({x0, y, x1, y});
            names.push_back({said, x1 - p.advance(said, 10, true) / 2 - 8, y, k});
        };
        level(-sp.full_scale, c_of(sp.domain),
              "align " + fixed_text(-sp.full_scale, 0) + " = 0 dBu", true);
        if (look.meter) {
            level(look.meter_signal, meter_signal_c, "SIGNAL " + fixed_text(look.meter_signal, 0),
                  false);
            level(look.meter_over, meter_over_c, "OVER " + fixed_text(look.meter_over, 0), false);
        }
    }
    return names;
}

void draw_row(cairo_t *cr, painter &p, const results &m, const picture_layout &g,
              const std::optional<double> &peaks, const domain_plot &dp, const diagram_look &look) {
    // The plot and its 10 dB grid.
    p.rect(g.left, g.top, g.right, g.bottom, plot_bg);
    if (dp.any) domain_grounds(p, g, dp);
    double step = label_step(g);
    for (double db = g.db_bottom; db <= g.db_top + 1e-9; db += 10) {
        double y = g.y(db);
        bool labelled = std::fmod(std::fabs(db), step) < 1e-9;
        p.line(g.left, y, g.right, y, labelled ? grid : rgb{0.93, 0.93, 0.95}, db == 0 ? 1.6 : 1.0);
        if (labelled) p.text(fixed_text(db, 0), g.left - 8, y + 4, 11, muted, 1);
    }
    p.text(dp.any ? unit_on_plot(signal_domain::analog, look) : "dBm", g.left - 8, g.top - 10, 11,
           muted, 1, true);
    if (dp.any) domain_scales(p, g, dp, look, step);
    double colw = (g.right - g.left) / g.nodes, bw = colw * 0.30, cw = colw * 0.56;
    for (int n = 1; n < g.nodes; ++n) {
        double x = g.left + n * colw;
        p.line(x, g.top, x, g.bottom, rgb{0.93, 0.93, 0.95}, 1);
    }

    // The labels under the columns, with the figures a reader asks first,
    // each row of figures named once in the margin, so that a column's
    // figures stay within it.
    if (m.calculated) {
        p.text("headroom", g.left - 8, g.bottom + 55, 11, muted, 1);
        // The band's own name, on two lines, as the margin holds no wider word.
        p.text("dynamic", g.left - 8, g.bottom + 70, 11, muted, 1);
        p.text("range", g.left - 8, g.bottom + 83, 11, muted, 1);
    }
    for (int n = g.first; n <= g.last; ++n) {
        const node_result &d = m.node[n];
        double x = g.x(n);
        const std::string name = node_label(d);
        bool limit = m.calculated && n > 0 && m.node[n].at_limit && d.has_signal;
        p.text(n == 0 ? "input" : utf8_of(name.c_str()), x, g.bottom + 22, 14,
               m.calculated && d.has_signal && d.clipped ? clipped_text : ink, 0.5, true);
        p.text(n == 0 ? "chain input" : "device " + std::to_string(n), x, g.bottom + 38, 11, muted,
               0.5, limit);
        if (!m.calculated) continue;
        if (n > 0 && d.has_signal)
            p.text(fixed_text(d.headroom) + " dB", x, g.bottom + 55, 11, words_of(state_of(m, n)),
                   0.5, state_of(m, n) != band_state::good);
        if (d.has_signal && d.has_noise)
            p.text(fixed_text(d.dyn_range) + " dB", x, g.bottom + 70, 11, ink, 0.5);
    }

    if (!m.calculated) {
        p.text("Nothing calculated yet", (g.left + g.right) / 2, (g.top + g.bottom) / 2, 16, muted,
               0.5);
    } else {
        cairo_save(cr);
        cairo_rectangle(cr, g.left, g.top, g.right - g.left, g.bottom - g.top);
        cairo_clip(cr);
        // Bands first, dynamic range lighter and wider behind the headroom.
        // Noise over the signal has a band of its own instead, and the
        // headroom shows only above the noise, where it is under clip.
        for (int n = g.first; n <= g.last; ++n) {
            const node_result &d = m.node[n];
            double x = g.x(n);
            if (drowned(d))
                drowned_band(p, x - bw / 2 - 6, g.y(d.noise), x + bw / 2 + 6, g.y(d.signal));
            else if (d.has_signal && d.has_noise)
                p.rect(x - bw / 2 - 6, g.y(d.noise), x + bw / 2 + 6, g.y(d.signal), dr_c, 0.35);
            if (n == 0 || !d.has_signal) continue;
            if (!drowned(d) || d.clipped)
                band(p, x - bw / 2, g.y(d.signal), x + bw / 2, g.y(d.clip), state_of(m, n));
            else if (d.noise < d.clip)
                band(p, x - bw / 2, g.y(d.noise), x + bw / 2, g.y(d.clip), state_of(m, n));
        }
        for (int n = std::max(1, g.first); n <= g.last; ++n)
            p.rect(g.x(n) - cw / 2, g.y(m.node[n].clip) - 2.5, g.x(n) + cw / 2,
                   g.y(m.node[n].clip) + 2.5, clip_c);
        // The noise, dashed, under the signal.
        if (m.node[0].has_noise) {
            const double dash[] = {8, 5};
            cairo_set_dash(cr, dash, 2, 0);
            for (int n = g.first; n <= g.last; ++n)
                (n > g.first ? cairo_line_to : cairo_move_to)(cr, g.x(n), g.y(m.node[n].noise));
            colour(cr, noise_c);
            cairo_set_line_width(cr, 2.0);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            for (int n = g.first; n <= g.last; ++n) {
                double x = g.x(n), y = g.y(m.node[n].noise), r = n == m.dominant ? 7 : 3.5;
                cairo_move_to(cr, x, y - r);
                cairo_line_to(cr, x + r, y);
                cairo_line_to(cr, x, y + r);
                cairo_line_to(cr, x - r, y);
                cairo_close_path(cr);
                colour(cr, noise_c);
                cairo_fill(cr);
            }
        }
        if (m.node[0].has_signal) {
            for (int n = g.first; n <= g.last; ++n)
                (n > g.first ? cairo_line_to : cairo_move_to)(cr, g.x(n), g.y(m.node[n].signal));
            colour(cr, signal_c);
            cairo_set_line_width(cr, 2.5);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
            for (int n = g.first; n <= g.last; ++n) {
                cairo_arc(cr, g.x(n), g.y(m.node[n].signal), 4.5, 0, 2 * M_PI);
                colour(cr, signal_c);
                cairo_fill(cr);
            }
            // Wider than the clip bar, its ends outside it.
            for (int n = g.first; peaks && n <= g.last; ++n)
                peak_tick(p, g.x(n), g.y(m.node[n].signal + *peaks), cw / 2 + 6,
                          n > 0 && peaks_clip(m.node[n], *peaks) ? clipped_c : signal_c);
        }
        // The levels measured at a line-up, over the planned line.
        const std::vector<measured_mark> *measured = look.marks;
        for (int n = g.first; measured && n <= g.last && n < static_cast<int>(measured->size());
             ++n)
            if (const measured_mark &k = (*measured)[static_cast<std::size_t>(n)];
                std::isfinite(k.level))
                measured_square(p, g.x(n), g.y(k.level), k.within);
        cairo_restore(cr);

        // Values, clear of every line: the signal's above its point, the
        // noise's below, the clip level's by its bar, each where it crosses
        // no line, no bar and no other value, with a leader line where it
        // had to move away from its mark.
        placer pl{p, g, {}, {}};
        for (int n = g.first; n <= g.last; ++n) {
            const node_result &d = m.node[n];
            if (m.node[0].has_signal && d.has_signal && n < g.last)
                pl.lines.push_back({g.x(n), g.y(d.signal), g.x(n + 1), g.y(m.node[n + 1].signal)});
            if (m.node[0].has_noise && d.has_noise && n < g.last)
                pl.lines.push_back({g.x(n), g.y(d.noise), g.x(n + 1), g.y(m.node[n + 1].noise)});
            if (n > 0)
                pl.taken.push_back(
                    {g.x(n) - cw / 2, g.y(d.clip) - 3, g.x(n) + cw / 2, g.y(d.clip) + 3});
            if (d.has_signal)
                pl.taken.push_back({g.x(n) - 5, g.y(d.signal) - 5, g.x(n) + 5, g.y(d.signal) + 5});
            if (measured && n < static_cast<int>(measured->size()) &&
                std::isfinite((*measured)[static_cast<std::size_t>(n)].level)) {
                const double y = g.y((*measured)[static_cast<std::size_t>(n)].level);
                pl.taken.push_back({g.x(n) - 8, y - 8, g.x(n) + 8, y + 8});
            }
            if (d.has_signal && peaks) {
                const double y = g.y(d.signal + *peaks);
                pl.taken.push_back({g.x(n) - cw / 2 - 8, y - 6, g.x(n) + cw / 2 + 8, y + 6});
            }
        }
        const std::vector<mark_name> marks =
            dp.any ? domain_marks(p, g, dp, look, pl.lines) : std::vector<mark_name>{};
        for (int n = g.first; n <= g.last; ++n) {
            const node_result &d = m.node[n];
            double x = g.x(n);
            if (d.has_signal)
                pl.place(fixed_text(dp.shown(m, n, d.signal)), x, g.y(d.signal), 12, signal_c, true,
                         drowned(d) ? 1 : -1);
        }
        for (int n = g.first; n <= g.last; ++n) {
            const node_result &d = m.node[n];
            double x = g.x(n);
            if (d.has_noise) {
                // Each figure on the side away from the other line.
                const int side = drowned(d) ? -1 : 1;
                pl.place(fixed_text(dp.shown(m, n, d.noise)), x, g.y(d.noise), 12, noise_c, false,
                         side);
                if (n == m.dominant)
                    pl.place("noise-dominant", x, g.y(d.noise), 11, noise_c, true, side);
            }
        }
        // The tags before the clip levels' figures, which are freer to
        // move and keep clear of them.
        for (int n = std::max(1, g.first); n <= g.last; ++n) {
            const node_result &d = m.node[n];
            const bool pclip = peaks && peaks_clip(d, *peaks);
            if (!(d.at_limit || d.clipped || pclip) || !d.has_signal) continue;
            // The tag centred over its column, above whatever the column
            // shows there: CLIPPED for a device past its clip, else LIMIT,
            // else CLIPPED for one whose peaks pass it.
            double x = g.x(n), top = std::fmin(g.y(d.clip), g.y(d.signal)) - 8;
            if (peaks) top = std::fmin(top, g.y(d.signal + *peaks) - 6);
            const bool clip_tag = d.clipped || (pclip && !d.at_limit);
            const char *tag = clip_tag ? "CLIPPED" : "LIMIT";
            double y = pl.free_row(tag, x, top, 11);
            cairo_move_to(cr, x - 6, y + 3);
            cairo_line_to(cr, x + 6, y + 3);
            cairo_line_to(cr, x, y + 12);
            cairo_close_path(cr);
            colour(cr, clip_tag ? clipped_text : ink);
            cairo_fill(cr);
            p.text(tag, x, y - 1, 11, clip_tag ? clipped_text : ink, 0.5, true, true);
        }
        for (int n = std::max(1, g.first); n <= g.last; ++n) {
            const node_result &d = m.node[n];
            double x = g.x(n), y = g.y(d.clip);
            // Over a clipped device's bar the signal stands above it.
            bool below = d.has_signal && m.node[n].clipped;
            pl.place("clip " + fixed_text(dp.shown(m, n, d.clip)), x, y, 11, clip_c, false,
                     below ? 1 : -1);
        }
        // The lines' names last, where the figures leave room.
        for (const mark_name &k : marks)
            pl.place(k.text, k.x, k.y, 10, k.c, true, 1);
    }

    // The frame over the bands' edges.
    cairo_rectangle(cr, g.left + 0.5, g.top + 0.5, g.right - g.left - 1, g.bottom - g.top - 1);
    colour(cr, rgb{0.75, 0.76, 0.79});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// With `only`, that row alone at the top, as a picture of its own.
void draw(cairo_t *cr, const results &given, std::vector<text_item> *texts,
          const std::optional<double> &peaks, bool inline_page, const diagram_look &look,
          int only = -1) {
    painter p{cr, texts};
    // Every level on the figure's scale, each domain's lined up with the
    // last; the words say what the chain's own levels are.
    const domain_plot dp = plot_of(given, look);
    results moved;
    if (dp.any) moved = on_plot(given, dp);
    const results &m = dp.any ? moved : given;
    const picture_layout g = diagram_layout(given, peaks, inline_page, look);
    p.rect(0, 0, g.width, g.height, white);
    auto row_of = [&](int k) {
        picture_layout row = g.panel(k);
        if (only >= 0) row.top -= k * g.row_step, row.bottom -= k * g.row_step;
        return row;
    };

    char title[64];
    model_title(m, title, sizeof title);
    if (!inline_page) {
        // A long ID shrinks to the page's width.
        p.heading(title[0] ? utf8_of(title) : "Level diagram", g.left, g.right - g.left);
        p.text(dp.domains ? "Level diagram: signal, noise and clip level at every node, each "
                            "domain on its own scale"
               : dp.any
                   ? "Level diagram: signal, noise and clip level at the input and each "
                     "device output, " +
                         look.unit
                   : "Level diagram: signal, noise and clip level at the input and each device "
                     "output, dBm",
               g.left, 58, 12, muted);
    }

    // Each row with a caption that says which nodes it holds, where the
    // chain takes more than one.
    for (int k = 0; k < g.rows; ++k) {
        if (only >= 0 && k != only) continue;
        const picture_layout row = row_of(k);
        if (g.rows > 1) {
            const std::string from =
                row.first == 0 ? "Input and devices 1" : "Devices " + std::to_string(row.first);
            p.text(from + " to " + std::to_string(row.last) + " of " +
                       std::to_string(m.device_count()) + ", row " + std::to_string(k + 1) +
                       " of " + std::to_string(g.rows),
                   row.left, row.top - 10, 11, muted, 0, true);
        }
        draw_row(cr, p, m, row, peaks, dp, look);
    }
    if (only >= 0 && only != g.rows - 1) return;
    const picture_layout last = row_of(g.rows - 1);

    const legend_flags f = flags_of(m, peaks);
    if (inline_page) {
        draw_legend(p, g.left, last.bottom + 96, g.right, peaks.has_value(), f.peaks_over,
                    f.drowned, look.marks != nullptr);
        return;
    }
    const double end = draw_legend(p, g.left, last.bottom + 104, g.right, peaks.has_value(),
                                   f.peaks_over, f.drowned);
    if (!m.calculated) return;
    const std::vector<std::string> notes = note_lines(given, peaks, g.right - g.left);
    for (std::size_t i = 0; i < notes.size(); ++i)
        p.text(notes[i], g.left, end + 26 + 18 * static_cast<double>(i), 12, ink);
}

std::string render(const results &m, picture_format f, const std::optional<double> &peaks,
                   bool inline_page, const diagram_look &look) {
    const picture_layout l = diagram_layout(m, peaks, inline_page, look);
    char title[64];
    model_title(m, title, sizeof title);
    // Declared at two thirds of a point a pixel: the file's 723 pixels are
    // 482 points, a printed page's text width.
    return render_picture(
        f, l.width, l.height, title[0] ? utf8_of(title) : "Level diagram",
        [&](painter &p) { draw(p.cr, m, p.texts, peaks, inline_page, look); }, 2.0 / 3);
}

} // namespace

bool pictures_available(std::string &) {
    return true;
}

std::string diagram_svg(const results &m, const std::optional<double> &peaks,
                        const diagram_look &look) {
    // A page holds the <svg> element itself: no XML declaration before it.
    auto element = [](const std::string &svg) {
        std::size_t at = svg.find("<svg");
        return at == std::string::npos ? "" : svg.substr(at);
    };
    const picture_layout g = diagram_layout(m, peaks, true, look);
    if (g.rows == 1) return element(render(m, picture_format::svg, peaks, true, look));
    // Rows of a long chain each an <svg> of its own, so that a printed page
    // breaks between rows, never through one.
    char title[64];
    model_title(m, title, sizeof title);
    const std::string name = title[0] ? utf8_of(title) : "Level diagram";
    std::string out;
    for (int k = 0; k < g.rows; ++k) {
        const bool last = k == g.rows - 1;
        const double h = last ? g.height - k * g.row_step : g.bottom + under_row;
        std::string one = element(render_picture(
            picture_format::svg, g.width, h,
            name + ", row " + std::to_string(k + 1) + " of " + std::to_string(g.rows),
            [&](painter &p) { draw(p.cr, m, p.texts, peaks, true, look, k); }, 2.0 / 3));
        if (one.empty()) return "";
        // The glyphs' and surfaces' ids of each row its own, as one page
        // holds them all and an id names one element in it.
        if (k > 0) {
            const std::string tag = "r" + std::to_string(k + 1) + "-";
            for (const char *ref : {"id=\"", "href=\"#", "url(#"}) {
                const std::string from = ref, to = from + tag;
                for (std::size_t at = one.find(from); at != std::string::npos;
                     at = one.find(from, at + to.size()))
                    one.replace(at, from.size(), to);
            }
        }
        out += (k ? "\n" : "") + one;
    }
    return out;
}

std::string lineup_svg(const results &m, const std::vector<measured_mark> &marks) {
    diagram_look look;
    look.marks = &marks;
    return diagram_svg(m, {}, look);
}

std::string diagram_bytes(const results &m, picture_format f, const std::optional<double> &peaks,
                          const diagram_look &look) {
    return render(m, f, peaks, false, look);
}

picture_layout diagram_layout(const results &m, const std::optional<double> &peaks,
                              bool inline_page, const diagram_look &look) {
    picture_layout g{};
    g.total = static_cast<int>(m.node.size());
    g.nodes = std::clamp(g.total, 1, row_nodes);
    g.rows = std::max(1, (g.total + g.nodes - 1) / g.nodes);
    g.first = 0;
    g.last = std::min(g.nodes, g.total) - 1;
    g.width = inline_page ? inline_w : page_w;
    g.left = 70;
    g.right = g.width - 24;
    g.top = inline_page ? inline_top : page_top;
    const double plot = inline_page ? inline_plot : g.rows > 1 ? many_plot : page_plot;
    g.bottom = g.top + plot;
    g.row_step = plot + under_row + row_gap;
    // Under the last row: the legend, and in the file the notes, each as
    // many lines as they wrap to.
    const double last_bottom = g.bottom + (g.rows - 1) * g.row_step;
    const int legend = legend_lines_for(m, peaks, g.left, g.right, look.marks != nullptr);
    if (inline_page) {
        g.height = last_bottom + 96 + 18 * legend - 8;
    } else {
        const double notes =
            m.calculated ? static_cast<double>(note_lines(m, peaks, g.right - g.left).size()) : 0;
        g.height = last_bottom + 104 + 18 * (legend - 1) + 26 + 18 * notes - 6;
    }
    double lo, hi;
    const domain_plot dp = plot_of(m, look);
    scale_span(dp.any ? on_plot(m, dp) : m, lo, hi, peaks);
    for (std::size_t n = 0; look.marks && n < look.marks->size(); ++n)
        if (const double v = (*look.marks)[n].level; std::isfinite(v))
            lo = std::fmin(lo, v), hi = std::fmax(hi, v);
    // Room above the top value for its marks, below the lowest for its
    // value: some 30 pixels each way, whatever the span.
    double pad = std::fmax(12, (hi - lo) * 30 / (g.bottom - g.top - 60));
    g.db_top = std::ceil((hi + pad) / 10) * 10;
    g.db_bottom = std::floor((lo - pad) / 10) * 10;
    return g;
}

namespace pic {

namespace {

cairo_status_t append(void *to, const unsigned char *data, unsigned int len) {
    static_cast<std::string *>(to)->append(reinterpret_cast<const char *>(data), len);
    return CAIRO_STATUS_SUCCESS;
}

// cairo numbers its SVG surfaces from a count kept for the whole process;
// numbered afresh in order of appearance, the same picture is the same
// bytes however many were drawn before it.
std::string numbered_surfaces(const std::string &svg) {
    std::string out;
    std::vector<std::string> seen;
    const std::string key = "surface";
    std::size_t i = 0;
    for (;;) {
        std::size_t k = svg.find(key, i);
        std::size_t d = k + key.size(), e = d;
        while (k != std::string::npos && e < svg.size() && svg[e] >= '0' && svg[e] <= '9')
            ++e;
        if (k == std::string::npos) break;
        out.append(svg, i, d - i);
        if (e > d) {
            std::string id = svg.substr(d, e - d);
            auto at = std::find(seen.begin(), seen.end(), id);
            if (at == seen.end()) at = seen.insert(seen.end(), id);
            out += std::to_string(at - seen.begin() + 1);
        }
        i = e;
    }
    return out.append(svg, i);
}

// The PDF's date: SOURCE_DATE_EPOCH when set, else a fixed one (2026-01-01
// 00:00 UTC), so that the same chain gives the same bytes.
std::string pdf_date() {
    return utc_text(source_date(1767225600), "%Y-%m-%dT%H:%M:%SZ");
}

// cairo's font caches and fontconfig's configuration behind them are kept
// for the life of the process; let go at exit, they are no leak to a
// checker, and what it finds left is ours.
void release_fonts() {
    cairo_debug_reset_static_data();
    FcFini();
}

} // namespace

void colour(cairo_t *cr, rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void painter::text(const std::string &s, double x, double y, double size, rgb c, double align,
                   bool bold, bool halo) {
    if (s.empty()) return;
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    double x0 = x - align * e.x_advance;
    if (halo) {
        // A light outline keeps a value legible over lines and bands.
        cairo_move_to(cr, x0, y);
        cairo_text_path(cr, s.c_str());
        colour(cr, white, 0.9);
        cairo_set_line_width(cr, 3.0);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, x0, y);
    colour(cr, c);
    cairo_show_text(cr, s.c_str());
    if (texts)
        texts->push_back({s, x0, y, size, bold,
                          align == 0   ? "start"
                          : align == 1 ? "end"
                                       : "middle"});
}

double painter::advance(const std::string &s, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
}

void painter::heading(const std::string &s, double x, double room) {
    // A little to spare, as the glyphs' hinted advances round up.
    const double wide = advance(s, 20, true);
    text(s, x, 36, wide > room * 0.95 ? std::fmax(8, std::floor(19 * room / wide)) : 20, ink, 0,
         true);
}

void painter::subtitle(const std::string &s, double x, double room) {
    const double wide = advance(s, 12, false);
    text(s, x, 58, wide > room ? std::fmax(7, std::floor(11.5 * room / wide)) : 12, muted);
}

void painter::rect(double x0, double y0, double x1, double y1, rgb c, double alpha) {
    cairo_rectangle(cr, std::fmin(x0, x1), std::fmin(y0, y1), std::fabs(x1 - x0),
                    std::fabs(y1 - y0));
    colour(cr, c, alpha);
    cairo_fill(cr);
}

void painter::line(double x0, double y0, double x1, double y1, rgb c, double width) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    colour(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

bool crosses(const box &r, double ax, double ay, double bx, double by) {
    double t0 = 0, t1 = 1, dx = bx - ax, dy = by - ay;
    const double p[] = {-dx, dx, -dy, dy}, q[] = {ax - r.x0, r.x1 - ax, ay - r.y0, r.y1 - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::fmax(t0, t);
        else
            t1 = std::fmin(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

void dbm_grid(painter &p, const picture_layout &g) {
    p.rect(g.left, g.top, g.right, g.bottom, plot_bg);
    const double step = label_step((g.bottom - g.top) / (g.db_top - g.db_bottom));
    for (double db = g.db_bottom; db <= g.db_top + 1e-9; db += 10) {
        const double y = g.y(db);
        const bool labelled = std::fmod(std::fabs(db), step) < 1e-9;
        p.line(g.left, y, g.right, y, labelled ? grid : faint, db == 0 ? 1.6 : 1.0);
        if (labelled) p.text(fixed_text(db, 0), g.left - 8, y + 4, 11, muted, 1);
    }
    p.text("dBm", g.left - 8, g.top - 10, 11, muted, 1, true);
}

void frame(painter &p, double l, double t, double r, double b) {
    cairo_rectangle(p.cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1);
    colour(p.cr, frame_c);
    cairo_set_line_width(p.cr, 1);
    cairo_stroke(p.cr);
}

void fit_db(picture_layout &g, double lo, double hi) {
    if (!(lo <= hi)) lo = hi = 0.0;
    const double pad = std::fmax(6, (hi - lo) * 24 / (g.bottom - g.top - 48));
    g.db_top = std::ceil((hi + pad) / 10) * 10;
    g.db_bottom = std::floor((lo - pad) / 10) * 10;
}

double label_step(double px_per_db) {
    for (double s : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0})
        if (s * px_per_db >= 22) return s;
    return 1000.0;
}

std::string render_picture(picture_format f, double w, double h, const std::string &title,
                           const std::function<void(painter &)> &draw, double points) {
    static const bool released_at_exit = std::atexit(release_fonts) == 0;
    (void)released_at_exit;
    std::string out;
    cairo_surface_t *s = nullptr;
    std::vector<text_item> texts;
    switch (f) {
    case picture_format::svg:
        s = cairo_svg_surface_create_for_stream(append, &out, w * points, h * points);
        cairo_svg_surface_restrict_to_version(s, CAIRO_SVG_VERSION_1_1);
        break;
    case picture_format::pdf: {
        s = cairo_pdf_surface_create_for_stream(append, &out, w * points, h * points);
        std::string date = pdf_date();
        cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
        cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
        cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "delvaron");
        break;
    }
    case picture_format::png:
        s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w),
                                       static_cast<int>(h));
        break;
    }
    cairo_t *cr = cairo_create(s);
    // An SVG's and a PDF's page are in points: the same picture, scaled.
    if (f != picture_format::png) cairo_scale(cr, points, points);
    painter p{cr, f == picture_format::svg ? &texts : nullptr};
    draw(p);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (f == picture_format::png && ok)
        ok = cairo_surface_write_to_png_stream(s, append, &out) == CAIRO_STATUS_SUCCESS;
    cairo_surface_finish(s);
    ok = ok && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok) return "";
    if (f != picture_format::svg) return out;

    // The texts as text, invisible over the glyphs cairo drew, and a title.
    std::size_t end = out.rfind("</svg>");
    if (end == std::string::npos) return "";
    // The texts in the drawing's pixels, as the tests and a reader of the
    // file measure them, scaled as the drawing is to the page's points.
    char scaled[64] = "";
    if (points != 1.0) std::snprintf(scaled, sizeof scaled, " transform=\"scale(%.6g)\"", points);
    std::string layer = "<title>" + xml_escaped(title) +
                        "</title>\n<g fill-opacity=\"0\" font-family=\"DejaVu Sans, sans-serif\"" +
                        scaled + ">\n";
    for (const text_item &t : texts) {
        char at[160];
        std::snprintf(at, sizeof at, "<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.0f\"%s>", t.x, t.y,
                      t.size, t.bold ? " font-weight=\"bold\"" : "");
        layer += at + xml_escaped(t.s) + "</text>\n";
    }
    layer += "</g>\n";
    out.insert(end, layer);
    return numbered_surfaces(out);
}

} // namespace pic
