// The level diagram drawn in character cells.
#include "views/chart.h"

#include "base/text.h"
#include "base/wrap.h"

#include "views/words.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <langinfo.h>
#include <vector>

namespace {

// The characters of each mark, Unicode and ASCII. Each state of the band
// between signal and clip has its own, so that none needs colour to show.
struct glyphs {
    char32_t axis, tick, corner, foot, rule, signal, noise, clip, room, tight, over, range, drowned,
        limit, dominant, peak, peak_over;
};
constexpr glyphs block{U'│', U'┤', U'└', U'┴', U'─', U'━', U'┅', U'▬', U'▓',
                       U'▒', U'╳', U'░', U'!', U'▼', U'♦', U'┈', U'▲'};
constexpr glyphs plain{'|', '+', '+', '+', '-', '*', '~', '=', '#',
                       '&', 'X', ':', '!', 'v', '%', '^', '@'};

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

// The scale: dBm of the plot's top row, dB per row, and the rows it takes.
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
    bool tick(int r) const { return multiple(r, 10) || multiple(r, label_step()); }
    // Labelled every other row.
    double label_step() const { return 2 * per_row; }
};

// The finest of 5, 10, 20 and 25 dB a row (coarser only where even 25 will
// not hold the levels) whose rows hold every level, with a row to spare
// above and below where the rows allow, else above only. The top row
// on a multiple of the step, so that the labels fall on round values.
scale scale_for(const results &m, int rows, const std::optional<double> &peaks) {
    double lo, hi;
    scale_span(m, lo, hi, peaks);
    // The row above the levels first, as a tag over a column goes there.
    const int margins[][2] = {{1, 1}, {1, 0}, {0, 0}};
    for (double p : {5.0, 10.0, 20.0, 25.0})
        for (const auto &margin : margins) {
            double top = std::ceil(hi / p) * p;
            if (std::lround((top - hi) / p) < margin[0]) top += p;
            int need = static_cast<int>(std::lround((top - lo) / p)) + 1 + margin[1];
            if (need <= rows) return {top, p, need};
        }
    for (double p = 50;; p *= 2) {
        double top = std::ceil(hi / p) * p;
        int need = static_cast<int>(std::lround((top - lo) / p)) + 1;
        if (need <= rows || p > 1e6) return {top, p, std::min(need, rows)};
    }
}

// What the plot needs beside its own rows.
struct plan {
    std::vector<std::u32string> title, notes, legend;
    int table; // rows of figures under the labels, where the columns are too narrow beside the bars
    int plot_rows;
};

// Which marks the chart shows, so that the legend names those only.
struct shown_marks {
    bool peaks = false, tight = false, over = false, drowned = false, clipped = false,
         limit = false, peaks_over = false;
};

// The tag over a device's column: clipped, else the limit, else its peaks
// clip; the limit is the least peak headroom too, as it is the least
// headroom less the same peaks.
enum class tag_kind { none, clip, limit };
tag_kind tag_of(const node_result &d, const std::optional<double> &peaks) {
    if (!d.has_signal) return tag_kind::none;
    if (d.clipped) return tag_kind::clip;
    if (d.at_limit) return tag_kind::limit;
    return peaks && peaks_clip(d, *peaks) ? tag_kind::clip : tag_kind::none;
}

shown_marks marks_of(const results &m, const std::optional<double> &peaks) {
    shown_marks k;
    k.peaks = peaks.has_value();
    for (int n = 1; n <= m.device_count(); ++n) {
        const node_result &d = m.node[n];
        if (!d.has_signal) continue;
        k.over = k.over || d.clipped;
        k.clipped = k.clipped || tag_of(d, peaks) == tag_kind::clip;
        k.limit = k.limit || tag_of(d, peaks) == tag_kind::limit;
        k.peaks_over = k.peaks_over || (peaks && peaks_clip(d, *peaks));
        k.tight = k.tight || (!d.clipped && d.headroom < 10.0);
    }
    for (int n = 0; n <= m.device_count(); ++n) {
        const node_result &d = m.node[n];
        k.drowned = k.drowned || (d.has_signal && d.has_noise && d.noise > d.signal);
    }
    return k;
}

