// The level diagram's picture of the demonstration chain: the PNG checked at
// computed pixels, the SVG's text read by an XML parser, and every format
// the same bytes each time.
#include "png_pixels.h"
#include "scenario.h"
#include "sheets.h"

#include "app/model.h"
#include "base/text.h"
#include "chain/compute.h"
#include "formats/json.h"
#include "views/picture.h"
#include "views/picture_scale.h"
#include "views/words.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

results demo_model() {
    run_program(demo_keys());
    return sheet_results();
}

constexpr unsigned signal_blue = 0x0D3380, clip_black = 0x29292E;

TEST(Picture, PngHasTheSignalAtEachNodeAndEachClipBarAtItsLevel) {
    results m = demo_model();
    std::string png = diagram_bytes(m, picture_format::png);
    ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    pixels p(png);
    ASSERT_EQ(cairo_surface_status(p.s), CAIRO_STATUS_SUCCESS);
    picture_layout g = diagram_layout(m, {}, false);
    EXPECT_EQ(p.width(), static_cast<int>(g.width));
    EXPECT_EQ(p.height(), static_cast<int>(g.height));
    // The scale holds every level with room to spare.
    EXPECT_GE(g.db_top, 40.0);
    EXPECT_LE(g.db_bottom, -124.0);
    const double signal[] = {-56, 4, -26, 4, -28, 4}, clip[] = {0, 24, 40, 24, 40, 24};
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        double x = g.x(n);
        double y = g.top + (g.bottom - g.top) * (g.db_top - signal[n]) / (g.db_top - g.db_bottom);
        EXPECT_TRUE(near_colour(p.at(x, y), signal_blue)) << std::hex << p.at(x, y);
        if (n == 0) continue;
        // The clip bar, looked for down the column left of the bands: the
        // middle of its run of clip colour lies on the level within a pixel.
        double want = g.top + (g.bottom - g.top) * (g.db_top - clip[n]) / (g.db_top - g.db_bottom);
        double bx = x - (g.right - g.left) / 6 * 0.24;
        int first = -1, last = -1;
        for (int yy = static_cast<int>(want) - 12; yy <= static_cast<int>(want) + 12; ++yy)
            if (near_colour(p.at(bx, yy), clip_black, 10)) {
                if (first < 0) first = yy;
                last = yy;
            }
        ASSERT_GE(first, 0) << "no clip bar near y " << want;
        EXPECT_NEAR((first + last) / 2.0, want, 1.0);
        EXPECT_LE(last - first, 6);
    }
}

// With peaks, a tick across each column at the peak level: the signal's
// blue, vermilion where the peaks pass the clip level; the scale grows to hold
// them. Without, nothing there.
TEST(Picture, PeaksAreMarkedAtEachNodeOnlyWhenGiven) {
    results m = demo_model();
    const double peaks = 30, signal[] = {-56, 4, -26, 4, -28, 4};
    pixels with(diagram_bytes(m, picture_format::png, peaks)),
        without(diagram_bytes(m, picture_format::png));
    picture_layout g = diagram_layout(m, peaks, false), plain = diagram_layout(m, {}, false);
    EXPECT_GE(g.db_top, 34.0);
    constexpr unsigned clipped_red = 0xD65E00; // vermilion
    const double bw = (g.right - g.left) / g.nodes * 0.30;
    auto found = [&](const pixels &p, const picture_layout &l, int n, unsigned colour) {
        for (int dy = -1; dy <= 1; ++dy)
            if (near_colour(p.at(l.x(n) + bw / 4, l.y(signal[n] + peaks) + dy), colour, 10))
                return true;
        return false;
    };
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        bool clips = n % 2 == 1; // the amplifiers, with 20 dB of headroom
        EXPECT_TRUE(found(with, g, n, clips ? clipped_red : signal_blue));
        EXPECT_FALSE(found(without, plain, n, signal_blue));
        EXPECT_FALSE(found(without, plain, n, clipped_red));
    }
    EXPECT_EQ(diagram_svg(m).find("peaks"), std::string::npos);
    EXPECT_NE(diagram_svg(m, peaks).find(">peaks</text>"), std::string::npos);
}

// Every <text> and the <title>, their character data joined by newlines.
struct svg_text {
    std::string all, current;
    int depth = 0;
    int elements = 0;
};

void on_start(void *d, const XML_Char *name, const XML_Char **) {
    auto *t = static_cast<svg_text *>(d);
    ++t->elements;
    if (std::strcmp(name, "text") == 0 || std::strcmp(name, "title") == 0) ++t->depth;
}

void on_end(void *d, const XML_Char *name) {
    auto *t = static_cast<svg_text *>(d);
    if ((std::strcmp(name, "text") == 0 || std::strcmp(name, "title") == 0) && t->depth) {
        --t->depth;
        t->all += t->current + "\n";
        t->current.clear();
    }
}

void on_chars(void *d, const XML_Char *s, int len) {
    auto *t = static_cast<svg_text *>(d);
    if (t->depth) t->current.append(s, static_cast<std::size_t>(len));
}

svg_text svg_texts_of(const std::string &svg) {
    XML_Parser xp = XML_ParserCreate("UTF-8");
    svg_text t;
    XML_SetUserData(xp, &t);
    XML_SetElementHandler(xp, on_start, on_end);
    XML_SetCharacterDataHandler(xp, on_chars);
    EXPECT_EQ(XML_Parse(xp, svg.data(), static_cast<int>(svg.size()), 1), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(xp)) << " at line " << XML_GetCurrentLineNumber(xp);
    XML_ParserFree(xp);
    return t;
}

