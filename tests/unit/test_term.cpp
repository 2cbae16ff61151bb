// The terminal front end's logic in memory: which rows a small terminal
// shows and the notice it gets instead, and what the bytes a terminal sends
// become (Ctrl-C and Ctrl-Z, pastes, the waits for the rest of a sequence).
#include "scenario.h"

#include "app/help.h"
#include "platform/pc.h"
#include "platform/term_display.h"
#include "platform/term_input.h"
#include "script.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

// The rows that a terminal of 80 x lines leaves out of the screen in vram.
std::vector<int> left_out(int lines) {
    view_rows v = choose_rows(lines, 80, vram);
    EXPECT_TRUE(v.fits) << lines << " rows";
    std::vector<int> out;
    for (int y : v.left_out)
        if (y) out.push_back(y);
    return out;
}

TEST(ViewRows, TheWorksheetLosesRow24ThenRow2) {
    ASSERT_FALSE(run_program({}));
    EXPECT_EQ(left_out(25), std::vector<int>{});
    EXPECT_EQ(left_out(30), std::vector<int>{});
    EXPECT_EQ(left_out(24), std::vector<int>{24});
    EXPECT_EQ(left_out(23), (std::vector<int>{24, 2}));
    view_rows v = choose_rows(22, 80, vram);
    EXPECT_FALSE(v.fits);
    EXPECT_EQ(v.need, 23);
    EXPECT_FALSE(choose_rows(25, 79, vram).fits);
}

// Every help page on 24 and 23 rows: blank rows that part no paragraphs go
// first, so that paragraphs stay apart wherever the page has a choice.
TEST(ViewRows, HelpPagesKeepTheirParagraphsApart) {
    const struct {
        int page;
        std::vector<int> at24, at23;
    } pages[] = {
        {1, {24}, {24, 2}},  // blank 2 11 19 24: the last, then under the title
        {2, {18}, {18, 13}}, // blank 4 9 13 18: no choice but to join
        {3, {24}, {24, 22}}, // blank 11 14 17 20 22 24
        {4, {24}, {24, 17}}, // blank 5 10 17 24
        {5, {18}, {18, 12}}, // blank 5 12 18
        {6, {2}, {2, 4}},    // blank 2 4: under the title, then the other
        {7, {20}, {20, 11}}, // blank 5 7 11 20: no choice
        {8, {16}, {16, 8}},  // blank 8 16
        {9, {23}, {23, 22}}, // blank 5 12 15 19..23: a run of blanks
    };
    for (const auto &p : pages) {
        SCOPED_TRACE("page " + std::to_string(p.page));
        scr_reset();
        page(&chain_info[0][0][0], p.page - 1, 8);
        EXPECT_EQ(left_out(24), p.at24);
        EXPECT_EQ(left_out(23), p.at23);
    }
}

TEST(ViewRows, TooFewBlankRowsNeedMoreRows) {
    scr_reset();
    for (int y = 1; y <= 24; ++y)
        cell_ch(1, y) = 'x';
    cell_ch(1, 10) = ' ';
    view_rows v = choose_rows(24, 80, vram);
    EXPECT_TRUE(v.fits);
    EXPECT_EQ(v.left_out[0], 10);
    v = choose_rows(23, 80, vram);
    EXPECT_FALSE(v.fits);
    EXPECT_EQ(v.need, 24);
    // A bar of reverse-video blanks is no blank row.
    cell_attr(1, 10) = 112;
    EXPECT_EQ(choose_rows(24, 80, vram).need, 25);
    EXPECT_FALSE(choose_rows(24, 80, vram).fits);
}

TEST(ViewRows, RowsBelowTheLeftOutMoveUp) {
    view_rows v;
    v.fits = true;
    v.left_out[0] = 24;
    v.left_out[1] = 2;
    EXPECT_EQ(term_row(v, 1), 1);
    EXPECT_EQ(term_row(v, 2), 0);
    EXPECT_EQ(term_row(v, 3), 2);
    EXPECT_EQ(term_row(v, 23), 22);
    EXPECT_EQ(term_row(v, 24), 0);
    EXPECT_EQ(term_row(v, 25), 23);
}

