// The HTML record in a real browser: headless chromium lays it out, prints
// it on A4 and on Letter, and shows it; the table and the diagram are there,
// and each paper takes it on one page.
#include "needs.h"
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#ifdef DELVARON_CAIRO
#include <cairo.h>
#endif

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Chromium's headless shell first: the same layout and printing at a
// third of the full browser's processor time a page.
std::string chromium() {
    for (const char *p :
         {"/usr/bin/chromium-headless-shell", "/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(p, X_OK) == 0) return p;
    return "";
}

// Headless, with a profile of its own and nothing fetched on its own
// account; the sandbox needs a user that is not root.
std::vector<std::string> browser(const std::string &profile) {
    std::vector<std::string> a = {chromium(),
                                  "--headless",
                                  "--disable-gpu",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--user-data-dir=" + profile};
    if (geteuid() == 0) a.push_back("--no-sandbox");
    return a;
}

// How many pixels of the picture are ink (dark, as text is) and how many
// the sky blue of the diagram's headroom bands, in the rows from y0 to y1.
struct ink_count {
    long dark = 0, band = 0;
    int width = 0, height = 0;
};
ink_count count_ink(const std::string &png, int y0, int y1) {
    ink_count k;
#ifdef DELVARON_CAIRO
    cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        k.width = cairo_image_surface_get_width(s);
        k.height = cairo_image_surface_get_height(s);
        const unsigned char *d = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (int y = std::max(0, y0); y < std::min(k.height, y1); ++y)
            for (int x = 0; x < k.width; ++x) {
                // ARGB32 in native order: blue, green, red, alpha on x86.
                const unsigned char *p = d + y * stride + 4 * x;
                int b = p[0], g = p[1], r = p[2];
                k.dark += r < 90 && g < 90 && b < 90;
                k.band += r > 100 && b > r + 50 && g > r + 30; // the sky-blue headroom
            }
    }
    cairo_surface_destroy(s);
#else
    (void)png, (void)y0, (void)y1;
#endif
    return k;
}

// The page objects: "/Type /Page", not "/Type /Pages" (the tree of them).
int pages(const std::string &pdf) {
    int n = 0;
    for (std::size_t at = pdf.find("/Type"); at != std::string::npos;
         at = pdf.find("/Type", at + 1)) {
        std::size_t p = at + 5;
        while (p < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[p])))
            ++p;
        n += pdf.compare(p, 5, "/Page") == 0 && p + 5 < pdf.size() && pdf[p + 5] != 's';
    }
    return n;
}