// The file's SVG says everything; the one for a page leaves the heading
// and the notes to the page, which says them in its own text.
TEST(Picture, SvgTextHoldsTheChainIdTheLabelsAndTheValues) {
    results m = demo_model();
    for (bool in_page : {false, true}) {
        SCOPED_TRACE(in_page ? "inline" : "file");
        svg_text t = svg_texts_of(in_page ? diagram_svg(m) : diagram_bytes(m, picture_format::svg));
        EXPECT_GT(t.elements, 100);
        auto count_line = [&](const std::string &s) {
            std::string all = "\n" + t.all;
            int k = 0;
            for (std::size_t at = all.find("\n" + s + "\n"); at != std::string::npos;
                 at = all.find("\n" + s + "\n", at + 1))
                ++k;
            return k;
        };
        auto has_line = [&](const std::string &s) { return count_line(s) > 0; };
        // In the <title>, and as the drawn heading in the file only.
        EXPECT_EQ(count_line(picture::demo_id), in_page ? 1 : 2) << t.all;
        for (const auto &d : picture::demo_devices)
            EXPECT_TRUE(has_line(d.label)) << d.label;
        EXPECT_TRUE(has_line("input"));
        for (const char *v : {"-56.00", "-124.00", "4.00", "-26.00", "-28.00", "-63.97", "-93.97",
                              "-63.95", "-95.95", "-63.93", "clip 24.00", "clip 40.00", "headroom",
                              "dynamic", "range", "66.00 dB", "67.93 dB", "68.00 dB"})
            EXPECT_TRUE(has_line(v)) << v;
        // The band has one name, the legend's.
        EXPECT_FALSE(has_line("S/N")) << t.all;
        EXPECT_EQ(t.all.find("Limit: 1 pre amp, 3 mix amp, 5 out amp with 20.00 dB headroom") !=
                      std::string::npos,
                  !in_page);
        EXPECT_EQ(t.all.find("Noise-dominant: input, 98.4% of the output noise power") !=
                      std::string::npos,
                  !in_page);
    }
}

TEST(Picture, TheSameChainGivesTheSameBytes) {
    results m = demo_model();
    for (picture_format f : {picture_format::svg, picture_format::png, picture_format::pdf}) {
        std::string a = diagram_bytes(m, f), b = diagram_bytes(m, f);
        EXPECT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == b) << "format " << static_cast<int>(f);
    }
    // Inline, the same SVG without the file's XML declaration.
    std::string file = diagram_bytes(m, picture_format::svg), inline_svg = diagram_svg(m);
    EXPECT_TRUE(file.starts_with("<?xml "));
    EXPECT_TRUE(inline_svg.starts_with("<svg "));
    EXPECT_TRUE(inline_svg == diagram_svg(m));
}

TEST(Picture, PdfDateComesFromSourceDateEpoch) {
    results m = demo_model();
    const char *old = std::getenv("SOURCE_DATE_EPOCH");
    std::string keep = old ? old : "";
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1); // 2023-11-14 22:13:20 UTC
    std::string pdf = diagram_bytes(m, picture_format::pdf);
    unsetenv("SOURCE_DATE_EPOCH");
    std::string fixed = diagram_bytes(m, picture_format::pdf);
    if (old) setenv("SOURCE_DATE_EPOCH", keep.c_str(), 1);
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    EXPECT_NE(pdf.find("/CreationDate (20231114221320"), std::string::npos);
    EXPECT_NE(fixed.find("/CreationDate (20260101000000"), std::string::npos);
}

// Only a plain count of seconds up to the end of 9999 is taken; anything
// else is ignored as if unset, by the HTML page's clock and the PDF's fixed
// date alike.
TEST(Picture, SourceDateEpochOutOfRangeOrMalformedIsIgnored) {
    results m = demo_model();
    const char *old = std::getenv("SOURCE_DATE_EPOCH");
    std::string keep = old ? old : "";
    struct {
        const char *value;
        long long taken; // -1: ignored
        const char *pdf;
    } cases[] = {
        {"0", 0, "(19700101000000"},
        {"1700000000", 1700000000, "(20231114221320"},
        {"253402300799", 253402300799, "(99991231235959"},
        {"253402300800", -1, "(20260101000000"},
        {"219250468000000000", -1, "(20260101000000"},
        {"99999999999999999999999", -1, "(20260101000000"},
        {"-1", -1, "(20260101000000"},
        {"+5", -1, "(20260101000000"},
        {" 5", -1, "(20260101000000"},
        {"5 ", -1, "(20260101000000"},
        {"1e9", -1, "(20260101000000"},
        {"", -1, "(20260101000000"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string("SOURCE_DATE_EPOCH=") + k.value);
        setenv("SOURCE_DATE_EPOCH", k.value, 1);
        EXPECT_EQ(static_cast<long long>(source_date(42)), k.taken < 0 ? 42 : k.taken);
        std::string pdf = diagram_bytes(m, picture_format::pdf);
        EXPECT_NE(pdf.find(std::string("/CreationDate ") + k.pdf), std::string::npos);
    }
    if (old)
        setenv("SOURCE_DATE_EPOCH", keep.c_str(), 1);
    else
        unsetenv("SOURCE_DATE_EPOCH");
}

// The SVG's texts with where they stand: the left end of the baseline.
struct placed_text {
    std::string s;
    double x, y, size;
    bool bold;
};

struct svg_placed {
    std::vector<placed_text> all;
    int depth = 0;
    placed_text cur;
};

void on_placed_start(void *d, const XML_Char *name, const XML_Char **attrs) {
    auto *t = static_cast<svg_placed *>(d);
    if (std::strcmp(name, "text") != 0) return;
    ++t->depth;
    t->cur = {"", 0, 0, 0, false};
    for (int i = 0; attrs[i]; i += 2) {
        std::string k = attrs[i];
        if (k == "x") t->cur.x = std::strtod(attrs[i + 1], nullptr);
        if (k == "y") t->cur.y = std::strtod(attrs[i + 1], nullptr);
        if (k == "font-size") t->cur.size = std::strtod(attrs[i + 1], nullptr);
        if (k == "font-weight") t->cur.bold = true;
    }
}

void on_placed_end(void *d, const XML_Char *name) {
    auto *t = static_cast<svg_placed *>(d);
    if (std::strcmp(name, "text") == 0 && t->depth) {
        --t->depth;
        t->all.push_back(t->cur);
    }
}

void on_placed_chars(void *d, const XML_Char *s, int len) {
    auto *t = static_cast<svg_placed *>(d);
    if (t->depth) t->cur.s.append(s, static_cast<std::size_t>(len));
}

std::vector<placed_text> placed_texts(const std::string &svg) {
    svg_placed t;
    XML_Parser xp = XML_ParserCreate("UTF-8");
    XML_SetUserData(xp, &t);
    XML_SetElementHandler(xp, on_placed_start, on_placed_end);
    XML_SetCharacterDataHandler(xp, on_placed_chars);
    bool ok = XML_Parse(xp, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(xp);
    return ok ? t.all : std::vector<placed_text>{};
}

// A text's ink, measured in the picture's own font: from a little above
// the digits' tops to the descenders.
struct text_extent {
    double x0, y0, x1, y1;
};
text_extent extent_of(const placed_text &t) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t *cr = cairo_create(s);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           t.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, t.size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, t.s.c_str(), &e);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return {t.x + e.x_bearing, t.y + e.y_bearing, t.x + e.x_bearing + e.width,
            t.y + e.y_bearing + e.height};
}