std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines)
        s += (s.empty() ? "" : " ") + l;
    return s;
}

TEST(Notice, WrapsBetweenWordsAndSaysWhatIsNeeded) {
    view_rows v;
    const std::string want = "delvaron needs a terminal of 80x23 or more (this one is 40x20). "
                             "Make it larger, or press Ctrl-C to leave.";
    auto lines = notice_lines(20, 40, v);
    EXPECT_EQ(joined(lines), want);
    for (const std::string &l : lines)
        EXPECT_LE(l.size(), 40u) << l;
    EXPECT_EQ(lines.size(), 3u);
    // On enough rows for most screens, what this one needs.
    v.need = 25;
    EXPECT_EQ(notice_lines(24, 80, v).at(0).substr(0, 50),
              "delvaron needs a terminal of 80x25 for this screen");
    // A word longer than a line is cut; no more lines than the terminal has.
    lines = notice_lines(3, 5, view_rows{});
    EXPECT_EQ(lines, (std::vector<std::string>{"delva", "ron", "needs"}));
}

// What bytes a terminal sends make of keys and actions.
std::vector<key_run> take(input_state &in, const std::string &bytes, bool at_end = false,
                          bool too_small = false) {
    return input_take(in, bytes, at_end, too_small);
}

TEST(Input, CtrlCAndCtrlZTypedActAfterTheKeysBeforeThem) {
    input_state in;
    auto runs = take(in, "ab\x03"
                         "c\x1a");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].keys, "ab");
    EXPECT_EQ(runs[0].then, key_act::interrupt);
    EXPECT_EQ(runs[1].keys, "c");
    EXPECT_EQ(runs[1].then, key_act::suspend);
    // Under the keyboard protocol they come as reports.
    runs = take(in, "\033[99;5u\033[122;5u");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].then, key_act::interrupt);
    EXPECT_EQ(runs[1].then, key_act::suspend);
    // At the notice, keys are not for the program, but Ctrl-C still acts.
    runs = take(in, "q\x03", false, true);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].keys, "");
    EXPECT_EQ(runs[0].then, key_act::interrupt);
}

TEST(Input, InsideAPasteCtrlCAndCtrlZAreNothing) {
    input_state in;
    // The paste that once ran "touch FILE" in the shell.
    const std::string paste =
        "\033[200~abc\x1a" + std::string(300, '0') + "\rtouch FILE\r\x03\033[201~";
    auto runs = take(in, paste, true);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].then, key_act::none);
    EXPECT_EQ(runs[0].keys, "\0\xfe"s + "abc" + std::string(300, '0') + "\0\xfd\0\xff"s);
    // In pieces too.
    input_state pieces;
    for (char c : paste)
        for (const key_run &r : take(pieces, std::string(1, c)))
            EXPECT_EQ(r.then, key_act::none);
    take(pieces, "", true);
    EXPECT_FALSE(pieces.decoding.paste);
}

TEST(Input, HowLongWhatIsHeldWaits) {
    const struct {
        std::string in;
        int ms;
    } cases[] = {
        {"a", -1},
        {"\033", 50},
        {"\033[", 1000},
        {"\033O", 1000},
        {"\033[1;", 1000},
        {"\033[200~abc", 1000},
        {"\033[200~abc\033[2", 1000},
        {"\033[200~abc\033[201~", paste_end_ms},
        {"\033[200~abc\033[201~\033[?6", 1000},
        {"\033[200~abc\033[201~\033[?62c", paste_end_ms},
    };
    for (const auto &c : cases) {
        input_state in;
        take(in, c.in);
        EXPECT_EQ(input_wait_ms(in), c.ms) << testing::PrintToString(c.in);
    }
}

