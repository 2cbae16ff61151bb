// The level diagram drawn in character cells.
#include "views/chart.h"

#include "chain/text.h"
#include "platform/wrap.h"

#include "views/words.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <langinfo.h>
#include <vector>

namespace {

// The characters of each mark, Unicode and ASCII.
struct glyphs {
    char32_t axis, tick, corner, foot, rule, signal, noise, clip, room, range, limit, dominant,
        peak;
};
constexpr glyphs block{U'│', U'┤', U'└', U'┴', U'─', U'━', U'┅',
                       U'▬', U'▓', U'░', U'▼', U'♦', U'┈'};
constexpr glyphs plain{'|', '+', '+', '+', '-', '*', '~', '=', '#', ':', 'v', '%', '^'};

std::u32string decoded(const std::string &s, bool unicode) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t u = c;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more) u = c & (0x3F >> more);
        ++i;
        for (int k = 0; k < more && i < s.size(); ++k, ++i)
            u = (u << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out += !unicode && u > 126 ? U'?' : u;
    }
    return out;
}

struct canvas {
    chart_cell *c;
    int w, h;
    void put(int x, int y, char32_t ch, chart_role r) {
        if (x >= 0 && x < w && y >= 0 && y < h) c[y * w + x] = {ch, r};
    }
    void text(int x, int y, const std::u32string &s, chart_role r, int room) {
        for (int i = 0; i < static_cast<int>(s.size()) && i < room; ++i)
            put(x + i, y, s[static_cast<std::size_t>(i)], r);
    }
    bool free(int x, int y, int n) const {
        for (int i = 0; i < n; ++i)
            if (x + i >= w || c[y * w + x + i].role != role_blank) return false;
        return true;
    }
};

// The scale: dBm of the plot's top row, and dB per row from a round series,
// so that the 10 dB ticks land on rows.
struct scale {
    double top, per_row;
    int rows;
    int row(double dbm) const {
        int r = static_cast<int>(std::lround((top - dbm) / per_row));
        return std::clamp(r, 0, rows - 1);
    }
    bool multiple(int r, double of) const {
        double v = (top - r * per_row) / of;
        return std::fabs(v - std::round(v)) < 1e-9;
    }
    bool tick(int r) const { return multiple(r, 10); }
    // Labelled every 10 dB where rows are fine, else every other row.
    double label_step() const { return per_row < 5 ? 10 : 2 * per_row; }
};

// The finest round step that holds every level, its top row on a multiple
// of the label step (so that every 10 dB tick, and every label, lands on a
// row), the levels then set in the middle of the rows.
scale scale_for(const results &m, int rows, const std::optional<double> &peaks) {
    double lo, hi;
    scale_span(m, lo, hi, peaks);
    scale s{0, 10, rows};
    for (double p : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0, 250.0, 500.0}) {
        s.per_row = p;
        double step = s.label_step();
        s.top = std::ceil(hi / step) * step;
        double highest = std::floor((lo + (rows - 1) * p) / step) * step;
        if (highest >= s.top) {
            s.top += std::floor((highest - s.top) / (2 * step)) * step;
            break;
        }
    }
    return s;
}

// What the plot needs beside its own rows.
struct plan {
    std::vector<std::u32string> title, notes, legend;
    int table; // rows of figures under the labels, where the columns are too narrow beside the bars
    int plot_rows;
};

// Each item held on one line when wrapped: its blanks are 0x01 until then.
std::u32string legend_of(const glyphs &g, bool unicode, bool peaks) {
    std::u32string s;
    auto item = [&](char32_t c, const char *what) {
        if (!s.empty()) s += U"  ";
        s += c;
        s += U'\x01';
        std::u32string w = decoded(what, unicode);
        std::replace(w.begin(), w.end(), U' ', U'\x01');
        s += w;
    };
    item(g.signal, "signal");
    if (peaks) item(g.peak, "peaks");
    item(g.noise, "noise");
    item(g.clip, "clip");
    item(g.room, "headroom");
    item(g.range, "dyn range");
    item(g.limit, "limit");
    item(g.dominant, "noise-dominant");
    return s;
}

// Columns too narrow for the values beside the bars, or for the labels.
bool narrow(int cols, int nodes) {
    return (cols - 5) / nodes < 11;
}