// Whether the segment from a to b passes through the extent, sampled at
// every half pixel.
bool segment_meets(const text_extent &r, double ax, double ay, double bx, double by) {
    double n = std::ceil(std::hypot(bx - ax, by - ay) * 2) + 1;
    for (double i = 0; i <= n; ++i) {
        double x = ax + (bx - ax) * i / n, y = ay + (by - ay) * i / n;
        if (x > r.x0 && x < r.x1 && y > r.y0 && y < r.y1) return true;
    }
    return false;
}

// No value crosses the signal line, the noise line or a clip bar; the
// signal's values stand above their points and the noise's below where
// the demonstration chain leaves room; the limit's tag is centred over its
// column. For the demonstration chain and one with a device clipped.
TEST(Picture, ValuesCrossNoLineAndTheTagsAreCentred) {
    struct tc {
        const char *keys;
        bool sides; // each value on its own side
    } cases[] = {{"", true}, {"1G70\rC24\r\r3G30\rC14\r\r4G-10\r\r", false}};
    for (const tc &c : cases) {
        SCOPED_TRACE(c.keys);
        run_program(*c.keys ? [&] {
            std::vector<std::string> k = demo_keys();
            for (const std::string &more : typed(c.keys))
                k.push_back(more);
            return k;
        }()
                            : demo_keys());
        results m = sheet_results();
        picture_layout g = diagram_layout(m, {}, false);
        std::vector<placed_text> texts = placed_texts(diagram_bytes(m, picture_format::svg));
        ASSERT_GT(texts.size(), 20u);
        const double colw = (g.right - g.left) / g.nodes, cw = colw * 0.56;
        int checked = 0;
        for (const placed_text &t : texts) {
            text_extent e = extent_of(t);
            if (e.y1 < g.top || e.y0 > g.bottom) continue; // the title, the labels, the notes
            SCOPED_TRACE(t.s);
            ++checked;
            for (int n = 0; n < m.device_count(); ++n) {
                EXPECT_FALSE(segment_meets(e, g.x(n), g.y(m.node[n].signal), g.x(n + 1),
                                           g.y(m.node[n + 1].signal)))
                    << "signal " << n;
                EXPECT_FALSE(segment_meets(e, g.x(n), g.y(m.node[n].noise), g.x(n + 1),
                                           g.y(m.node[n + 1].noise)))
                    << "noise " << n;
            }
            for (int n = 1; n <= m.device_count(); ++n) {
                double y = g.y(m.node[n].clip);
                EXPECT_FALSE(e.x0 < g.x(n) + cw / 2 && e.x1 > g.x(n) - cw / 2 && e.y0 < y + 2.5 &&
                             e.y1 > y - 2.5)
                    << "clip bar " << n;
            }
        }
        EXPECT_GE(checked, 3 * g.nodes);
        for (int n = 0; n <= m.device_count(); ++n) {
            SCOPED_TRACE("node " + std::to_string(n));
            auto find = [&](const std::string &s) -> const placed_text * {
                for (const placed_text &t : texts)
                    if (t.s == s && std::fabs(extent_of(t).x0 - g.x(n)) < colw * 0.75) return &t;
                return nullptr;
            };
            const placed_text *sig = find(fixed_text(m.node[n].signal));
            const placed_text *noi = find(fixed_text(m.node[n].noise));
            ASSERT_TRUE(sig && noi);
            if (c.sides) {
                EXPECT_LT(extent_of(*sig).y1, g.y(m.node[n].signal));
                EXPECT_GT(extent_of(*noi).y0, g.y(m.node[n].noise));
            }
            if (n == 0 || !(m.node[n].at_limit || m.node[n].clipped)) continue;
            const placed_text *tag = find(m.node[n].clipped ? "CLIPPED" : "LIMIT");
            ASSERT_TRUE(tag);
            text_extent e = extent_of(*tag);
            EXPECT_NEAR((e.x0 + e.x1) / 2, g.x(n), 1.5);
        }
    }
}

// Where the peaks reach a clip bar, the tick still shows: its ends stand
// past the bar's, in the signal's blue where the peaks only touch it, in
// vermilion past it. The limit's tag stays on the least headroom; a device
// that is not the limit and whose peaks clip is tagged clipped; the notes,
// wrapped to the page, say "(its peaks)".
TEST(Picture, PeaksAtTheClipBarShowAndThoseThatClipAreTagged) {
    results m = demo_model();
    constexpr unsigned clipped_red = 0xD65E00;
    struct tc {
        double peaks;
        const char *tags; // per device: L LIMIT, C CLIPPED, - none
        const char *note;
    } cases[] = {{20, "L-L-L", "0.00 dB for peaks 20.00 dB above the signal"},
                 {25, "L-L-L", "1 pre amp (its peaks)"},
                 {67, "LCL-L", "2 -attn1- (its peaks)"}};
    for (const tc &c : cases) {
        SCOPED_TRACE(c.peaks);
        pixels p(diagram_bytes(m, picture_format::png, c.peaks));
        picture_layout g = diagram_layout(m, c.peaks, false);
        EXPECT_EQ(p.height(), static_cast<int>(g.height));
        const double colw = (g.right - g.left) / g.nodes, cw = colw * 0.56;
        for (int n = 1; n <= 5; ++n) {
            SCOPED_TRACE("device " + std::to_string(n));
            const node_result &d = m.node[n];
            const unsigned want = peaks_clip(d, c.peaks) ? clipped_red : signal_blue;
            // The tick's ends, a few pixels outside the clip bar's: each
            // in the tick's colour on most of the rows it spans.
            for (double x : {g.x(n) - cw / 2 - 6, g.x(n) + cw / 2 + 6}) {
                int rows = 0;
                for (int dy = -4; dy <= 4; ++dy) {
                    bool here = false;
                    for (int dx = -1; dx <= 1; ++dx)
                        here = here ||
                               near_colour(p.at(x + dx, g.y(d.signal + c.peaks) + dy), want, 12);
                    rows += here;
                }
                EXPECT_GE(rows, 7) << x;
            }
        }
        std::vector<placed_text> texts =
            placed_texts(diagram_bytes(m, picture_format::svg, c.peaks));
        std::string all;
        for (const placed_text &t : texts)
            all += t.s + " ";
        EXPECT_NE(all.find(c.note), std::string::npos) << all;
        for (int n = 1; n <= 5; ++n) {
            SCOPED_TRACE("device " + std::to_string(n));
            auto tagged = [&](const char *tag) {
                for (const placed_text &t : texts)
                    if (t.s == tag &&
                        std::fabs((extent_of(t).x0 + extent_of(t).x1) / 2 - g.x(n)) < colw / 2)
                        return true;
                return false;
            };
            EXPECT_EQ(tagged("LIMIT"), c.tags[n - 1] == 'L');
            EXPECT_EQ(tagged("CLIPPED"), c.tags[n - 1] == 'C');
        }
        // Every line of the notes within the page.
        for (const placed_text &t : texts)
            EXPECT_LE(extent_of(t).x1, g.width) << t.s;
    }
}