// A paste whose end never comes ends with one bell, and keys act again:
// at a menu the bell the paste rang, in an entry the bell of its cut.
TEST(Input, AnUnendedPasteEndsWithABell) {
    for (bool entry : {false, true}) {
        SCOPED_TRACE(entry ? "in an entry" : "at a menu");
        script_start({});
        input_state in;
        auto runs = take(in, "\033[200~qy");
        ASSERT_EQ(runs.size(), 1u);
        key_push(runs[0].keys.data(), runs[0].keys.size());
        std::string end = input_end_paste(in);
        key_push(end.data(), end.size());
        EXPECT_FALSE(in.decoding.paste);
        key_push('n');
        if (entry) {
            EXPECT_EQ(text_read(), 'q');
            EXPECT_EQ(text_read(), 'y');
            EXPECT_EQ(text_read(), 'n');
        } else {
            EXPECT_EQ(key_read(), 'n');
        }
        EXPECT_EQ(bells, 1);
        runs = take(in, "C");
        EXPECT_EQ(runs.at(0).keys, "C");
    }
}

// A paste begun while the terminal was too small goes unread to its end,
// even once the terminal is large enough again.
TEST(Input, APasteBegunAtTheNoticeGoesUnread) {
    input_state in;
    EXPECT_EQ(take(in, "\033[200~qy", false, true).at(0).keys, "");
    EXPECT_EQ(take(in, "\ryq", false, false).at(0).keys, "");
    EXPECT_EQ(take(in, "\033[201~", false, false).at(0).keys, "");
    EXPECT_EQ(take(in, "", true, false).at(0).keys, "");
    EXPECT_EQ(take(in, "C", false, false).at(0).keys, "C");
}

// The attack that turned a paste's tail into keys: its own end mark, then
// keys, then the terminal's end, in one write that the reads cut anywhere.
// What follows an end within moments is the paste's, however it is read.
TEST(Input, WhatComesJustAfterAPastesEndIsPasteWhereverTheReadsCut) {
    const std::string attack =
        "\033[200~" + std::string(4083, 'x') + "\033[201~cINJECTED\r\033[201~";
    auto keys_of = [](const std::vector<key_run> &runs) {
        std::string k;
        for (const key_run &r : runs)
            k += r.keys;
        return k;
    };
    const std::string want = "\0\xfe"s + std::string(4083, 'x') + "[201~cINJECTED\0\xff"s;
    for (std::size_t cut = 0; cut <= attack.size(); ++cut) {
        input_state in;
        std::string keys = keys_of(take(in, attack.substr(0, cut)));
        keys += keys_of(take(in, attack.substr(cut)));
        EXPECT_EQ(input_wait_ms(in), paste_end_ms) << "cut at " << cut;
        keys += keys_of(take(in, "", true));
        ASSERT_EQ(keys, want) << "cut at " << cut;
    }
    // In three reads, the payload itself cut.
    for (std::size_t a = 4089; a + 4 <= attack.size(); a += 3) {
        input_state in;
        std::string keys;
        for (std::string piece : {attack.substr(0, a), attack.substr(a, 4), attack.substr(a + 4)})
            keys += keys_of(take(in, piece));
        keys += keys_of(take(in, "", true));
        ASSERT_EQ(keys, want) << "cut at " << a;
    }
}

// A paste whose end came while the terminal was too small: its end still
// reaches the queue, and keys act again once the terminal is large.
TEST(Input, APastesEndAtTheNoticeStillEndsIt) {
    script_start({});
    input_state in;
    auto push = [](const std::vector<key_run> &runs) {
        for (const key_run &r : runs)
            key_push(r.keys.data(), r.keys.size());
    };
    push(take(in, "\033[200~x"));
    push(take(in, "\033[201~", false, true));
    push(take(in, "", true, true));
    push(take(in, "Q"));
    EXPECT_EQ(key_read(), 'Q');
    EXPECT_FALSE(in.decoding.paste);
}