plan plan_for(const results &m, int cols, int rows, bool unicode, bool peaks) {
    plan p;
    std::vector<std::string> notes = {limit_note(m), noise_note(m)};
    p.table = 0;
    if (narrow(cols, static_cast<int>(m.node.size()))) {
        // The columns show device numbers; the labels go in a key.
        // Each entry kept on one line: its blanks are held as 0x01 until
        // the key is wrapped.
        std::string key;
        for (int n = 1; n <= m.devices(); ++n) {
            std::string e = node_called(m, n);
            std::replace(e.begin(), e.end(), ' ', '\x01');
            key += (n > 1 ? "  " : "") + e;
        }
        notes.insert(notes.begin(), key);
        p.table = 3;
        // A figure cut to its column would read as another number ("-2"
        // for -20): the figures under the columns only where each fits.
        const int room = (cols - 5) / static_cast<int>(m.node.size()) - 1;
        for (int n = 0; n <= m.devices(); ++n) {
            const node_result &d = m.node[n];
            auto cut = [&](bool known, double v) {
                return known && static_cast<int>(fixed_text(v, 0).size()) > room;
            };
            if (cut(d.has_signal, d.signal) || cut(d.has_noise, d.noise) ||
                cut(n > 0 && d.has_signal, d.headroom))
                p.table = 0;
        }
    }
    auto lines = [&](const std::u32string &text) {
        std::vector<std::u32string> out;
        for (std::u32string l : wrap_words(text, cols)) {
            std::replace(l.begin(), l.end(), U'\x01', U' ');
            out.push_back(l);
        }
        return out;
    };
    for (const std::string &n : notes)
        for (const std::u32string &l : lines(decoded(n, unicode)))
            p.notes.push_back(l);
    char title[64];
    model_title(m, title, sizeof title);
    p.title = lines(
        decoded(std::string("Level diagram") + (title[0] ? ": " : "") + utf8_of(title), unicode));
    p.legend = lines(legend_of(unicode ? block : plain, unicode, peaks));
    // Plot, axis and labels first; then the notes, the figures, the title
    // and the legend as room allows.
    auto plot = [&] {
        return rows - 2 - p.table -
               static_cast<int>(p.notes.size() + p.title.size() + p.legend.size());
    };
    if (plot() < 8) p.legend.clear();
    while (plot() < 6 && p.notes.size() > 2)
        p.notes.pop_back();
    if (plot() < 6) p.table = 0;
    while (plot() < 5 && !p.title.empty())
        p.title.pop_back();
    p.plot_rows = plot();
    return p;
}

void draw_plot(canvas &cv, const results &m, bool unicode, int y0, const scale &s, int cols,
               int table, const std::optional<double> &peaks) {
    const glyphs &g = unicode ? block : plain;
    const int left = 5; // four characters of scale and the axis
    const int nodes = static_cast<int>(m.node.size());
    int cw = (cols - left) / nodes;
    // The bar, then its values beside it when the column has room.
    bool values = !narrow(cols, static_cast<int>(m.node.size()));
    int bw = values ? std::clamp(cw - 8, 3, std::max(4, cw / 2)) : std::max(1, std::min(4, cw - 2));

    // The scale: a tick every 10 dB, labels on round values two rows apart
    // at least.
    for (int r = 0; r < s.rows; ++r) {
        bool t = s.tick(r);
        cv.put(left - 1, y0 + r, t ? g.tick : g.axis, role_scale);
        if (s.multiple(r, s.label_step())) {
            std::string v = fixed_text(s.top - r * s.per_row, 0);
            if (v == "-0") v = "0";
            cv.text(left - 1 - static_cast<int>(v.size()), y0 + r, decoded(v, false), role_scale,
                    4);
        }
    }
    int axis = y0 + s.rows;
    cv.put(left - 1, axis, g.corner, role_scale);
    for (int x = left; x < left + nodes * cw; ++x)
        cv.put(x, axis, g.rule, role_scale);

    for (int n = 0; n <= m.devices(); ++n) {
        const node_result &d = m.node[n];
        int x0 = left + n * cw + (values ? 0 : 1);
        cv.put(x0 + bw / 2, axis, g.foot, role_scale);
        int rs = d.has_signal ? s.row(d.signal) : -1, rn = d.has_noise ? s.row(d.noise) : -1;
        int rc = n > 0 ? s.row(d.clip) : -1;
        int rp = d.has_signal && peaks ? s.row(d.signal + *peaks) : -1;
        auto band = [&](int a, int b, char32_t ch, chart_role role) {
            for (int r = std::min(a, b) + 1; r < std::max(a, b); ++r)
                for (int i = 0; i < bw; ++i)
                    cv.put(x0 + i, y0 + r, ch, role);
        };
        chart_role room = n == 0              ? role_blank
                          : m.node[n].clipped ? role_clipped
                          : d.headroom < 10.0 ? role_tight
                                              : role_good;
        if (rs >= 0 && rn >= 0) band(rs, rn, g.range, role_range);
        if (rs >= 0 && rc >= 0) band(rs, rc, g.room, room);
        // The lines; where the scale puts two or three on one row they
        // share the bar's width, the signal first, so that none is lost.
        struct mark {
            int row;
            char32_t ch;
            chart_role role;
        } marks[] = {
            {rs, g.signal, role_signal},
            {rp, g.peak, n > 0 && peaks && peaks_clip(d, *peaks) ? role_clipped : role_signal},
            {rc, g.clip, role_clip},
            {rn, n == m.dominant ? g.dominant : g.noise, role_noise}};
        for (const mark &k : marks) {
            if (k.row < 0) continue;
            int share = 0, mine = 0;
            for (const mark &o : marks)
                if (o.row == k.row) {
                    if (&o == &k) mine = share;
                    ++share;
                }
            int from = bw * mine / share, to = bw * (mine + 1) / share;
            for (int i = from; i < to; ++i)
                cv.put(x0 + i, y0 + k.row, k.ch, k.role);
        }
        if (n > 0 && m.node[n].at_limit && d.has_signal && std::min(rc, rs) > 0)
            cv.put(x0 + bw / 2, y0 + std::min(rc, rs) - 1, g.limit, role_limit);

        if (!values) continue;
        // Each value on its own row beside the bar; where the row is taken,
        // the nearest free one that keeps it beside its mark.
        auto value = [&](int r, double v, chart_role role, std::initializer_list<int> moves) {
            std::u32string t = decoded(fixed_text(v), false);
            int vx = x0 + bw + 1, room = cw - bw - 1;
            for (int dr : moves) {
                int y = r + dr;
                if (y < 0 || y >= s.rows || !cv.free(vx, y0 + y, room)) continue;
                cv.text(vx, y0 + y, t, role, room);
                return;
            }
        };
        if (rs >= 0) value(rs, d.signal, role_signal, {0, -1, 1});
        if (rn >= 0) value(rn, d.noise, role_noise, {0, 1, -1});
        if (rc >= 0) value(rc, d.clip, role_clip, {0, -1, 1});
    }

    // The labels under their columns.
    for (int n = 0; n <= m.devices(); ++n) {
        int x0 = left + n * cw + (values ? 0 : 1);
        const std::string name = node_label(m.node[n]);
        std::string l = !values         ? (n == 0 ? "in" : std::to_string(n))
                        : n == 0        ? "input"
                        : !name.empty() ? utf8_of(name.c_str())
                                        : std::to_string(n);
        // A device's label in its headroom's colour, which shows even where
        // the band is too thin for a row of its own.
        const node_result &d = m.node[n];
        chart_role r = n == 0 || !d.has_signal ? role_label
                       : m.node[n].clipped     ? role_clipped
                       : d.headroom < 10.0     ? role_tight
                                               : role_label;
        cv.text(x0, axis + 1, decoded(l, unicode), r, cw - 1);
        // The figures under it, to the dB, where they do not fit beside.
        const struct {
            bool known;
            double v;
            chart_role role;
        } figures[] = {{d.has_signal, d.signal, role_signal},
                       {d.has_noise, d.noise, role_noise},
                       {n > 0 && d.has_signal, d.headroom, r == role_label ? role_good : r}};
        for (int k = 0; k < table; ++k)
            if (figures[k].known)
                cv.text(x0, axis + 2 + k, decoded(fixed_text(figures[k].v, 0), false),
                        figures[k].role, cw - 1);
    }
    const char *heads[] = {"sig", "noi", "room"};
    for (int k = 0; k < table; ++k)
        cv.text(0, axis + 2 + k, decoded(heads[k], false), role_scale, 4);
}

} // namespace

