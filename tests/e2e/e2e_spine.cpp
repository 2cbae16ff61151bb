// The real program in a real terminal: start-up, the main menu, quitting,
// and the command line.
#include "steps.h"

#include "version.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace e2e;

namespace {

// Rows read back from the screen keep their trailing blanks, so an empty one is compared with 80
// spaces, not with "".
const std::string empty_row(80, ' ');

// 45 characters long. The quit test takes its padding (80 - 45 = 35 blanks) and its last
// highlighted column from that length, so a change of wording must change both there.
const char quit_question[] = "DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >";

TEST(Spine, StartsWithABellTheWorksheetAndTheMainMenu) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_TRUE(t.wait_bells(1));
    screen_image s = t.screen();
    ASSERT_EQ(s.width, 80);
    ASSERT_EQ(s.height, 25);
    EXPECT_EQ(sheet_mismatches(s, picture::startup), "");
    // The menu text fills columns 1 to 78 and the two blanks complete the 80. The video check
    // below splits the row at the same column.
    EXPECT_EQ(s.row_text(25), std::string(picture::main_menu) + "  ");
    EXPECT_EQ(video_mismatches(s, 25, 25, [](int x, int) { return x <= 78; }), "");
    EXPECT_EQ(s.cursor_x, 77);
    EXPECT_EQ(s.cursor_y, 25);
    EXPECT_TRUE(s.alternate);
}

// Bell counts run from the start of the program. The start-up bell is 1, so the first key here
// waits for 2 and the tenth for 11.
TEST(Spine, AKeyTheMainMenuDoesNotListRingsOnceAndDoesNothing) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    ASSERT_TRUE(t.wait_bells(1));
    const screen_image before = t.screen();
    // Arrow and function keys arrive as escape sequences: none of their
    // bytes may act as Esc (the quit question) or as a command letter.
    const char *const named[] = {"Up", "Left", "Home", "PgDn", "F1", "F10"};
    const char *const typed[] = {"x", "0", "6", "9"};
    int bells = 1;
    // The bell is waited for first because it shows that the key has been handled. A screen
    // compared sooner could match merely because nothing had happened yet.
    auto check = [&](const char *key) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(t.wait_bells(++bells));
        EXPECT_EQ(t.screen(), before);
    };
    for (const char *key : named) {
        t.press(key);
        check(key);
    }
    for (const char *key : typed) {
        t.type(key);
        check(key);
    }
}

TEST(Spine, TheChainIdEchoesOnTheCommandLineAndGoesToRow3) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.type("c");
    // The prompt must be up before the text is typed, as keys sent ahead of a prompt are dropped.
    ASSERT_TRUE(t.wait_row(25, "DELVARON: "));
    screen_image s = t.screen();
    EXPECT_EQ(video_mismatches(s, 25, 25, [](int x, int) { return x <= 9; }), "");
    // "DELVARON: " takes ten columns, so the first character typed lands in column 11.
    EXPECT_EQ(s.cursor_x, 11);
    t.type("Hello World");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: Hello World"));
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    s = t.screen();
    // On the sheet the space typed shows as an underscore, like the unused part of the field: 10
    // columns of label, 11 of text, 44 of filler and 15 blanks make 80.
    EXPECT_EQ(s.row_text(3), "DELVARON: Hello_World" + std::string(44, '_') + std::string(15, ' '));
    EXPECT_EQ(video_mismatches(s, 1, 24, picture::entry_cell), "");
}

TEST(Spine, OnlyYesAnswersTheQuitQuestionAndTheTerminalIsGivenBack) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    ASSERT_TRUE(t.wait_bells(1));
    const screen_image before = t.screen();
    // Each way of asking is paired with a different answer. Two of the answers, x and 7, are not N
    // at all, and they must return to the menu just as N does.
    struct {
        const char *key;
        bool named;
        const char *answer;
    } const no[] = {
        {"Escape", true, "N"}, {"Enter", true, "n"}, {"q", false, "x"}, {"Q", false, "7"}};
    int bells = 1;
    for (const auto &c : no) {
        SCOPED_TRACE(c.key);
        c.named ? t.press(c.key) : t.type(c.key);
        ASSERT_TRUE(t.wait_row(25, quit_question));
        EXPECT_TRUE(t.wait_bells(++bells));
        screen_image s = t.screen();
        EXPECT_EQ(s.row_text(25), quit_question + std::string(80 - 45, ' '));
        EXPECT_EQ(video_mismatches(s, 25, 25, [](int x, int) { return x <= 45; }), "");
        t.type(c.answer);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        // The count is not raised here: the question rang once and its answer adds no bell. After
        // the four rounds it stands at 5.
        EXPECT_TRUE(t.wait_bells(bells));
        EXPECT_EQ(t.screen(), before);
    }
    t.type("Q");
    ASSERT_TRUE(t.wait_row(25, quit_question));
    t.type("Y");
    expect_terminal_given_back(t, 0);
    // A fatal failure inside a helper returns only from the helper, so the test has to stop itself
    // here before it reads the screen.
    ASSERT_FALSE(HasFatalFailure());
    screen_image s = t.screen();
    for (int y = 1; y <= 25; ++y)
        EXPECT_EQ(s.row_text(y), empty_row) << "row " << y;
}

