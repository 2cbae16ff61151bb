// `delvaron --diagram OUT FILE` run as a user runs it: the pictures, the
// text chart, and each way it refuses.
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Runs the program with --diagram against files in a temporary directory and judges it from
// outside: exit status, standard output, standard error and the files left behind. A test writes
// the demonstration capture with demo_file(), passes its path to run(), then compares texts or
// reads the picture back with slurp(). Success is status 0 and a refusal is status 2 with a
// message on standard error. The text chart is checked against ascii_demo, and the UTF-8 chart is
// then held to the same layout. The directory listing is compared whole, so a stray file fails a
// test.
class Diagram : public ::testing::Test {
  protected:
    std::string demo_file() { return tmp.put("demo.txt", picture::capture(picture::demo)); }
    // Nothing but the named files: no temporary file left behind.
    std::vector<std::string> files() const {
        std::vector<std::string> v;
        // The iterator gives its entries in no set order, hence the sort. It compares bytes, so
        // capitals come first: d.PNG stands before d.pdf in the lists expected below.
        for (const auto &e : fs::directory_iterator(dir))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // tmp must stay declared before dir: members are initialised in order of declaration, and dir
    // takes its value from tmp.path().
    temp_dir tmp;
    const std::string dir = tmp.path();
};

TEST_F(Diagram, EachFormatByItsExtensionTheSameBytesEveryTime) {
    const std::string demo = demo_file();
    const struct {
        // The magic is how the file must begin, so a picture in the wrong format fails even under
        // the right name. The capitals of d.PNG hold the program to ignoring the case of an
        // extension.
        const char *name, *magic;
    } formats[] = {{"d.svg", "<?xml"}, {"d.PNG", "\x89PNG"}, {"d.pdf", "%PDF-"}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.name);
        std::string out = dir + "/" + f.name;
        run_result r = run({bin, "--diagram", out, demo});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        std::string first = slurp(out);
        EXPECT_TRUE(first.starts_with(f.magic));
        // Another run, with the capture from standard input this time.
        r = run({bin, "--diagram", out, "-"}, demo);
        EXPECT_EQ(r.status, 0);
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two
        // binary files.
        EXPECT_TRUE(slurp(out) == first) << "the second run wrote other bytes";
        // The picture must be readable by other users. An output file left with owner-only
        // permissions, as mkstemp gives a temporary file, would fail here.
        EXPECT_EQ(fs::status(out).permissions() & fs::perms::others_read, fs::perms::others_read);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"d.PNG", "d.pdf", "d.svg", "demo.txt"}));
}

// The text chart of the demonstration chain, as the C locale gets it.
const char *const ascii_demo[] = {
    "Level diagram: Demo of a typical input-to-output of a brdcst console",
    "    +",
    "  40+                        ==== 40.00              ==== 40.00",
    "    +            LIMIT       ####        LIMIT       ####        LIMIT",
    "  20+            ==== 24.00  ####        ==== 24.00  ####        ==== 24.00",
    "    +            ####        ####        ####        ####        ####",
    "   0+            **** 4.00   ####        **** 4.00   ####        **** 4.00",
    "    +            ::::        ####        ::::        ####        ::::",
    " -20+            ::::        ####        ::::        ####        ::::",
    "    +            ::::        **** -26.00 ::::        **** -28.00 ::::",
    " -40+            ::::        ::::        ::::        ::::        ::::",
    "    +            ::::        ::::        ::::        ::::        ::::",
    " -60+**** -56.00 ~~~~ -63.97 ::::        ~~~~ -63.95 ::::        ~~~~ -63.93",
    "    +::::                    ::::                    ::::",
    " -80+::::                    ::::                    ::::",
    "    +::::                    ~~~~ -93.97             ::::",
    "-100+::::                                            ~~~~ -95.95",
    "    +::::",
    "-120+%%%% -124.00",
    "    +",
    "dBm +--+-----------+-----------+-----------+-----------+-----------+---------",
    "     input       1 pre amp   2 -attn1-   3 mix amp   4 -attn2-   5 out amp",
    "Limit: 1 pre amp, 3 mix amp, 5 out amp with 20.00 dB headroom; the chain clips",
    "at -36.00 dBm input",
    "Noise-dominant: input, 98.4% of the output noise power",
    "* signal  ~ noise  = clip  # headroom  : dynamic range  LIMIT least headroom",
    "% noise-dominant",
};