// A pad before the preamp: the noise over the signal at every node.
constexpr const char *pad_first =
    R"({"input":{"signal":-120,"noise":-105},"devices":[{"gain":-20},)"
    R"({"gain":60,"clip":24,"snr":90}]})";

results of_json(const char *json);

// In the pictures of a long chain, a pad before a preamp and the
// demonstration chain with peaks: no two texts meet, the tags and the
// clip levels' figures included, and no text in a row's plot crosses that
// row's signal or noise line.
TEST(Picture, NoTwoTextsMeetInEveryRow) {
    std::string twenty = R"({"input":{"signal":-30,"noise":-120},"devices":[)";
    for (int i = 1; i <= 20; ++i)
        twenty += std::string(i > 1 ? "," : "") +
                  (i % 2 ? R"({"gain":20,"clip":24})" : R"({"gain":-20,"clip":30})");
    twenty += "]}";
    struct tc {
        const char *what;
        results m;
        std::optional<double> peaks;
    } cases[] = {{"twenty", of_json(twenty.c_str()), {}},
                 {"pad first", of_json(pad_first), {}},
                 {"demo, peaks 25", demo_model(), 25.0}};
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        const results &m = c.m;
        const picture_layout g = diagram_layout(m, c.peaks, false);
        std::vector<placed_text> texts =
            placed_texts(diagram_bytes(m, picture_format::svg, c.peaks));
        ASSERT_GT(texts.size(), 20u);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const text_extent e = extent_of(texts[i]);
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const text_extent f = extent_of(texts[j]);
                EXPECT_FALSE(e.x0 < f.x1 && f.x0 < e.x1 && e.y0 < f.y1 && f.y0 < e.y1)
                    << texts[i].s << " / " << texts[j].s;
            }
            for (int k = 0; k < g.rows; ++k) {
                const picture_layout row = g.panel(k);
                if (e.y1 < row.top || e.y0 > row.bottom) continue;
                for (int n = row.first; n < row.last; ++n) {
                    EXPECT_FALSE(segment_meets(e, row.x(n), row.y(m.node[n].signal), row.x(n + 1),
                                               row.y(m.node[n + 1].signal)))
                        << texts[i].s << " signal " << n;
                    EXPECT_FALSE(segment_meets(e, row.x(n), row.y(m.node[n].noise), row.x(n + 1),
                                               row.y(m.node[n + 1].noise)))
                        << texts[i].s << " noise " << n;
                }
            }
        }
    }
}

// The file's picture is sized for a printed page's text width: 170 mm, its
// 12 pixel text 8 pt there, and the SVG and the PDF declare the same size.
// A chain longer than a row of six columns takes rows of them, each on the
// same scale, every node's signal where its row's layout puts it.
TEST(Picture, SizedForAPageAndLongChainsInRows) {
    for (int devices : {5, 20, 99}) {
        SCOPED_TRACE(std::to_string(devices) + " devices");
        std::string json = R"({"input":{"signal":-30,"noise":-120},"devices":[)";
        for (int i = 1; i <= devices; ++i)
            json += std::string(i > 1 ? "," : "") +
                    (i % 2 ? R"({"gain":20,"clip":24})" : R"({"gain":-20,"clip":30})");
        results m = of_json((json + "]}").c_str());
        ASSERT_EQ(m.device_count(), devices);
        picture_layout g = diagram_layout(m, {}, false);
        EXPECT_EQ(g.rows, (devices + 1 + 5) / 6);
        EXPECT_EQ(g.nodes, 6);
        const double points = g.width * 2 / 3;
        EXPECT_NEAR(points / 72 * 25.4, 170, 1);
        // Declared sizes: the SVG's width and height in pt, the PDF's MediaBox.
        const std::string svg = diagram_bytes(m, picture_format::svg);
        double sw = 0, sh = 0, pw = 0, ph = 0;
        ASSERT_EQ(std::sscanf(svg.c_str() + svg.find(" width=\""),
                              " width=\"%lfpt\" height=\"%lfpt\"", &sw, &sh),
                  2);
        const std::string pdf = diagram_bytes(m, picture_format::pdf);
        ASSERT_EQ(
            std::sscanf(pdf.c_str() + pdf.find("/MediaBox"), "/MediaBox [ 0 0 %lf %lf", &pw, &ph),
            2);
        EXPECT_NEAR(sw, points, 0.01);
        EXPECT_NEAR(sh, g.height * 2 / 3, 0.01);
        EXPECT_NEAR(pw, sw, 0.01);
        EXPECT_NEAR(ph, sh, 0.01);
        // The smallest text is 11 pixels: 7.3 pt at that size, 12 pixels 8.
        for (const placed_text &t : placed_texts(svg))
            EXPECT_GE(t.size * 2 / 3, 7.3) << t.s;
        // For a page, a row an <svg>, each an id of its own for every
        // glyph and surface it defines, as one page holds them all.
        const std::string page = diagram_svg(m);
        std::vector<std::string> ids;
        int svgs = 0;
        for (std::size_t at = page.find("<svg"); at != std::string::npos;
             at = page.find("<svg", at + 1))
            ++svgs;
        EXPECT_EQ(svgs, g.rows);
        for (std::size_t at = page.find(" id=\""); at != std::string::npos;
             at = page.find(" id=\"", at + 1))
            ids.push_back(page.substr(at + 5, page.find('"', at + 5) - at - 5));
        std::sort(ids.begin(), ids.end());
        EXPECT_GT(ids.size(), 10u);
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
        pixels p(diagram_bytes(m, picture_format::png));
        EXPECT_EQ(p.height(), static_cast<int>(g.height));
        for (int k = 0; k < g.rows; ++k) {
            const picture_layout row = g.panel(k);
            EXPECT_EQ(row.first, 6 * k);
            EXPECT_EQ(row.last, std::min(6 * k + 5, devices));
            for (int n = row.first; n <= row.last; ++n) {
                SCOPED_TRACE("node " + std::to_string(n));
                double x = row.x(n), y = row.y(m.node[n].signal);
                EXPECT_GT(x, row.left);
                EXPECT_LT(x, row.right);
                EXPECT_TRUE(near_colour(p.at(x, y), signal_blue)) << std::hex << p.at(x, y);
            }
        }
    }
}