TEST(Report, TheHtmlRecordInABrowserHasTheTableAndTheDiagramOnOnePage) {
    SKIP_WITHOUT(!chromium().empty(), "chromium");
    temp_dir tmp;
    const std::string dir = tmp.path();
    std::ofstream(dir + "/demo.txt", std::ios::binary) << picture::capture(picture::demo);
    run_result h = run({bin, "--print", "--format", "html", dir + "/demo.txt"});
    ASSERT_EQ(h.status, 0) << h.err;
    const std::string page = dir + "/demo.html";
    std::ofstream(page, std::ios::binary) << h.out;
    const std::string url = "file://" + page;

    // The page as the browser builds it.
    std::vector<std::string> a = browser(dir + "/profile-dom");
    a.insert(a.end(), {"--dump-dom", url});
    run_result dom = run(a);
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_NE(dom.out.find("<h1>Demo of a typical input-to-output of a brdcst console</h1>"),
              std::string::npos);
    EXPECT_NE(dom.out.find("<th>headroom dB</th>"), std::string::npos);
    EXPECT_NE(dom.out.find("<td class=\"t\">pre amp</td>"), std::string::npos);
    EXPECT_EQ(std::count(dom.out.begin(), dom.out.end(), '\n') > 10, true);
    EXPECT_NE(dom.out.find("<svg"), std::string::npos) << "no diagram";
    EXPECT_NE(dom.out.find("</svg>"), std::string::npos);

    // Shown: a picture of the page, mostly white paper with ink on it.
    a = browser(dir + "/profile-shot");
    a.insert(a.end(), {"--window-size=900,1400", "--screenshot=" + dir + "/shot.png", url});
    run_result shot = run(a);
    ASSERT_EQ(shot.status, 0) << shot.err;
    const std::string png = slurp(dir + "/shot.png");
    ASSERT_GT(png.size(), 10000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    if (const char *keep = std::getenv("DELVARON_KEEP_SHOT"))
        fs::copy_file(dir + "/shot.png", keep);
#ifdef DELVARON_CAIRO
    // A 900 x 1400 window: the title and the table in the top 400 rows, in
    // dark text on white; the diagram's headroom bands below them, none above.
    ink_count top = count_ink(dir + "/shot.png", 0, 400),
              rest = count_ink(dir + "/shot.png", 400, 1400);
    EXPECT_EQ(top.width, 900);
    EXPECT_EQ(top.height, 1400);
    EXPECT_GT(top.dark, 2000) << "no title or table";
    EXPECT_LT(top.dark, 900 * 400 / 4) << "not a white page";
    EXPECT_EQ(top.band, 0);
    EXPECT_GT(rest.band, 3000) << "no headroom bands";
#endif

    // Printed on each paper the record takes one page.
    for (const char *paper : {"A4", "letter"}) {
        SCOPED_TRACE(paper);
        std::string sized = h.out;
        sized.replace(sized.find("@page {"), 7, std::string("@page { size: ") + paper + ";");
        const std::string file = dir + "/" + paper + ".html";
        std::ofstream(file, std::ios::binary) << sized;
        a = browser(dir + "/profile-" + paper);
        a.insert(a.end(), {"--no-pdf-header-footer", "--print-to-pdf=" + dir + "/" + paper + ".pdf",
                           "file://" + file});
        run_result pdf = run(a);
        ASSERT_EQ(pdf.status, 0) << pdf.err;
        const std::string bytes = slurp(dir + "/" + paper + ".pdf");
        ASSERT_TRUE(bytes.starts_with("%PDF")) << bytes.substr(0, 20);
        EXPECT_EQ(pages(bytes), 1);
        // The paper is the one asked for: A4 595 x 842 points, Letter 612 x 792.
        EXPECT_NE(bytes.find(std::string(paper) == "A4" ? "595" : "612 792"), std::string::npos);
    }
}

// No input signal entered: the HTML page's diagram has nothing in the
// clipped words' colour, though the device would clip at a 0 dBm input;
// given a signal that clips it, it has.
TEST(Report, NoSignalTheHtmlDiagramHasNoClippedColour) {
    temp_dir tmp;
    const std::string devices = R"("devices": [{"gain": 30, "clip": 10}, {"gain": 0}]})";
    const std::string without = tmp.put("without.json", R"({"input": {"noise": -100}, )" + devices),
                      with = tmp.put("with.json",
                                     R"({"input": {"signal": 0, "noise": -100}, )" + devices);
    run_result a = run({bin, "--print", "--format", "html", without}),
               b = run({bin, "--print", "--format", "html", with});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_NE(a.out.find("<svg"), std::string::npos);
    EXPECT_EQ(a.out.find("fill:rgb(70%,25%,0%)"), std::string::npos);
    EXPECT_NE(b.out.find("fill:rgb(70%,25%,0%)"), std::string::npos);
}

// A chain of n devices, amplifiers and pads in turn, as JSON.
std::string long_chain(int n) {
    std::string j = R"({"id": "A chain of )" + std::to_string(n) +
                    R"( devices", "input": {"signal": -30, "noise": -120}, "devices": [)";
    for (int i = 1; i <= n; ++i)
        j += std::string(i > 1 ? ", " : "") + R"({"label": ")" + (i % 2 ? "amp" : "pad") +
             std::to_string(i) + R"(", "gain": )" + (i % 2 ? "20" : "-20") + R"(, "clip": )" +
             (i % 2 ? "24" : "30") + R"(, "snr": 100})";
    return j + "]}";
}

