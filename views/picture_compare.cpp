// Two chains' levels as one picture: chain B's signal, noise and clip level
// over chain A's, drawn through cairo with the level diagram's painter,
// each chain with its own dashes and markers as well as its own colours.
#include "base/text.h"
#include "views/compare_chart.h"
#include "views/picture.h"
#include "views/picture_draw.h"
#include "views/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace pic;

namespace {

// Turns a comparison of two chains into the bytes of a picture file. compare_bytes works out the
// layout for the page's size and gives render_picture a callback, in which draw_compare derives
// the same layout from the same drawing. Painting runs from back to front: ground, grid, clip
// bars, noise lines, signal lines, then the frame, the texts and the key. The steps share one
// cairo context, whose path, dash and colour carry over from call to call, so each step sets what
// it needs and puts the dash back.
constexpr double page_w = 1000, page_h = 680, node_w = 130, margins = 94;
// B in vermilion and orange, which stay apart from A's navy and teal in
// every common colour blindness, and in lightness too.
constexpr rgb b_signal_c{0.80, 0.25, 0.00}, b_noise_c{0.70, 0.50, 0.00};

// How one chain is drawn: its colours, its lines' dashes and its markers.
struct side_look {
    rgb signal, noise;
    // Lengths in pixels, drawn and skipped in turn: {10, 3, 2, 3} is a long dash, a gap, a dot and
    // a gap. An empty list is a solid line.
    std::vector<double> signal_dash, noise_dash;
    bool square; // B's points are squares and triangles, A's circles and diamonds
};
const side_look a_look{signal_c, noise_c, {}, {8, 5}, false};
const side_look b_look{b_signal_c, b_noise_c, {10, 3, 2, 3}, {2, 3}, true};

} // namespace

picture_layout compare_layout_of(const compare_drawing &d) {
    picture_layout g{};
    g.nodes = std::max(1, static_cast<int>(d.nodes.size()));
    g.total = g.nodes;
    g.last = g.nodes - 1;
    // Up to six nodes fit the 1000 pixel page; seven need 94 + 7 * 130 = 1004, and the page grows.
    // The margins are the 70 at the left and the 24 at the right.
    g.width = std::fmax(page_w, margins + node_w * g.nodes);
    g.height = page_h;
    g.left = 70;
    g.right = g.width - 24;
    g.top = 84;
    // The space below holds the texts under the columns, down to 83 pixels past the plot, and the
    // key's two rows.
    g.bottom = page_h - 150;
    // Opposite infinities, so that the first level found sets both ends.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto span = [&](const compare_side &s) {
        for (auto [has, v] :
             {std::pair{s.has_signal, s.signal}, {s.has_noise, s.noise}, {s.has_clip, s.clip}})
            if (has) lo = std::min(lo, v), hi = std::max(hi, v);
    };
    for (const compare_column &c : d.nodes)
        span(c.a), span(c.b);
    // Both chains share one scale, so that equal heights mean equal dBm and B can be read against
    // A.
    fit_db(g, lo, hi);
    return g;
}