results of_json(const char *json) {
    chain c;
    std::string why;
    EXPECT_TRUE(json_to_chain(json, c, why)) << why;
    results m;
    compute(c, m);
    return m;
}

// Where the noise stands over the signal: between the two lines, across
// the headroom bar's width, the band of its own colour and none of the
// headroom's or the dynamic range's; the headroom band above the noise
// only; and each figure on its own line's side, the signal's below and
// the noise's above, clear of the other line.
TEST(Picture, NoiseOverTheSignalHasABandOfItsOwnAndEachFigureItsSide) {
    results m = of_json(pad_first);
    pixels p(diagram_bytes(m, picture_format::png));
    picture_layout g = diagram_layout(m, {}, false);
    const double colw = (g.right - g.left) / g.nodes, bw = colw * 0.30;
    // The colours as drawn, from where the picture has them: the headroom
    // band's far above the noise of device 2, the dynamic range's at the
    // input of the demonstration chain, beside the headroom bar.
    const unsigned room = p.at(g.x(2), g.y(-5));
    results demo = demo_model();
    pixels dp(diagram_bytes(demo, picture_format::png));
    picture_layout dg = diagram_layout(demo, {}, false);
    const unsigned range =
        dp.at(dg.x(0) + bw / 2 + 3, dg.y((demo.node[0].signal + demo.node[0].noise) / 2));
    ASSERT_NE(room, range);
    constexpr unsigned drowned_red = 0x8C0D38;
    std::vector<placed_text> texts = placed_texts(diagram_bytes(m, picture_format::svg));
    for (int n = 0; n <= m.device_count(); ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        const node_result &d = m.node[n];
        ASSERT_GT(d.noise, d.signal);
        int red = 0, wrong = 0;
        for (double y = g.y(d.noise) + 3; y <= g.y(d.signal) - 3; ++y)
            for (double x = g.x(n) - bw / 2 - 5; x <= g.x(n) + bw / 2 + 5; ++x) {
                unsigned c = p.at(x, y);
                red += near_colour(c, drowned_red, 40);
                wrong += near_colour(c, room, 3) || near_colour(c, range, 3);
            }
        EXPECT_GT(red, 10);
        EXPECT_EQ(wrong, 0);
        // Off the grid's lines, which fall on tens of dBm.
        const double above = std::round((d.noise + d.clip) / 20) * 10 + 5;
        if (n > 0) {
            EXPECT_TRUE(near_colour(p.at(g.x(n), g.y(above)), room, 3));
        }
        auto find = [&](const std::string &s) -> const placed_text * {
            for (const placed_text &t : texts)
                if (t.s == s && std::fabs(extent_of(t).x0 - g.x(n)) < colw * 0.75) return &t;
            return nullptr;
        };
        const placed_text *sig = find(fixed_text(d.signal)), *noi = find(fixed_text(d.noise));
        ASSERT_TRUE(sig && noi);
        EXPECT_GT(extent_of(*sig).y0, g.y(d.signal));
        EXPECT_LT(extent_of(*noi).y1, g.y(d.noise));
    }
    EXPECT_NE(diagram_svg(m).find(">noise over signal</text>"), std::string::npos);
    EXPECT_EQ(diagram_svg(demo_model()).find("noise over signal"), std::string::npos);
}

// No input signal entered: nothing is known to clip, so nothing takes the
// clipped colour, in the file's SVG or in the one a page holds; with the
// same chain given a signal that clips, the colour is there.
TEST(Picture, NoSignalNothingInTheClippedColour) {
    const std::string devices = R"("devices":[{"gain":30,"clip":10},{"gain":0,"clip":40}]})";
    results without = of_json((R"({"input":{"noise":-100},)" + devices).c_str());
    results with = of_json((R"({"input":{"signal":0,"noise":-100},)" + devices).c_str());
    ASSERT_FALSE(without.node[0].has_signal);
    ASSERT_TRUE(with.node[1].clipped);
    // The clipped words' colour as cairo fills them (the legend's hatch
    // strokes it).
    const std::string clipped = "fill:rgb(70%,25%,0%)";
    for (bool in_page : {false, true}) {
        SCOPED_TRACE(in_page ? "inline" : "file");
        auto svg = [&](const results &m) {
            return in_page ? diagram_svg(m) : diagram_bytes(m, picture_format::svg);
        };
        EXPECT_EQ(svg(without).find(clipped), std::string::npos);
        EXPECT_NE(svg(with).find(clipped), std::string::npos);
    }
}