TEST(Spine, TheVersionNoticeStaysOnTheCommandLineForAWhile) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.type("V");
    // Text and reverse video are both required, so the version appearing on the row in plain video
    // does not count as the notice.
    ASSERT_TRUE(t.wait_for([](const screen_image &s) {
        return s.row_text(25).find(DELVARON_VERSION) != std::string::npos && s.reverse(1, 25);
    }));
    auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    // Held 1.5 s; the two polls can each see a change up to a poll late.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, 1400ms);
}

// Without a terminal: no tmux needed.

TEST(CommandLine, VersionAndHelpGoToStandardOutput) {
    run_result v = run({bin, "--version"});
    EXPECT_EQ(v.status, 0);
    // The space after the version matters: without it a longer version that merely begins with
    // this one would pass.
    EXPECT_TRUE(v.out.starts_with("DELVARON version " DELVARON_VERSION " ")) << v.out;
    EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1);
    EXPECT_EQ(v.err, "");
    run_result h = run({bin, "--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_TRUE(h.out.starts_with("usage: delvaron [OPTIONS] [FILE]\n")) << h.out;
    // Every option is listed, these two with the rest.
    EXPECT_NE(h.out.find("\n  --help "), std::string::npos) << h.out;
    // The newline and indent in front and the space behind tie the match to an option's own entry,
    // not to a mention inside another description.
    EXPECT_NE(h.out.find("\n  --version "), std::string::npos) << h.out;
    // It fits the terminal it is read in.
    for (std::size_t a = 0, b; (b = h.out.find('\n', a)) != std::string::npos; a = b + 1)
        EXPECT_LE(b - a, 79u) << h.out.substr(a, b - a);
    EXPECT_EQ(h.err, "");
}

TEST(CommandLine, AnythingElseIsRefusedNamedWithTheUsage) {
    const struct {
        std::vector<std::string> args;
        std::string named;
    } bad[] = {{{"-h"}, "-h"}, {{"--bogus"}, "--bogus"}, {{"--version=2"}, "version"}};
    for (const auto &c : bad) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Only the first line is searched for the name, so a match in the usage text that follows
        // cannot stand in for it.
        std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_TRUE(first.starts_with("delvaron: ")) << r.err;
        EXPECT_NE(first.find(c.named), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nusage: delvaron [OPTIONS] [FILE]\n"), std::string::npos) << r.err;
    }
}

TEST(CommandLine, VersionAndHelpToAStandardOutputThatFailsEndWith2AndTheReason) {
    for (const char *opt : {"--version", "--help"}) {
        SCOPED_TRACE(opt);
        if (std::filesystem::exists("/dev/full")) {
            // The shell gets the program as $0 and the option as $1, and exec replaces the shell,
            // so the status and the error text are the program's own. Writes to /dev/full fail
            // with ENOSPC. Systems without that device run only the closed-descriptor case.
            run_result r = run({"sh", "-c", "exec \"$0\" \"$1\" > /dev/full", bin, opt});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err,
                      std::string("delvaron: standard output: ") + std::strerror(ENOSPC) + "\n");
        }
        // Here descriptor 1 is closed before the program starts, so writing to it gives EBADF. A
        // file opened by the program before that write would take the free number 1 and change the
        // outcome.
        run_result r = run({"sh", "-c", "exec \"$0\" \"$1\" >&-", bin, opt});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("delvaron: standard output: ") + std::strerror(EBADF) + "\n");
    }
}

TEST(CommandLine, StandardInputNotATerminalEndsAtOnceWithOneLine) {
    run_result r = run({bin}, "/dev/null");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // One newline in all, and that one at the end, means exactly one complete line, with no usage
    // text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
}

} // namespace