namespace {

// Only adds the shape to the path; the caller colours and fills it. The path must be empty before,
// as cairo_arc would join a current point to the circle with a line.
void marker(cairo_t *cr, double x, double y, bool noise, bool square) {
    if (!noise && !square) {
        cairo_arc(cr, x, y, 4.5, 0, 2 * M_PI);
    } else if (!noise) {
        cairo_rectangle(cr, x - 4, y - 4, 8, 8);
    } else if (!square) {
        cairo_move_to(cr, x, y - 5);
        cairo_line_to(cr, x + 5, y);
        cairo_line_to(cr, x, y + 5);
        cairo_line_to(cr, x - 5, y);
        cairo_close_path(cr);
    } else {
        cairo_move_to(cr, x, y - 5.5);
        cairo_line_to(cr, x + 5, y + 4);
        cairo_line_to(cr, x - 5, y + 4);
        cairo_close_path(cr);
    }
}

// One chain's line through the nodes it has, over those only the other
// chain has, as its own devices feed each other there.
void side_line(painter &p, const picture_layout &g, const compare_drawing &d, bool b, bool noise,
               const side_look &k) {
    cairo_t *cr = p.cr;
    // A's points lie left of the node's centre and B's right of it, by the same share of a column
    // as the clip bars.
    const double off = (b ? 1 : -1) * (g.right - g.left) / g.nodes * compare_offset;
    bool open = false;
    for (int n = 0; n < g.nodes; ++n) {
        const compare_side &s =
            b ? d.nodes[static_cast<std::size_t>(n)].b : d.nodes[static_cast<std::size_t>(n)].a;
        // Leaves open as it is, so that the line runs on: with the middle of three nodes missing
        // from this chain, the first joins the third. A node the chain has but without this level
        // breaks the line instead.
        if (!s.has) continue;
        if (!(noise ? s.has_noise : s.has_signal)) {
            open = false;
            continue;
        }
        const double y = g.y(noise ? s.noise : s.signal);
        (open ? cairo_line_to : cairo_move_to)(cr, g.x(n) + off, y);
        open = true;
    }
    const std::vector<double> &dash = noise ? k.noise_dash : k.signal_dash;
    cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), 0);
    colour(cr, noise ? k.noise : k.signal);
    cairo_set_line_width(cr, noise ? 2.0 : 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // A second pass, once the stroke has emptied the path, puts the markers on top of the line. It
    // also shows a level with gaps on both sides, which has no line.
    for (int n = 0; n < g.nodes; ++n) {
        const compare_side &s =
            b ? d.nodes[static_cast<std::size_t>(n)].b : d.nodes[static_cast<std::size_t>(n)].a;
        if (!s.has || !(noise ? s.has_noise : s.has_signal)) continue;
        marker(cr, g.x(n) + off, g.y(noise ? s.noise : s.signal), noise, k.square);
        colour(cr, noise ? k.noise : k.signal);
        cairo_fill(cr);
    }
}

std::string title_of(const compare_drawing &d) {
    return d.heading.empty() ? "Two chains compared" : d.heading;
}