// The tags over a column, which need no colour to read.
constexpr const char *limit_tag = "LIMIT", *clip_tag = "CLIP";

// Each item held on one line when wrapped: its blanks are 0x01 until then.
// Short, where the view has few rows: one line, as few words as will do.
std::u32string legend_of(const glyphs &g, bool unicode, const shown_marks &k, bool brief) {
    std::u32string s;
    auto item = [&](std::u32string mark, const char *what, const char *few) {
        if (!s.empty()) s += brief ? U" " : U"  ";
        s += mark;
        if (!*(brief ? few : what)) return;
        s += U'\x01';
        std::u32string w = decoded(brief ? few : what, unicode);
        std::replace(w.begin(), w.end(), U' ', U'\x01');
        s += w;
    };
    item({g.signal}, "signal", "sig");
    if (k.peaks) item({g.peak}, "peaks", "pk");
    if (k.peaks_over) item({g.peak_over}, "peaks over clip", "pk>clip");
    item({g.noise}, "noise", "noi");
    item({g.clip}, "clip", "clip");
    item({g.room}, "headroom", "HR");
    if (k.tight) item({g.tight}, "under 10 dB", "<10");
    if (k.over) item({g.over}, "over clip", "over");
    item({g.range}, "dynamic range", "DR");
    if (k.drowned) item({g.drowned}, "noise over signal", "N>S");
    if (k.limit) item(decoded(limit_tag, false), "least headroom", "");
    if (k.clipped) item(decoded(clip_tag, false), "clipped", "");
    item({g.dominant}, "noise-dominant", "N-dom");
    return s;
}

// Columns too narrow for the values beside the bars, or for the labels.
bool narrow(int cols, int nodes) {
    return (cols - 5) / nodes < 11;
}