TEST_F(Diagram, TheTextChartInTheCLocaleAndInUtf8) {
    const std::string demo = demo_file();
    // The locale is set for the run itself, so the result does not hang on the environment the
    // tests are started in.
    run_result r = run({bin, "--diagram", "-", demo}, "/dev/null", {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string want;
    for (const char *l : ascii_demo)
        want += std::string(l) + "\n";
    EXPECT_EQ(r.out, want);

    // In UTF-8 the same chart drawn with blocks and lines: every character
    // that is a letter, a digit or a point stands where it stood.
    run_result u = run({bin, "--diagram", "-", "-"}, demo, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(u.status, 0);
    EXPECT_NE(u.out, r.out);
    std::vector<std::u32string> lines;
    std::u32string cur;
    // Decodes UTF-8 into code points, so that an index into a line is a column. The lead byte
    // gives the number of bytes that follow, and 0x3F >> more masks off its length bits. For ━,
    // bytes E2 94 81: more is 2, E2 & 0F is 2, then 2 << 6 | 14 is 94 and 94 << 6 | 01 is 2501,
    // all in hexadecimal. Sequences of one to three bytes are covered, which is enough for the
    // glyphs expected below.
    for (std::size_t i = 0; i < u.out.size();) {
        unsigned char c = static_cast<unsigned char>(u.out[i]);
        int more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t cp = more ? c & (0x3F >> more) : c;
        for (int k = 1; k <= more; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(u.out[i + k]) & 0x3F);
        i += 1 + more;
        // A line is stored only when its newline arrives, so a chart that lacks its final newline
        // comes out one line short and fails the count below.
        if (cp == U'\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += cp;
        }
    }
    // This has to stop the test, since the checks below index both charts by the same row.
    ASSERT_EQ(lines.size(), std::size(ascii_demo));
    EXPECT_EQ(lines[lines.size() - 2],
              U"━ signal  ┅ noise  ▬ clip  ▓ headroom  ░ dynamic range  LIMIT least headroom");
    EXPECT_EQ(lines.back(), U"♦ noise-dominant");
    // The last row is left out because it was compared whole just above. Equal lengths come first:
    // they make a[x] and lines[y][x] the same column, and keep x within both.
    for (std::size_t y = 0; y + 1 < lines.size(); ++y) {
        std::string a = ascii_demo[y];
        ASSERT_EQ(lines[y].size(), a.size()) << "line " << y + 1;
        EXPECT_LE(lines[y].size(), 80u);
        // In the plot every mark is a glyph; the limit's tag is a word.
        bool plot = y > 0 && y < 20;
        for (std::size_t x = 0; x < a.size(); ++x) {
            char32_t c = lines[y][x];
            // Rows 1 to 19 are the plot, between the title and the axis. In "   0+            ****
            // 4.00" the + and the four * must become glyphs, while 4.00 must stay as it is. Spaces
            // and minus signs meet neither branch below, so nothing is asked of them. The cast is
            // needed because isalnum is undefined for a negative char.
            bool glyph = plot && !std::isalnum(static_cast<unsigned char>(a[x])) && a[x] != '.' &&
                         a[x] != ' ' && a[x] != '-';
            if (glyph) {
                EXPECT_GT(c, 127u) << "line " << y + 1 << " column " << x;
            } else if (std::isalnum(static_cast<unsigned char>(a[x])) || a[x] == '.') {
                EXPECT_EQ(c, static_cast<char32_t>(a[x])) << "line " << y + 1 << " column " << x;
            }
        }
    }
    // The loop above accepts any non-ASCII glyph, so these pin the exact ones. Column 4 is the
    // axis, the input's bar starts at column 5 and device 1's at column 17.
    EXPECT_EQ(lines[3].substr(17, 5), U"LIMIT");
    EXPECT_EQ(lines[4].substr(17, 4), U"▬▬▬▬");
    EXPECT_EQ(lines[6].substr(17, 4), U"━━━━");
    EXPECT_EQ(lines[12].substr(17, 4), U"┅┅┅┅");
    EXPECT_EQ(lines[18].substr(4, 5), U"┤♦♦♦♦");
    EXPECT_EQ(lines[20].substr(0, 5), U"dBm └");
}

// The README's chart of the demonstration chain is the program's own.
TEST_F(Diagram, TheReadmeShowsTheChartTheProgramDraws) {
    const std::string src = DELVARON_SOURCE;
    const std::string readme = slurp(src + "/README.md");
    std::size_t at = readme.find("`delvaron --diagram - doc/demo.cap` gives");
    ASSERT_NE(at, std::string::npos);
    // If the opening fence is not found, from is npos, the second search then fails too, and the
    // one check on to covers both. That search starts at the fence itself, past the newline before
    // it, so it cannot match the opening fence.
    std::size_t from = readme.find("```\n", at), to = readme.find("\n```\n", from);
    ASSERT_NE(to, std::string::npos);
    // Skips the four characters of the opening fence and keeps the newline that ends the chart.
    // With from 100 and to 150 it takes 47 characters, 104 to 150.
    std::string shown = readme.substr(from + 4, to + 1 - (from + 4));
    run_result r =
        run({bin, "--diagram", "-", src + "/doc/demo.cap"}, "/dev/null", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, shown);
    EXPECT_TRUE(slurp(src + "/doc/demo-diagram.png").starts_with("\x89PNG"));
}

// With --peaks, the chart says what --limits says: each device whose
// peaks clip named "(its peaks)", the same ones, and the peak headroom.
TEST_F(Diagram, WithPeaksTheChartNamesThePeaksThatClipAsTheLimitsDo) {
    const std::string demo = demo_file();
    for (const char *peaks : {"25", "40"}) {
        SCOPED_TRACE(peaks);
        run_result chart = run({bin, "--diagram", "-", "--peaks", peaks, demo});
        run_result limits = run({bin, "--limits", "--peaks", peaks, demo});
        ASSERT_EQ(chart.status, 0) << chart.err;
        ASSERT_EQ(limits.status, 0) << limits.err;
        std::string text = chart.out;
        // The chart wraps its sentences, so a device's name or the headroom phrase may be split
        // over two lines. With the newlines made spaces, a plain find meets them wherever the wrap
        // falls.
        std::replace(text.begin(), text.end(), '\n', ' ');
        int named = 0;
        for (int n = 1; n <= 5; ++n) {
            const std::string d = std::to_string(n) + " " + picture::demo_devices[n - 1].label;
            bool in_limits = limits.out.find("device " + std::to_string(n) + " \"" +
                                             picture::demo_devices[n - 1].label +
                                             "\" (its peaks)") != std::string::npos;
            EXPECT_EQ(text.find(d + " (its peaks)") != std::string::npos, in_limits) << text;
            named += in_limits;
        }
        // Without this count the comparison would also pass if neither output named a device.
        // Devices 1, 3 and 5 have 20 dB of headroom, so peaks of 25 dB clip them. Device 2, at
        // -26.00 with its clip at 40.00, has 66 dB and withstands even peaks of 40.
        EXPECT_EQ(named, 3) << limits.out;
        EXPECT_NE(text.find("dB for peaks " + std::string(peaks) + ".00 dB above the signal"),
                  std::string::npos)
            << text;
    }
}

TEST_F(Diagram, RefusalsOneLineEach) {
    const std::string demo = demo_file();
    // A bad FILE, refused as `delvaron FILE` refuses it.
    std::string bad = slurp(demo);
    // Seven characters replace seven, so the rest of the capture keeps its columns and the gain is
    // the one thing wrong.
    bad.replace(capture_at(13, 28), 7, " 200.00");
    const std::string badf = tmp.put("bad.txt", bad);
    run_result plain = run({bin, badf});
    run_result r = run({bin, "--diagram", dir + "/x.svg", badf});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(plain.status, 2);
    // Equality with the plain run ties the two modes together; the literal text after it catches a
    // change made to both.
    EXPECT_EQ(r.err, plain.err);
    EXPECT_EQ(r.err, "delvaron: " + badf +
                         ": line 13, device 2 gain: \"200.00\" is outside the limits, -100 to "
                         "100 dB\n");
    r = run({bin, "--diagram", dir + "/x.svg", dir + "/missing"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + dir + "/missing: " + std::strerror(ENOENT) + "\n");
    r = run({bin, "--diagram", "-", "-"}, badf);
    EXPECT_EQ(r.status, 2);
    // The refusal must come before any of the chart is printed.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("delvaron: standard input: line 13, device 2 gain: ")) << r.err;

    // An OUT that names no format.
    r = run({bin, "--diagram", dir + "/x.gif", demo});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("delvaron: " + dir + "/x.gif: ")) << r.err;

    // An OUT that cannot be written: its directory is missing, or it is one.
    r = run({bin, "--diagram", dir + "/no/x.png", demo});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + dir + "/no/x.png: " + std::strerror(ENOENT) + "\n");
    fs::create_directory(dir + "/d.svg");
    r = run({bin, "--diagram", dir + "/d.svg", demo});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + dir + "/d.svg: " + std::strerror(EISDIR) + "\n");
    // The directory has to go before the listing below, which allows only three names.
    fs::remove(dir + "/d.svg");

    // A write that fails half way (past the file size limit) leaves the old
    // picture as it was, and no temporary file.
    const std::string old = tmp.put("old.png", "an older good picture");
    // sh takes the paths as $0, $1 and $2, so they need no quoting of their own, and the limit
    // survives exec. Exceeding it raises SIGXFSZ, which kills a process by default; status 2 with
    // the EFBIG message therefore requires the program to outlive that signal. The picture must be
    // larger than 8 blocks for the write to fail.
    r = run({"sh", "-c", "ulimit -f 8 && exec \"$0\" --diagram \"$1\" \"$2\"", bin, old, demo});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + old + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(slurp(old), "an older good picture");
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.txt", "demo.txt", "old.png"}));

    // A text chart to a standard output that cannot be written.
    if (fs::exists("/dev/full")) {
        r = run({"sh", "-c", "exec \"$0\" --diagram - \"$1\" > /dev/full", bin, demo});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("delvaron: standard output: ") + std::strerror(ENOSPC) + "\n");
    }
    // --diagram needs its FILE, and goes with no --print.
    for (std::vector<std::string> args :
         {std::vector<std::string>{bin, "--diagram", dir + "/x.svg"},
          std::vector<std::string>{bin, "--diagram", "-", "--print", demo}}) {
        r = run(args);
        EXPECT_EQ(r.status, 2);
        // Only the prefix is checked, which leaves the wording of these usage errors free to
        // change.
        EXPECT_TRUE(r.err.starts_with("delvaron: ")) << r.err;
    }
}

} // namespace