// The height of each word's box, in points, as pdftotext reads the PDF;
// `reference` apart, the word printed at 7 pt to measure against.
struct word_heights {
    std::vector<std::pair<double, std::string>> words;
    double reference = 0;
};
word_heights heights_of(const std::string &pdf) {
    word_heights h;
    run_result t = run({"pdftotext", "-bbox", pdf, "-"});
    EXPECT_EQ(t.status, 0) << t.err;
    // Each <word xMin=".." yMin=".." xMax=".." yMax="..">text</word>, read
    // by hand: a regular expression over thousands of words takes seconds.
    const std::string &o = t.out;
    auto attribute = [&](std::size_t from, const char *name) {
        double v = 0.0;
        if (const std::size_t at = o.find(std::string(name) + "=\"", from); at != std::string::npos)
            std::from_chars(o.data() + at + std::strlen(name) + 2, o.data() + o.size(), v);
        return v;
    };
    for (std::size_t at = o.find("<word "); at != std::string::npos; at = o.find("<word ", at)) {
        const std::size_t open = o.find('>', at), close = o.find("</word>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        const double height = attribute(at, "yMax") - attribute(at, "yMin");
        const std::string text = o.substr(open + 1, close - open - 1);
        if (text == "sevenpointreference")
            h.reference = height;
        else
            h.words.emplace_back(height, text);
        at = close;
    }
    return h;
}

// Printed by the browser on A4 and on Letter, a chain of 5, 20 and 99
// devices: every word of the page and of its diagram (the diagram's texts
// are text in the PDF too) at least as tall as one printed at 7 pt in the
// same font, the long chains' diagram in rows of devices, each row saying
// which it holds, and the pages they take.
TEST(Report, LongChainsPrintWithNoTextUnderSevenPoints) {
    if (chromium().empty()) GTEST_SKIP() << "no chromium";
    temp_dir tmp;
    const std::string dir = tmp.path();
    struct tc {
        int devices;
        int a4_pages, letter_pages;
        const char *says; // the last row's caption
    } cases[] = {{5, 1, 1, nullptr},
                 {20, 4, 4, "Devices 18 to 20 of 20, row 4 of 4"},
                 {99, 12, 14, "Devices 96 to 99 of 99, row 17 of 17"}};
    for (const tc &c : cases) {
        SCOPED_TRACE(std::to_string(c.devices) + " devices");
        const std::string json =
            tmp.put("chain" + std::to_string(c.devices) + ".json", long_chain(c.devices));
        run_result h = run({bin, "--print", "--format", "html", json});
        ASSERT_EQ(h.status, 0) << h.err;
        if (c.says) {
            EXPECT_NE(h.out.find(c.says), std::string::npos);
        } else {
            EXPECT_EQ(h.out.find(", row "), std::string::npos);
        }
        for (const char *paper : {"A4", "letter"}) {
            SCOPED_TRACE(paper);
            std::string sized = h.out;
            sized.replace(sized.find("@page {"), 7, std::string("@page { size: ") + paper + ";");
            sized.replace(sized.rfind("</body>"), 7,
                          "<p style=\"font-size: 7pt\">sevenpointreference</p></body>");
            const std::string name = std::to_string(c.devices) + paper;
            const std::string file = tmp.put(name + ".html", sized);
            std::vector<std::string> a = browser(dir + "/profile-" + name);
            a.insert(a.end(), {"--no-pdf-header-footer",
                               "--print-to-pdf=" + dir + "/" + name + ".pdf", "file://" + file});
            run_result pdf = run(a);
            ASSERT_EQ(pdf.status, 0) << pdf.err;
            const std::string bytes = slurp(dir + "/" + name + ".pdf");
            ASSERT_TRUE(bytes.starts_with("%PDF"));
            EXPECT_EQ(pages(bytes), std::string(paper) == "A4" ? c.a4_pages : c.letter_pages);
            word_heights w = heights_of(dir + "/" + name + ".pdf");
            ASSERT_GT(w.reference, 0) << "no reference word";
            // The diagram's words as well as the page's: more than the
            // devices' labels alone.
            EXPECT_GT(w.words.size(), static_cast<std::size_t>(8 * c.devices));
            auto least = std::min_element(w.words.begin(), w.words.end());
            ASSERT_NE(least, w.words.end());
            EXPECT_GE(least->first, w.reference * 0.995)
                << "\"" << least->second << "\" is " << 7 * least->first / w.reference << " pt";
        }
    }
}

} // namespace
