/*
 * Holds the steps that end-to-end tests share when they drive the program in a tmux_term:
 * answering prompts on row 25, comparing the sheet with its picture, and checking how the program
 * ends. An ASSERT leaves only the function it stands in, so a caller goes on after a failed step
 * unless it asks HasFatalFailure, as answer does. The last two functions read a process's state
 * from Linux's /proc.
 */
#include "steps.h"

#include <algorithm>
#include <fstream>

namespace e2e {

// Expects the main menu to be up, and leaves the entry open, with the text echoed but Enter not
// pressed.
void start_chain_id(tmux_term &t, std::string_view text) {
    t.type("C");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: "));
    t.type(text);
    ASSERT_TRUE(t.wait_row(25, "DELVARON: " + std::string(text)));
}

screen_image with_chain_id(tmux_term &t, std::string_view text) {
    start_chain_id(t, text);
    t.press("Enter");
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle();
    return t.screen();
}

// Returns an empty string when all agrees, otherwise every row that differs. The picture has 23
// rows, so row 24 is checked against blanks instead of reading past its end.
std::string sheet_mismatches(const screen_image &s, const char *const picture[23]) {
    std::string bad;
    for (int y = 1; y <= 24; ++y) {
        const std::string want = y <= 23 ? picture[y - 1] : std::string(80, ' ');
        if (s.row_text(y) != want)
            bad +=
                "row " + std::to_string(y) + " is |" + s.row_text(y) + "|, wanted |" + want + "|\n";
    }
    std::string video = video_mismatches(s, 1, 24, picture::entry_cell);
    if (!video.empty()) bad += "video: " + video + "\n";
    return bad;
}

void expect_terminal_given_back(const tmux_term &t, int status) {
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), status);
    // Two failed readings would be equal as well, so the first must hold something before the
    // comparison counts.
    EXPECT_FALSE(t.stty_before().empty());
    EXPECT_EQ(t.stty_after(), t.stty_before());
    screen_image s = t.screen();
    EXPECT_FALSE(s.alternate) << s.dump();
    EXPECT_TRUE(s.cursor_visible);
}

void quits_as_ever(tmux_term &t) {
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    expect_terminal_given_back(t, 0);
}

std::string id_row(std::string_view id) {
    std::string field(id);
    std::replace(field.begin(), field.end(), ' ', '_');
    // The widths add up to a full row: 10 + 55 + 15 = 80. The id may have at most 55 characters,
    // as the unsigned subtraction would wrap beyond that.
    return "DELVARON: " + field + std::string(55 - id.size(), '_') + std::string(15, ' ');
}

std::string help_footer(int n) {
    return "[SCRN# " + std::to_string(n) +
           " of 9]▒PRESS:▒<ENTER>▒<↓>▒<Pg Dn>▒<↑>▒<Pg Up>▒▒+++ <Esc> to EXIT +++▒";
}

void answer(tmux_term &t, std::string_view prompt, std::string_view text, bool enter) {
    // Once a step has failed, the rest of a long sequence does nothing, instead of each waiting
    // out its timeout and adding a failure.
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(t.wait_row(25, prompt));
    t.type(text);
    if (enter) t.press("Enter");
}

void type_demo_chain(tmux_term &t) {
    answer(t, picture::main_menu, "C", false);
    answer(t, "DELVARON: ", picture::demo_id);
    answer(t, picture::main_menu, "I", false);
    for (const char *which : {"S", "N"}) {
        answer(t, "SELECT: INPUT <S>ignal, <N>oise or <ENTER> < >", which, false);
        answer(t, "ENTER INPUT", "D", false);
        answer(t, "ENTER INPUT", *which == 'S' ? picture::demo_signal : picture::demo_noise);
    }
    // Empty text sends Enter alone, which leaves the menu.
    answer(t, "SELECT: INPUT", "");
    for (int n = 1; n <= 5; ++n) {
        const std::string d = std::to_string(n), menu = "DEVICE #" + d + ": ";
        const picture::device_data &dev = picture::demo_devices[n - 1];
        answer(t, picture::main_menu, d, false);
        const struct {
            const char *key, *prompt, *value;
        } entries[] = {{"L", "Enter DEVICE ", dev.label},
                       {"G", "ENTER DEVICE ", dev.gain},
                       {"C", "ENTER DEVICE ", dev.clip},
                       {"S", "ENTER DEVICE ", dev.snr}};
        for (const auto &e : entries) {
            answer(t, menu, e.key, false);
            // The device's number is part of the awaited prompt, so a value cannot go to the wrong
            // device unnoticed.
            answer(t, e.prompt + d, e.value);
        }
        answer(t, menu, "");
    }
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
}

// The third word of stat is the state letter, such as S for sleeping, provided the process's name
// has no space in it. Empty if there is no such process.
std::string proc_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name, state;
    stat >> id >> name >> state;
    return state;
}

bool blocked_in_write(pid_t pid, int fd) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string nr, arg;
    f >> nr >> arg;
    // The first word is the system call's number, 1 being write on x86-64, and the second its
    // first argument in hexadecimal: "1 0x2" is a write to descriptor 2. A negative fd accepts any
    // descriptor. If nothing could be read, nr is empty and stol, which would throw, is not
    // reached.
    return nr == "1" && (fd < 0 || std::stol(arg, nullptr, 16) == fd);
}

} // namespace e2e
