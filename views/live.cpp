// The level diagram beside the worksheet, painted into the terminal's spare cells.
#include "views/live.h"

#include "chain/compute.h"

#include <iterator>
#include <vector>

namespace {

results shown{}; // blank until the first calculation

} // namespace

void live_update(const results &r) {
    shown = r;
}

side_cell live_style(chart_role r, bool colour) {
    // Colour for the lines and fills only, the figures and words in the
    // terminal's own. Each state has its own glyph too, so that without
    // colour bold marks what matters and reverse what is wrong: noise over
    // the signal reversed in the noise's colour, apart from the tight
    // headroom's brick, with which it shared its look. The dotted and
    // shaded marks (the noise's, the dynamic range's) bold in colour, so
    // that their thin strokes keep their colour's contrast.
    struct style {
        unsigned char colour, attrs, plain_attrs;
    };
    static constexpr style styles[] = {
        {colour_default, 0, 0},                                       // role_blank
        {colour_default, sa_bold, sa_bold},                           // role_title
        {colour_default, 0, 0},                                       // role_scale
        {colour_default, 0, 0},                                       // role_label
        {colour_default, sa_bold, sa_bold},                           // role_signal
        {colour_teal, sa_bold, 0},                                    // role_noise
        {colour_default, 0, 0},                                       // role_clip
        {colour_blue, 0, 0},                                          // role_good
        {colour_brick, sa_bold, sa_bold},                             // role_tight
        {colour_magenta, sa_bold | sa_reverse, sa_bold | sa_reverse}, // role_clipped
        {colour_grey, sa_bold, 0},                                    // role_range
        {colour_default, sa_bold | sa_reverse, sa_bold | sa_reverse}, // role_limit
        {colour_default, 0, 0},                                       // role_note
        {colour_default, 0, 0},                                       // role_value
        {colour_teal, sa_bold | sa_reverse, sa_bold | sa_reverse},    // role_drowned
    };
    static_assert(std::size(styles) == role_drowned + 1);
    const style &s = styles[r];
    return colour ? side_cell{U' ', s.colour, s.attrs}
                  : side_cell{U' ', colour_default, s.plain_attrs};
}

void live_paint(side_cell *cells, int cols, int rows, side_where where, bool colour, bool unicode) {
    // A margin from the worksheet: two columns to its right, a row below.
    int mx = where == side_where::right ? 2 : 0, my = where == side_where::below ? 1 : 0;
    int w = cols - mx, h = rows - my;
    for (int i = 0; i < cols * rows; ++i)
        cells[i] = {U' ', colour_default, 0};
    if (w <= 0 || h <= 0) return;
    static std::vector<chart_cell> chart;
    chart.resize(static_cast<std::size_t>(w * h));
    draw_chart(shown, chart.data(), w, h, unicode);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const chart_cell &c = chart[static_cast<std::size_t>(y * w + x)];
            side_cell s = live_style(c.role, colour);
            s.ch = c.ch;
            cells[(y + my) * cols + x + mx] = s;
        }
}
