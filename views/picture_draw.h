// What the cairo pictures share: the colours, the painter that draws texts,
// boxes and lines, and the writer that turns one drawing into SVG, PNG or PDF.
#pragma once

#include "views/picture.h"

#include <cairo.h>
#include <functional>
#include <string>
#include <vector>

struct picture_layout;

namespace pic {

struct rgb {
    double r, g, b;
};
// The states in sky blue, orange and vermilion, which red-green colour
// blindness keeps apart; each also has its own pattern (plain, outlined,
// hatched), and its words their own darker shade that reads on white.
// The signal navy and the noise teal: apart in lightness (L* 24 and 43) as
// well as in dash, so that they stay apart where hue is not seen.
constexpr rgb ink{0.13, 0.14, 0.16}, muted{0.40, 0.42, 0.46}, grid{0.88, 0.89, 0.91},
    plot_bg{0.985, 0.985, 0.99}, signal_c{0.05, 0.20, 0.50}, noise_c{0.00, 0.45, 0.45},
    clip_c{0.16, 0.16, 0.18}, good_c{0.34, 0.71, 0.91}, tight_c{0.90, 0.62, 0.00},
    clipped_c{0.84, 0.37, 0.00}, dr_c{0.70, 0.72, 0.76}, white{1, 1, 1},
    good_text{0.00, 0.45, 0.70}, tight_text{0.60, 0.36, 0.00}, clipped_text{0.70, 0.25, 0.00},
    frame_c{0.75, 0.76, 0.79}, faint{0.93, 0.93, 0.95}, drowned_c{0.55, 0.05, 0.22};

void colour(cairo_t *cr, rgb c, double alpha = 1.0);

// A text as drawn, for the SVG's <text>.
struct text_item {
    std::string s;
    double x, y, size;
    bool bold;
    const char *anchor;
};

struct painter {
    cairo_t *cr;
    std::vector<text_item> *texts;

    // align: 0 left, 0.5 centre, 1 right of x; y is the baseline.
    void text(const std::string &s, double x, double y, double size, rgb c, double align = 0,
              bool bold = false, bool halo = false);
    double advance(const std::string &s, double size, bool bold);
    void rect(double x0, double y0, double x1, double y1, rgb c, double alpha = 1.0);
    void line(double x0, double y0, double x1, double y1, rgb c, double width);
    // A page's title at x, bold, and the line under it, each shrunk to
    // whole pixels to fit room where it is longer.
    void heading(const std::string &s, double x, double room);
    void subtitle(const std::string &s, double x, double room);
};

// A rectangle, x0 < x1 and y0 < y1.
struct box {
    double x0, y0, x1, y1;
    bool meets(const box &o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
// Whether the segment from (ax, ay) to (bx, by) passes through the box.
bool crosses(const box &r, double ax, double ay, double bx, double by);

// A plot of dBm levels: its ground, its 10 dB lines with the labelled ones'
// numbers at the left, and the unit over them.
void dbm_grid(painter &p, const picture_layout &g);
// The thin frame around a plot from (l, t) to (r, b).
void frame(painter &p, double l, double t, double r, double b);
// g's dBm scale over the levels lo to hi, with room beyond each for a
// figure: whole tens, at least 6 dB past them.
void fit_db(picture_layout &g, double lo, double hi);

// The dB between labelled grid lines of a scale px_per_db pixels a dB:
// every 10 dB line is drawn, but only every so many carries its number.
double label_step(double px_per_db);

// The drawing in format f on a page w by h pixels (an SVG's and a PDF's in
// points, `points` a pixel, the same for both); title is the SVG's <title>
// and the PDF's. Empty when cairo fails. The same drawing always gives the
// same bytes.
std::string render_picture(picture_format f, double w, double h, const std::string &title,
                           const std::function<void(painter &)> &draw, double points = 0.75);

} // namespace pic