void draw_compare(painter &p, const compare_drawing &d) {
    cairo_t *cr = p.cr;
    const picture_layout g = compare_layout_of(d);
    p.rect(0, 0, g.width, g.height, white);
    p.heading(title_of(d), g.left, g.right - g.left);
    p.subtitle("B, " + d.b_name + ", over A, " + d.a_name +
                   ": signal, noise and clip level at each node, dBm",
               g.left, g.right - g.left);
    dbm_grid(p, g);
    // Five nodes on the 1000 pixel page give columns of 910 / 5 = 182 pixels and clip bars about
    // 40 wide.
    const double colw = (g.right - g.left) / g.nodes, cw = colw * 0.22;
    for (int n = 1; n < g.nodes; ++n)
        p.line(g.left + n * colw, g.top, g.left + n * colw, g.bottom, faint, 1);

    // Keeps bars, lines and markers inside the plot; the restore below lifts this before the frame
    // and the texts outside are drawn.
    cairo_save(cr);
    cairo_rectangle(cr, g.left, g.top, g.right - g.left, g.bottom - g.top);
    cairo_clip(cr);
    // The clip bars: A's solid, B's outlined, each under its own line.
    for (int n = 0; n < g.nodes; ++n) {
        const compare_column &c = d.nodes[static_cast<std::size_t>(n)];
        const double off = colw * compare_offset;
        if (c.a.has && c.a.has_clip)
            p.rect(g.x(n) - off - cw / 2, g.y(c.a.clip) - 2.5, g.x(n) - off + cw / 2,
                   g.y(c.a.clip) + 2.5, clip_c);
        if (c.b.has && c.b.has_clip) {
            cairo_rectangle(cr, g.x(n) + off - cw / 2, g.y(c.b.clip) - 3, cw, 6);
            colour(cr, white);
            // Keeps the path for the outline's stroke; the white hides the grid behind the bar.
            cairo_fill_preserve(cr);
            colour(cr, clip_c);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
    }
    // Signals come after both noises, and B after A, so that the later one stays whole where they
    // cross.
    side_line(p, g, d, false, true, a_look);
    side_line(p, g, d, true, true, b_look);
    side_line(p, g, d, false, false, a_look);
    side_line(p, g, d, true, false, b_look);
    cairo_restore(cr);
    frame(p, g.left, g.top, g.right, g.bottom);

    // Under each column its name, what became of it, and B - A of its
    // signal and headroom.
    p.text("signal B-A", g.left - 8, g.bottom + 55, 11, muted, 1);
    // The label takes two rows, at 70 and 83, around its figures' baseline at 77.
    p.text("headroom", g.left - 8, g.bottom + 70, 11, muted, 1);
    p.text("B-A", g.left - 8, g.bottom + 83, 11, muted, 1);
    for (int n = 0; n < g.nodes; ++n) {
        const compare_column &c = d.nodes[static_cast<std::size_t>(n)];
        const double x = g.x(n);
        p.text(c.name, x, g.bottom + 22, 13, ink, 0.5, true);
        const std::string fate = !c.a.has ? "added in B" : !c.b.has ? "removed in B" : c.moved;
        if (!fate.empty()) p.text(fate, x, g.bottom + 38, 11, muted, 0.5, true);
        // A change needs the level on both sides: A at -10 dBm and B at -7 dBm differ by 3 dB.
        if (c.a.has_signal && c.b.has_signal && c.a.has && c.b.has)
            p.text(signed_text(c.b.signal - c.a.signal) + " dB", x, g.bottom + 55, 11, ink, 0.5);
        if (c.a.has_signal && c.b.has_signal && c.a.has_clip && c.b.has_clip)
            p.text(signed_text(c.b.headroom - c.a.headroom) + " dB", x, g.bottom + 77, 11, ink,
                   0.5);
    }

    // The key: each chain's lines and marks, by their shapes as well as
    // their colours.
    double x = g.left, y = g.height - 40;
    // Draws one symbol and its text, then moves x on for the next: a text 50 pixels wide takes 30
    // + 50 + 22 = 102. The symbol is centred 4 pixels above the baseline, at the letters' middle.
    auto entry = [&](const std::string &what, auto shape) {
        shape(x + 12, y - 4);
        p.text(what, x + 30, y, 12, ink);
        x += 30 + p.advance(what, 12, false) + 22;
    };
    auto line_key = [&](const side_look &k, bool noise) {
        // noise is copied, since the parameter is gone by the time entry calls this; k refers to a
        // look that lasts as long as the program.
        return [&, noise](double cx, double cy) {
            const std::vector<double> &dash = noise ? k.noise_dash : k.signal_dash;
            cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), 0);
            p.line(cx - 12, cy, cx + 12, cy, noise ? k.noise : k.signal, noise ? 2.0 : 2.5);
            cairo_set_dash(cr, nullptr, 0, 0);
            marker(cr, cx, cy, noise, k.square);
            colour(cr, noise ? k.noise : k.signal);
            cairo_fill(cr);
        };
    };
    entry("A signal", line_key(a_look, false));
    entry("A noise", line_key(a_look, true));
    entry("A clip",
          [&](double cx, double cy) { p.rect(cx - 10, cy - 2.5, cx + 10, cy + 2.5, clip_c); });
    // entry reads x and y by reference, so this starts B's row 22 pixels under A's.
    x = g.left, y = g.height - 18;
    entry("B signal", line_key(b_look, false));
    entry("B noise", line_key(b_look, true));
    entry("B clip", [&](double cx, double cy) {
        cairo_rectangle(cr, cx - 10, cy - 3, 20, 6);
        colour(cr, clip_c);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    });
}

} // namespace

std::string compare_bytes(const compare_drawing &d, picture_format f) {
    const picture_layout g = compare_layout_of(d);
    return render_picture(f, g.width, g.height, title_of(d),
                          [&](painter &p) { draw_compare(p, d); });
}