plan plan_for(const results &m, int cols, int rows, bool unicode,
              const std::optional<double> &peaks, const std::string &scales = {}) {
    plan p;
    const shown_marks shown = marks_of(m, peaks);
    std::vector<std::string> notes = {limit_note(m, peaks), noise_note(m)};
    if (!scales.empty()) notes.push_back(scales);
    p.table = 0;
    if (narrow(cols, static_cast<int>(m.node.size()))) {
        // The columns show device numbers; the labels go in a key.
        // Each entry kept on one line: its blanks are held as 0x01 until
        // the key is wrapped.
        std::string key;
        for (int n = 1; n <= m.device_count(); ++n) {
            std::string e = node_called(m, n);
            std::replace(e.begin(), e.end(), ' ', '\x01');
            key += (n > 1 ? "  " : "") + e;
        }
        notes.insert(notes.begin(), key);
        p.table = 3;
        // A figure cut to its column would read as another number ("-2"
        // for -20): the figures under the columns only where each fits.
        const int room = (cols - 5) / static_cast<int>(m.node.size()) - 1;
        for (int n = 0; n <= m.device_count(); ++n) {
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
    const glyphs &g = unicode ? block : plain;
    p.legend = lines(legend_of(g, unicode, shown, false));
    // Plot, axis and labels first, and the legend, on one line where rows
    // are short; then the notes, the figures and the title as room allows.
    auto plot = [&] {
        return rows - 2 - p.table -
               static_cast<int>(p.notes.size() + p.title.size() + p.legend.size());
    };
    if (plot() < 12 && p.legend.size() > 1) p.legend = lines(legend_of(g, unicode, shown, true));
    while (plot() < 8 && !p.title.empty())
        p.title.pop_back();
    while (plot() < 8 && p.notes.size() > 2)
        p.notes.pop_back();
    if (plot() < 7) p.table = 0;
    while (plot() < 6 && !p.notes.empty())
        p.notes.pop_back();
    p.plot_rows = plot();
    return p;
}

// Where the digital and acoustic parts stand on the one scale, in words:
// "dBFS at 2 ADC to 3 fader: the scale less 18".
std::string scales_note(const results &m, const domain_plot &dp, const diagram_look &look) {
    std::string s;
    for (const domain_span &sp : dp.spans) {
        if (sp.domain == signal_domain::analog) continue;
        const double off = sp.offset - look.unit_offset;
        s += (s.empty() ? "Scales: the axis in " + look.unit + "; " : "; ") +
             unit_on_plot(sp.domain, look) + " at " + node_called(m, sp.first) +
             (sp.last > sp.first ? " to " + node_called(m, sp.last) : "") + ": the axis " +
             (off >= 0 ? "less " + fixed_text(off) : "plus " + fixed_text(-off));
        if (sp.domain == signal_domain::digital)
            s += " (" + fixed_text(-sp.full_scale, 0) + " dBFS = 0 dBu)";
    }
    return s.empty() ? s : s + ".";
}

// Whether a figure was left out for want of a blank before the next
// column's marks.
bool draw_plot(canvas &cv, const results &m, bool unicode, int y0, const scale &s, int cols,
               int table, const std::optional<double> &peaks, int narrower, const domain_plot &dp,
               const std::string &unit) {
    const glyphs &g = unicode ? block : plain;
    const int left = 5; // four characters of scale and the axis
    const int nodes = static_cast<int>(m.node.size());
    int cw = (cols - left) / nodes;
    // The bar, then its values beside it when the column has room.
    bool values = !narrow(cols, static_cast<int>(m.node.size()));
    int bw = values ? std::clamp(cw - 8, 3, std::max(4, cw / 2)) : std::max(1, std::min(4, cw - 2));
    // Narrower, down to 3, where a figure would reach the next column's
    // marks: the caller draws it again so.
    if (values) bw = std::max(std::min(bw, 3), bw - narrower);
    bool crowded = false;

    // The scale: a tick every 10 dB, labels on round values two rows apart.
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
    // The scale's unit, in the corner under its figures.
    if (dp.any)
        cv.text(0, axis, decoded(unit, false), role_scale, 4);
    else
        cv.text(0, axis, U"dBm", role_scale, 3);
    for (int x = left; x < left + nodes * cw; ++x)
        cv.put(x, axis, g.rule, role_scale);

    // The marks of every column first, then the figures, so that a figure
    // knows the next column's marks and keeps a blank before them.
    std::vector<char> tagged_at(static_cast<std::size_t>(nodes), 0);
    for (int pass = 0; pass < 2; ++pass)
        for (int n = 0; n <= m.device_count(); ++n) {
            const node_result &d = m.node[n];
            int x0 = left + n * cw + (values ? 0 : 1);
            if (pass == 0) cv.put(x0 + bw / 2, axis, g.foot, role_scale);
            int rs = d.has_signal ? s.row(d.signal) : -1, rn = d.has_noise ? s.row(d.noise) : -1;
            int rc = n > 0 ? s.row(d.clip) : -1;
            int rp = d.has_signal && peaks ? s.row(d.signal + *peaks) : -1;
            // The rows between two lines, under the lines' marks; where there
            // are none, one cell of the band on the line at `at`, over its
            // mark, so that a band thinner than a row shows.
            struct thin_cell {
                int row = -1;
                char32_t ch = 0;
                chart_role role = role_blank;
            } thin_cells[2];
            int thins = 0;
            auto band = [&](int a, int b, char32_t ch, chart_role role, int at) {
                if (std::max(a, b) - std::min(a, b) < 2) {
                    thin_cells[thins++] = {at, ch, role};
                    return;
                }
                for (int r = std::min(a, b) + 1; r < std::max(a, b); ++r)
                    for (int i = 0; i < bw; ++i)
                        cv.put(x0 + i, y0 + r, ch, role);
            };
            const bool over = n > 0 && d.clipped;
            const bool tight = n > 0 && !over && d.headroom < 10.0;
            const bool drowned = d.has_signal && d.has_noise && d.noise > d.signal;
            const bool pclip = n > 0 && peaks && peaks_clip(d, *peaks);
            const tag_kind tag_k = n > 0 ? tag_of(d, peaks) : tag_kind::none;
            const bool tag_clip = tag_k == tag_kind::clip;
            // The lines; where the scale puts two or three on one row they
            // share the bar's width, the peaks first and the noise last, so
            // that none is lost; the figure beside the bar is its last mark's.
            struct mark {
                int row;
                char32_t ch;
                chart_role role;
            } marks[] = {{rp, pclip ? g.peak_over : g.peak, pclip ? role_clipped : role_signal},
                         {rs, g.signal, role_signal},
                         {rc, g.clip, role_clip},
                         {rn, n == m.dominant ? g.dominant : g.noise, role_noise}};
            auto beside = [&](const mark &k) {
                for (const mark &o : marks)
                    if (&o > &k && o.row == k.row) return false;
                return true;
            };
            int high = rc;
            for (int r : {rs, rn, rp})
                if (r >= 0) high = std::min(high, r);
            bool tagged = tagged_at[static_cast<std::size_t>(n)] != 0;
            if (pass == 0) {
                // The bands first, under the lines. Noise over the signal leaves
                // no dynamic range to show, and no headroom under the noise: the
                // headroom band starts at the noise line, where it is under clip.
                if (rs >= 0 && rn >= 0 && (rs != rn || drowned))
                    band(rs, rn, drowned ? g.drowned : g.range, drowned ? role_drowned : role_range,
                         drowned ? rs : rn);
                const int room_from = drowned && !over ? rn : rs;
                if (room_from >= 0 && rc >= 0 && (over || !drowned || rn > rc))
                    band(room_from, rc,
                         over    ? g.over
                         : tight ? g.tight
                                 : g.room,
                         over    ? role_clipped
                         : tight ? role_tight
                                 : role_good,
                         rc);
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
                for (int i = 0; i < thins; ++i)
                    cv.put(x0 + std::max(0, bw - 1 - i), y0 + thin_cells[i].row, thin_cells[i].ch,
                           thin_cells[i].role);
                // The limit's tag over the column, a clipped device's its own; where
                // the column is too narrow for the word, the mark alone.
                if (tag_k != tag_kind::none && high > 0) {
                    int y = y0 + high - 1;
                    std::u32string tag = decoded(tag_clip ? clip_tag : limit_tag, false);
                    int len = static_cast<int>(tag.size()), room = cw - (values ? 1 : 2);
                    int tx = x0 + std::max(0, (bw - len) / 2);
                    chart_role role = tag_clip ? role_clipped : role_limit;
                    if (len <= room && cv.free(tx, y, len))
                        cv.text(tx, y, tag, role, room), tagged = true;
                    else if (cv.free(x0 + bw / 2, y, 1))
                        cv.put(x0 + bw / 2, y, tag_clip ? g.over : g.limit, role), tagged = true;
                }
                tagged_at[static_cast<std::size_t>(n)] = tagged;
                continue;
            }

            if (!values) continue;
            // Each figure on its mark's row beside the bar, with a blank before
            // and after it: where the row is taken, none, so that no figure
            // stands on a row without its mark or out of the levels' order.
            const int vx = x0 + bw + 1, room = cw - bw - 1;
            // nudge: where the cell before is taken (a tag wider than the bar),
            // one column further right.
            auto value = [&](int r, const std::u32string &t, std::initializer_list<int> moves,
                             bool nudge = false, chart_role role = role_value) {
                for (int dr : moves) {
                    int y = r + dr;
                    if (y < 0 || y >= s.rows) continue;
                    int at = vx, left = room;
                    // A blank before it too, so that it joins no tag.
                    if (!cv.free(at - 1, y0 + y, left + 1)) {
                        if (!nudge || !cv.free(at, y0 + y, left)) continue;
                        ++at, --left;
                    }
                    if (static_cast<int>(t.size()) > left) {
                        if (at == vx) return false;
                        continue;
                    }
                    // A blank after it too, before the next column's marks.
                    const int end = at + static_cast<int>(t.size());
                    if (end < cv.w && !cv.free(end, y0 + y, 1)) {
                        crowded = crowded || bw > 3;
                        continue;
                    }
                    cv.text(at, y0 + y, t, role, left);
                    // An overload's figure opens with the clipped tag, which
                    // takes the tag's role and stands for it.
                    const std::u32string word = decoded(clip_tag, false) + U" ";
                    if (std::size_t k = t.find(word); k != std::u32string::npos) {
                        cv.text(at + static_cast<int>(k), y0 + y, word.substr(0, word.size() - 1),
                                role_clipped, left);
                        tagged = true;
                    }
                    return true;
                }
                return false;
            };
            // In the node's own unit, from its place on the scale.
            auto figure = [&](double v) { return decoded(fixed_text(dp.shown(m, n, v)), false); };
            const mark &signal_mark = marks[1], &clip_mark = marks[2], &noise_mark = marks[3];
            if (rs >= 0 && beside(signal_mark)) value(rs, figure(d.signal), {0});
            if (rn >= 0 && beside(noise_mark)) value(rn, figure(d.noise), {0});
            if (rc >= 0 && beside(clip_mark)) {
                // A headroom or overload too thin for the band to show its size
                // has its figure beside the clip's; where both do not fit, it
                // alone, as the scale shows about where the clip is but not
                // how far a band under a row reaches.
                bool thin = rs >= 0 && std::abs(rs - rc) < 2;
                std::u32string extra;
                if (thin)
                    extra = decoded(over ? "CLIP +" + fixed_text(-d.headroom, 0)
                                         : "HR " + fixed_text(d.headroom, 0),
                                    false);
                if (!thin || !value(rc, figure(d.clip) + U" " + extra, {0}))
                    value(rc, thin ? extra : figure(d.clip), {0});
            }
            // No row above the column's highest mark: the tag beside it.
            if (tag_k != tag_kind::none && high == 0 && !tagged)
                value(high, decoded(tag_clip ? clip_tag : limit_tag, false), {0, 1, 2}, true,
                      tag_clip ? role_clipped : role_limit);
        }

    // The labels under their columns.
    for (int n = 0; n <= m.device_count(); ++n) {
        int x0 = left + n * cw + (values ? 0 : 1);
        std::string l = !values  ? (n == 0 ? "in" : std::to_string(n))
                        : n == 0 ? "input"
                                 : utf8_of(node_called(m, n).c_str());
        // The labels in the terminal's own colour: the bands, their
        // one-cell marks and the tags show each state.
        const node_result &d = m.node[n];
        cv.text(x0, axis + 1, decoded(l, unicode), role_label, cw - 1);
        // The figures under it, to the dB, where they do not fit beside.
        const struct {
            bool known;
            double v;
        } figures[] = {{d.has_signal, dp.shown(m, n, d.signal)},
                       {d.has_noise, dp.shown(m, n, d.noise)},
                       {n > 0 && d.has_signal, d.headroom}};
        for (int k = 0; k < table; ++k)
            if (figures[k].known)
                cv.text(x0, axis + 2 + k, decoded(fixed_text(figures[k].v, 0), false), role_value,
                        cw - 1);
    }
    const char *heads[] = {"sig", "noi", "room"};
    for (int k = 0; k < table; ++k)
        cv.text(0, axis + 2 + k, decoded(heads[k], false), role_scale, 4);
    return crowded;
}

// The legend's marks in the roles of the marks they name; its words stay
// in the notes' role.
void colour_legend(canvas &cv, int y, const glyphs &g) {
    const struct {
        char32_t ch;
        chart_role role;
    } keys[] = {{g.signal, role_signal},   {g.peak, role_signal},   {g.peak_over, role_clipped},
                {g.noise, role_noise},     {g.clip, role_clip},     {g.room, role_good},
                {g.tight, role_tight},     {g.over, role_clipped},  {g.range, role_range},
                {g.drowned, role_drowned}, {g.dominant, role_noise}};
    auto at = [&](int x) { return x < 0 || x >= cv.w ? U' ' : cv.c[y * cv.w + x].ch; };
    for (int x = 0; x < cv.w; ++x) {
        if (at(x - 1) != U' ') continue;
        if (at(x + 1) == U' ')
            for (const auto &k : keys)
                if (at(x) == k.ch) cv.put(x, y, k.ch, k.role);
        // A tag: a whole word in capitals.
        for (auto [tag, role] : {std::pair{limit_tag, role_limit}, {clip_tag, role_clipped}}) {
            std::u32string t = decoded(tag, false);
            int len = static_cast<int>(t.size());
            bool same = at(x + len) == U' ';
            for (int i = 0; i < len; ++i)
                same = same && at(x + i) == t[static_cast<std::size_t>(i)];
            if (same) cv.text(x, y, t, role, len);
        }
    }
}

} // namespace

void draw_chart(const results &given, chart_cell *cells, int cols, int rows, bool unicode,
                const std::optional<double> &peaks, const diagram_look &look) {
    for (int i = 0; i < cols * rows; ++i)
        cells[i] = {U' ', role_blank};
    if (!given.calculated || cols < 36 || rows < 10) return;
    canvas cv{cells, cols, rows};
    const domain_plot dp = plot_of(given, look);
    results moved;
    if (dp.any) moved = on_plot(given, dp);
    const results &m = dp.any ? moved : given;
    plan p = plan_for(m, cols, rows, unicode, peaks, scales_note(given, dp, look));
    int y = 0;
    for (const std::u32string &l : p.title)
        cv.text(0, y++, l, role_title, cols);
    scale sc = scale_for(m, p.plot_rows, peaks);
    for (int narrower = 0;; ++narrower) {
        if (!draw_plot(cv, m, unicode, y, sc, cols, p.table, peaks, narrower, dp, look.unit)) break;
        for (int i = y * cols; i < cols * rows; ++i)
            cells[i] = {U' ', role_blank};
    }
    y += sc.rows + 2 + p.table;
    for (const std::u32string &l : p.notes)
        cv.text(0, y++, l, role_note, cols);
    for (const std::u32string &l : p.legend) {
        cv.text(0, y, l, role_note, cols);
        colour_legend(cv, y++, unicode ? block : plain);
    }
}

std::string chart_text(const results &m, int cols, bool unicode, const std::optional<double> &peaks,
                       const diagram_look &look) {
    // About 10 dB a row, within bounds that keep it on a page.
    const domain_plot dp = plot_of(m, look);
    const results moved = dp.any ? on_plot(m, dp) : results{};
    plan p = plan_for(dp.any ? moved : m, cols, 1000, unicode, peaks, scales_note(m, dp, look));
    int fixed_rows = 1000 - p.plot_rows;
    double lo, hi;
    scale_span(dp.any ? moved : m, lo, hi, peaks);
    int plot = lo <= hi ? static_cast<int>((hi - lo) / 10) + 4 : 12;
    int rows = std::clamp(plot, 12, 36) + fixed_rows;
    std::vector<chart_cell> cells(static_cast<std::size_t>(cols * rows));
    draw_chart(m, cells.data(), cols, rows, unicode, peaks, look);
    std::string out;
    for (int y = 0; y < rows; ++y) {
        std::string line;
        for (int x = 0; x < cols; ++x) {
            append_utf8(line, cells[static_cast<std::size_t>(y * cols + x)].ch);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    // The rows the plot did not need.
    while (out.size() > 1 && out.ends_with("\n\n"))
        out.pop_back();
    return out;
}

bool chart_utf8() {
    const char *cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}