// sRGB as CIE L*a*b* (D65), and as a protanope and a deuteranope see it
// (Machado, Oliveira and Fernandes 2009, full severity).
struct lab_colour {
    double l, a, b;
};
double linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double encoded(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
lab_colour lab_of(const double (&rgb)[3]) {
    const double r = linear(rgb[0]), g = linear(rgb[1]), b = linear(rgb[2]);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047,
                 y = 0.2126 * r + 0.7152 * g + 0.0722 * b,
                 z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
using matrix = double[3][3];
constexpr matrix protan = {{0.152286, 1.052583, -0.204868},
                           {0.114503, 0.786281, 0.099216},
                           {-0.003882, -0.048116, 1.051998}},
                 deutan = {{0.367322, 0.860646, -0.227968},
                           {0.280085, 0.672501, 0.047413},
                           {-0.011820, 0.042940, 0.968881}};
lab_colour seen(unsigned rgb, const matrix *m) {
    double c[3] = {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
    if (m) {
        double l[3] = {linear(c[0]), linear(c[1]), linear(c[2])};
        for (int i = 0; i < 3; ++i)
            c[i] = encoded((*m)[i][0] * l[0] + (*m)[i][1] * l[1] + (*m)[i][2] * l[2]);
    }
    return lab_of(c);
}
double delta_e(const lab_colour &x, const lab_colour &y) {
    return std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) +
                     (x.b - y.b) * (x.b - y.b));
}

// The signal's line and the noise's, as the PNG paints them at their
// nodes: apart by ΔE 20 or more as seen with every eye, the protanope's
// and the deuteranope's too, and by 10 or more in lightness alone.
TEST(Picture, SignalAndNoiseDifferInLightnessForEveryEye) {
    results m = demo_model();
    pixels p(diagram_bytes(m, picture_format::png));
    picture_layout g = diagram_layout(m, {}, false);
    // The input's signal dot and its noise diamond, at their middles.
    const unsigned sig = p.at(g.x(2), g.y(m.node[2].signal)),
                   noi = p.at(g.x(0), g.y(m.node[0].noise));
    EXPECT_TRUE(near_colour(sig, signal_blue)) << std::hex << sig;
    for (const matrix *eye : {static_cast<const matrix *>(nullptr), &protan, &deutan}) {
        SCOPED_TRACE(eye == &protan ? "protanope" : eye == &deutan ? "deuteranope" : "normal");
        const lab_colour a = seen(sig, eye), b = seen(noi, eye);
        EXPECT_GE(delta_e(a, b), 20) << std::hex << sig << " " << noi;
        EXPECT_GE(std::fabs(a.l - b.l), 10);
    }
}

TEST(Picture, FormatByExtension) {
    struct tc {
        const char *path;
        bool ok;
        picture_format f;
    } cases[] = {
        {"a.svg", true, picture_format::svg},
        {"dir/a.PNG", true, picture_format::png},
        {"a.b.pdf", true, picture_format::pdf},
        {"a.gif", false, {}},
        {"svg", false, {}},
        {"a.svg/b", false, {}},
        {".pdf", true, picture_format::pdf},
        {"a.svgz", false, {}},
    };
    for (const tc &c : cases) {
        picture_format f{};
        EXPECT_EQ(picture_format_of(c.path, f), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(f, c.f) << c.path;
        }
    }
}

// The bands of what varies, drawn from columns given by hand: a node's two
// bands each span their levels on the picture's dBm scale, and no further.
spread_drawing spread_by_hand() {
    spread_drawing d{
        "Bands by hand", "Worst case over d1.gain+-3: lowest to highest", "nominal", {}};
    d.nodes.push_back({"in", "input", -24, -20, -16, -104, -100, -96, false, 0});
    d.nodes.push_back({"1", "1 pre amp", -17, -6, 4, -84, -78, -73, true, 24});
    d.nodes.push_back({"2", "2 out", -35, -25, -13, -103, -95, -86, true, 14});
    return d;
}

constexpr unsigned plot_paper = 0xFBFBFC;

TEST(VaryPicture, EachBandSpansItsLevelsAndEachClipBarIsAtItsLevel) {
    const spread_drawing d = spread_by_hand();
    const std::string png = spread_bytes(d, picture_format::png);
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
    pixels p(png);
    ASSERT_EQ(cairo_surface_status(p.s), CAIRO_STATUS_SUCCESS);
    const picture_layout g = spread_layout_of(d);
    ASSERT_EQ(g.nodes, 3);
    EXPECT_EQ(p.width(), static_cast<int>(g.width));
    const double colw = (g.right - g.left) / g.nodes;
    for (int n = 0; n < g.nodes; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        const spread_column &c = d.nodes[static_cast<std::size_t>(n)];
        // The signal's band left of the column's middle, the noise's right.
        const double sx = g.x(n) - 0.16 * colw, nx = g.x(n) + 0.16 * colw;
        for (double y : {g.y(c.sig_hi) + 2.5, (g.y(c.sig_hi) + g.y(c.sig_mid)) / 2,
                         (g.y(c.sig_lo) + g.y(c.sig_mid)) / 2, g.y(c.sig_lo) - 2.5}) {
            const unsigned got = p.at(sx, y);
            EXPECT_FALSE(near_colour(got, plot_paper, 20)) << std::hex << got << " at " << y;
            EXPECT_GT(got & 0xFF, (got >> 16) + 30) << std::hex << got << " at " << y;
        }
        EXPECT_TRUE(near_colour(p.at(sx, g.y(c.sig_lo) + 3.5), plot_paper))
            << std::hex << p.at(sx, g.y(c.sig_lo) + 3.5);
        for (double y : {g.y(c.noi_hi) + 2.5, (g.y(c.noi_hi) + g.y(c.noi_mid)) / 2,
                         (g.y(c.noi_lo) + g.y(c.noi_mid)) / 2, g.y(c.noi_lo) - 2.5})
            EXPECT_FALSE(near_colour(p.at(nx, y), plot_paper, 20))
                << std::hex << p.at(nx, y) << " at " << y;
        EXPECT_TRUE(near_colour(p.at(nx, g.y(c.noi_hi) - 3.5), plot_paper))
            << std::hex << p.at(nx, g.y(c.noi_hi) - 3.5);
        if (c.has_clip) {
            EXPECT_TRUE(near_colour(p.at(g.x(n), g.y(c.clip)), clip_black))
                << std::hex << p.at(g.x(n), g.y(c.clip));
            EXPECT_TRUE(near_colour(p.at(g.x(n), g.y(c.clip) + 5), plot_paper));
        }
    }
    // The scale's labelled lines are where the mapping puts their dBm.
    const svg_text t = svg_texts_of(spread_bytes(d, picture_format::svg));
    for (const char *s : {"Bands by hand", "1 pre amp", "signal -17.00 to 4.00",
                          "noise -103.00 to -86.00", "clip 24.00", "nominal (signal)"})
        EXPECT_NE(t.all.find(std::string(s) + "\n"), std::string::npos) << s << "\n" << t.all;
}

// The bands' middles as the PNG paints them, the signal's and the noise's
// marks: apart by ΔE (CIE76) 20 or more with every eye, the protanope's
// and the deuteranope's too, and by 10 or more in lightness alone.
TEST(VaryPicture, TheSignalsAndTheNoisesMarksDifferInLightnessForEveryEye) {
    const spread_drawing d = spread_by_hand();
    pixels p(spread_bytes(d, picture_format::png));
    const picture_layout g = spread_layout_of(d);
    const double colw = (g.right - g.left) / g.nodes;
    const spread_column &c = d.nodes[1];
    const unsigned sig = p.at(g.x(1) - 0.16 * colw, g.y(c.sig_mid)),
                   noi = p.at(g.x(1) + 0.16 * colw, g.y(c.noi_mid));
    EXPECT_TRUE(near_colour(sig, signal_blue, 10)) << std::hex << sig;
    for (const matrix *eye : {static_cast<const matrix *>(nullptr), &protan, &deutan}) {
        SCOPED_TRACE(eye == &protan ? "protanope" : eye == &deutan ? "deuteranope" : "normal");
        const lab_colour a = seen(sig, eye), b = seen(noi, eye);
        EXPECT_GE(delta_e(a, b), 20) << std::hex << sig << " " << noi;
        EXPECT_GE(std::fabs(a.l - b.l), 10);
    }
}

// A sweep by hand: two devices, a threshold on the headroom.
sweep_drawing sweep_by_hand() {
    sweep_drawing d;
    d.heading = "Sweep by hand";
    d.x_name = "d1.gain dB";
    d.names = {"1 pre amp", "2 out amp"};
    for (int i = 0; i <= 10; ++i)
        d.x.push_back(50 + 2 * i);
    const std::vector<double> flat_a(11, 30.0), flat_b(11, 42.0);
    d.panels.push_back({"headroom dB", {flat_a, flat_b}, {{"headroom>=15", 15.0}}});
    d.panels.push_back({"dynamic range dB", {std::vector<double>(11, 60.0), flat_b}, {}});
    d.panels.push_back({"S/N lost dB",
                        {std::vector<double>(11, 0.5), std::vector<double>(11, 1.5)},
                        {{"lost<=1", 1.0}}});
    return d;
}

TEST(VaryPicture, SweepLinesAndThresholdsAreAtTheirLevels) {
    const sweep_drawing d = sweep_by_hand();
    const std::string png = sweep_bytes(d, picture_format::png);
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
    pixels p(png);
    ASSERT_EQ(cairo_surface_status(p.s), CAIRO_STATUS_SUCCESS);
    const sweep_layout g = sweep_layout_of(d);
    ASSERT_EQ(g.panels.size(), 3u);
    EXPECT_EQ(p.height(), static_cast<int>(g.height));
    // The thresholds, dashed across their panel: dark along their row (the
    // label's end aside), nothing of them a few pixels off.
    const struct {
        std::size_t panel;
        double v;
    } thresholds[] = {{0, 15.0}, {2, 1.0}};
    for (const auto &th : thresholds) {
        SCOPED_TRACE("panel " + std::to_string(th.panel));
        const sweep_layout::panel &q = g.panels[th.panel];
        auto dark_along = [&](double y) {
            int dark = 0, all = 0;
            for (double x = g.left + 4; x < g.right - 120; x += 1, ++all)
                if (near_colour(p.at(x, y), clip_black, 60)) ++dark;
            return static_cast<double>(dark) / all;
        };
        const double y = std::floor(q.y(th.v)) + 0.5;
        EXPECT_GT(dark_along(y - 0.5), 0.4);
        EXPECT_EQ(dark_along(y - 5), 0.0);
        EXPECT_EQ(dark_along(y + 5), 0.0);
    }
    // Device 1's line, solid in the first colour, at 30 dB of headroom and
    // 60 of dynamic range, between two steps' markers.
    constexpr unsigned device_one = 0x0072B3;
    for (std::size_t k : {0u, 1u}) {
        const double v = k == 0 ? 30.0 : 60.0, x = g.x(59);
        EXPECT_TRUE(near_colour(p.at(x, g.panels[k].y(v) - 0.5), device_one, 40))
            << std::hex << p.at(x, g.panels[k].y(v) - 0.5);
        EXPECT_TRUE(near_colour(p.at(x, g.panels[k].y(v) - 6), plot_paper, 10));
    }
    const svg_text t = svg_texts_of(sweep_bytes(d, picture_format::svg));
    for (const char *s : {"Sweep by hand", "headroom dB", "S/N lost dB", "headroom>=15", "lost<=1",
                          "1 pre amp", "2 out amp", "d1.gain dB"})
        EXPECT_NE(t.all.find(std::string(s) + "\n"), std::string::npos) << s << "\n" << t.all;
}

// The names of a sweep's thresholds cross no device's line and no other
// text of their panel, even where a device's line runs along the threshold
// at the panel's right end, where the name goes first; and in the bands
// picture no figure in the plot meets another or crosses the middles'
// lines.
TEST(VaryPicture, ThresholdNamesAndBandFiguresCrossNoLineAndNoText) {
    sweep_drawing along = sweep_by_hand();
    // Device 2 rising to just over the threshold at the right end.
    for (int i = 0; i <= 10; ++i)
        along.panels[0].y[1][static_cast<std::size_t>(i)] = i < 7 ? 40.0 : 17.0;
    along.panels[2].y[0] = std::vector<double>(11, 1.4);
    for (const sweep_drawing &d : {sweep_by_hand(), along}) {
        const sweep_layout g = sweep_layout_of(d);
        std::vector<placed_text> texts = placed_texts(sweep_bytes(d, picture_format::svg));
        ASSERT_FALSE(texts.empty());
        int named = 0;
        for (std::size_t k = 0; k < g.panels.size(); ++k) {
            const sweep_layout::panel &q = g.panels[k];
            for (const auto &[name, v] : d.panels[k].lines) {
                SCOPED_TRACE(name);
                const placed_text *t = nullptr;
                for (const placed_text &c : texts)
                    if (c.s == name) t = &c;
                ASSERT_TRUE(t);
                ++named;
                const text_extent e = extent_of(*t);
                EXPECT_GE(e.y0, q.top);
                EXPECT_LE(e.y1, q.bottom);
                // Beside its own line, a few pixels off it.
                EXPECT_LT(std::fmin(std::fabs(e.y1 - q.y(v)), std::fabs(e.y0 - q.y(v))), 8);
                for (const std::vector<double> &ys : d.panels[k].y)
                    for (std::size_t i = 0; i + 1 < ys.size(); ++i)
                        EXPECT_FALSE(segment_meets(e, g.x(d.x[i]), q.y(ys[i]), g.x(d.x[i + 1]),
                                                   q.y(ys[i + 1])))
                            << "step " << i;
                for (const placed_text &o : texts) {
                    if (&o == t) continue;
                    const text_extent f = extent_of(o);
                    EXPECT_FALSE(e.x0 < f.x1 && f.x0 < e.x1 && e.y0 < f.y1 && f.y0 < e.y1) << o.s;
                }
            }
        }
        EXPECT_EQ(named, 2);
    }

    const spread_drawing sp = spread_by_hand();
    const picture_layout g = spread_layout_of(sp);
    const double colw = (g.right - g.left) / g.nodes, bw = colw * 0.26;
    std::vector<placed_text> texts = placed_texts(spread_bytes(sp, picture_format::svg));
    std::vector<text_extent> in_plot;
    for (const placed_text &t : texts) {
        const text_extent e = extent_of(t);
        if (e.y0 >= g.top && e.y1 <= g.bottom) in_plot.push_back(e);
    }
    EXPECT_GE(in_plot.size(), 2u * g.nodes);
    for (std::size_t i = 0; i < in_plot.size(); ++i) {
        const text_extent &e = in_plot[i];
        for (std::size_t j = i + 1; j < in_plot.size(); ++j) {
            const text_extent &f = in_plot[j];
            EXPECT_FALSE(e.x0 < f.x1 && f.x0 < e.x1 && e.y0 < f.y1 && f.y0 < e.y1) << i << " " << j;
        }
        for (int n = 0; n + 1 < g.nodes; ++n) {
            const spread_column &a = sp.nodes[static_cast<std::size_t>(n)],
                                &b = sp.nodes[static_cast<std::size_t>(n + 1)];
            const double sa = g.x(n) - bw / 2 - 3, sb = g.x(n + 1) - bw / 2 - 3;
            EXPECT_FALSE(segment_meets(e, sa, g.y(a.sig_mid), sb, g.y(b.sig_mid))) << i;
            EXPECT_FALSE(segment_meets(e, sa + bw + 6, g.y(a.noi_mid), sb + bw + 6, g.y(b.noi_mid)))
                << i;
        }
    }
}

TEST(VaryPicture, SameDrawingSameBytesAndEachFormatItsMagic) {
    const spread_drawing sp = spread_by_hand();
    const sweep_drawing sw = sweep_by_hand();
    const struct {
        picture_format f;
        const char *magic;
    } formats[] = {{picture_format::svg, "<?xml "},
                   {picture_format::png, "\x89PNG\r\n\x1a\n"},
                   {picture_format::pdf, "%PDF-"}};
    for (const auto &k : formats) {
        SCOPED_TRACE(k.magic);
        const std::string a = spread_bytes(sp, k.f), b = sweep_bytes(sw, k.f);
        EXPECT_TRUE(a.starts_with(k.magic));
        EXPECT_TRUE(b.starts_with(k.magic));
        EXPECT_TRUE(a == spread_bytes(sp, k.f));
        EXPECT_TRUE(b == sweep_bytes(sw, k.f));
        EXPECT_FALSE(a == b);
    }
}

// The levels measured at a line-up: the scale takes one beyond the plan's
// levels, and the key names both marks, which a page without them lacks.
TEST(Picture, LineupMarksAreOnTheScaleAndInTheKey) {
    const results m = demo_model();
    std::vector<measured_mark> marks(6, measured_mark{NAN, true});
    marks[1] = {4.0, true};
    marks[3] = {5.5, false};
    marks[5] = {-160.0, false};
    const picture_layout plain = diagram_layout(m, {}, true),
                         marked = diagram_layout(m, {}, true, [&] {
                             diagram_look l;
                             l.marks = &marks;
                             return l;
                         }());
    EXPECT_GT(plain.db_bottom, -160.0);
    EXPECT_LE(marked.db_bottom, -160.0);
    EXPECT_EQ(marked.db_top, plain.db_top);
    const std::string svg = lineup_svg(m, marks), page = diagram_svg(m);
    EXPECT_TRUE(svg.starts_with("<svg")) << svg.substr(0, 80);
    for (const char *key : {">measured, within</text>", ">measured, outside</text>"}) {
        EXPECT_NE(svg.find(key), std::string::npos) << key;
        EXPECT_EQ(page.find(key), std::string::npos) << key;
    }
}

// A chain of two domains: the digital part on the analog scale lined up at
// its ADC (0 dBFS at +18 dBu, so a level of L dBFS stands at L + 18 dBu),
// its figures in dBFS, its own scale at the boundary, and the alignment
// and the meter's thresholds as lines across it.
TEST(Picture, EachDomainOnItsOwnScaleLinedUpAtItsBoundary) {
    results m = of_json(R"({"input": {"signal": 0, "noise": -100}, "devices": [
        {"gain": 10, "clip": 24, "snr": 110},
        {"kind": "adc", "full_scale": 18, "bits": 24},
        {"kind": "digital", "gain": -6},
        {"kind": "dac", "full_scale": 18}]})");
    ASSERT_EQ(m.node[2].domain, signal_domain::digital);
    diagram_look look;
    look.unit = "dBu";
    look.meter = true, look.meter_signal = -40, look.meter_over = -6;
    const picture_layout g = diagram_layout(m, {}, false, look);
    pixels p(diagram_bytes(m, picture_format::png, {}, look));
    // 10 dBu at device 1, -8 dBFS at the ADC, -14 dBFS after the fader,
    // 4 dBu out of the DAC: on the figure at 10, 10, 4 and 4.
    const double at[] = {0, 10, -8 + 18, -14 + 18, 4};
    ASSERT_EQ(m.node.count(), 5);
    for (int n = 0; n <= 4; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        EXPECT_TRUE(near_colour(p.at(g.x(n), g.y(at[n])), signal_blue))
            << std::hex << p.at(g.x(n), g.y(at[n]));
    }
    // Not where its dBFS number alone would put it.
    EXPECT_FALSE(near_colour(p.at(g.x(2), g.y(-8)), signal_blue, 40));
    // The OVER line across the digital part, between its columns' bars: a
    // red pixel on one of the rows the line's width covers, none on the
    // ground a few rows off it.
    const double colw = (g.right - g.left) / g.nodes, x = g.left + 2.9 * colw;
    auto red = [&](double y) {
        const unsigned c = p.at(x, y);
        return (c >> 16 & 0xFF) > 0xB0 && (c >> 8 & 0xFF) < 0xA0 && (c & 0xFF) < 0xA0;
    };
    const double over = g.y(-6 + 18);
    EXPECT_TRUE(red(std::floor(over)) || red(std::ceil(over)));
    EXPECT_FALSE(red(over - 5) || red(over + 5));
    const std::vector<placed_text> texts =
        placed_texts(diagram_bytes(m, picture_format::svg, {}, look));
    auto found = [&](const std::string &s) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const placed_text &t) { return t.s == s; });
    };
    // The figures in each node's own unit.
    for (const char *s : {"10.00", "-8.00", "-14.00", "4.00", "clip 0.00", "clip 18.00", "dBFS",
                          "dBu", "align -18 = 0 dBu", "SIGNAL -40", "OVER -6"})
        EXPECT_TRUE(found(s)) << s;
    // The digital scale at the ADC's boundary: 0 on the figure is -18 dBFS.
    const double x0 = g.left + 2 * colw;
    bool tick = false;
    for (const placed_text &t : texts)
        tick = tick ||
               (t.s == "-18" && std::fabs(t.x - (x0 + 3)) < 1 && std::fabs(t.y - (g.y(0) - 2)) < 1);
    EXPECT_TRUE(tick);
    // A chain of one domain in dBm is drawn as it always was.
    results plain = of_json(R"({"input": {"signal": 0}, "devices": [{"gain": 10}]})");
    EXPECT_TRUE(diagram_bytes(plain, picture_format::svg) ==
                diagram_bytes(plain, picture_format::svg, {}, diagram_look{}));
}

} // namespace