// What a paste gives the queue, read by read; a step with no bytes and
// quiet set is the second without a byte that ends a paste.
struct paste_read {
    std::string bytes;
    bool too_small = false, at_end = false, quiet = false;
};

std::string keys_through(input_state &in, const std::vector<paste_read> &reads) {
    std::string keys;
    for (const paste_read &r : reads) {
        if (r.quiet) {
            keys += input_end_paste(in);
            continue;
        }
        for (const key_run &run : take(in, r.bytes, r.at_end, r.too_small))
            keys += run.keys;
    }
    return keys;
}

// A paste's end reaches the queue that saw its start, whatever the
// terminal's size when its bytes came; its text that comes while the
// terminal is too small goes. Keys act after it.
TEST(Input, APasteAcrossAResizeKeepsItsEnd) {
    const std::string begins = "\0\xfe"s, ends = "\0\xff"s, cut = "\0\xfd"s;
    const struct {
        const char *name;
        std::vector<paste_read> reads;
        std::string keys;
    } cases[] = {
        {"its text while small",
         {{"\033[200~"}, {"x", true}, {"\033[201~"}, {"", false, true}},
         begins + ends},
        {"its end while small",
         {{"\033[200~ab"}, {"\033[201~", true}, {"", true, true}},
         begins + "ab" + ends},
        {"its end mark cut by the resize",
         {{"\033[200~x\033[20"}, {"1~", true}, {"", false, true}},
         begins + "x" + ends},
        {"no end, its text from before the resize",
         {{"\033[200~ab"}, {"c", true}, {"", false, false, true}},
         begins + "ab" + cut + ends},
        {"no end, small all along after its start",
         {{"\033[200~"}, {"c", true}, {"", true, false, true}},
         begins + cut + ends},
        {"begun while small", {{"\033[200~a", true}, {"b"}, {"\033[201~"}, {"", false, true}}, ""},
        {"whole while small", {{"\033[200~a\033[201~", true}, {"", true, true}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script_start({});
        input_state in;
        std::string keys = keys_through(in, c.reads);
        EXPECT_EQ(keys, c.keys);
        key_push(keys.data(), keys.size());
        for (const key_run &run : take(in, "v"))
            key_push(run.keys.data(), run.keys.size());
        EXPECT_EQ(key_read(), 'v');
        EXPECT_FALSE(in.decoding.paste);
    }
}

// Soon after a paste, what comes holding an end mark of its own with no
// start before it is the rest of that paste, cut from it by a pause on the
// way: text, never keys. Once a quiet second has passed it is keys again.
TEST(Input, APastesRestAfterAPauseIsText) {
    const std::string begins = "\0\xfe"s, ends = "\0\xff"s, cut = "\0\xfd"s;
    const struct {
        const char *name;
        std::string after;
        bool quiet;
        std::string keys;
    } cases[] = {
        {"its rest", std::string(60, '\x7f') + "INJECTED\rSFILE\r\033[201~", false,
         begins + "INJECTED" + cut + ends},
        {"its rest, Enter first", "\r\033[201~", false, begins + ends},
        {"keys typed after it", "qy\r", false, "qy\r"},
        {"another paste", "a\033[200~b\033[201~", false, "a" + begins + "b" + ends},
        {"after a quiet second", "INJECTED\r\033[201~", true, "INJECTED\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        input_state in;
        keys_through(in, {{"\033[200~xyz\033[201~", false, true}});
        EXPECT_EQ(input_wait_ms(in), 1000);
        if (c.quiet) {
            EXPECT_EQ(input_end_paste(in), "");
        }
        EXPECT_EQ(keys_through(in, {{c.after, false, true}}), c.keys);
        EXPECT_FALSE(in.decoding.paste);
    }
}

} // namespace