void draw_chart(const results &m, chart_cell *cells, int cols, int rows, bool unicode,
                const std::optional<double> &peaks) {
    for (int i = 0; i < cols * rows; ++i)
        cells[i] = {U' ', role_blank};
    if (!m.calculated || cols < 36 || rows < 10) return;
    canvas cv{cells, cols, rows};
    plan p = plan_for(m, cols, rows, unicode, peaks.has_value());
    int y = 0;
    for (const std::u32string &l : p.title)
        cv.text(0, y++, l, role_title, cols);
    draw_plot(cv, m, unicode, y, scale_for(m, p.plot_rows, peaks), cols, p.table, peaks);
    y += p.plot_rows + 2 + p.table;
    for (const std::u32string &l : p.notes)
        cv.text(0, y++, l, role_note, cols);
    for (const std::u32string &l : p.legend)
        cv.text(0, y++, l, role_note, cols);
}

std::string chart_text(const results &m, int cols, bool unicode,
                       const std::optional<double> &peaks) {
    // About 10 dB a row, within bounds that keep it on a page.
    plan p = plan_for(m, cols, 1000, unicode, peaks.has_value());
    int fixed_rows = 1000 - p.plot_rows;
    double lo, hi;
    scale_span(m, lo, hi, peaks);
    int plot = lo <= hi ? static_cast<int>((hi - lo) / 10) + 3 : 12;
    int rows = std::clamp(plot, 12, 36) + fixed_rows;
    std::vector<chart_cell> cells(static_cast<std::size_t>(cols * rows));
    draw_chart(m, cells.data(), cols, rows, unicode, peaks);
    std::string out;
    for (int y = 0; y < rows; ++y) {
        std::string line;
        for (int x = 0; x < cols; ++x) {
            append_utf8(line, cells[static_cast<std::size_t>(y * cols + x)].ch);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

bool chart_utf8() {
    const char *cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}
