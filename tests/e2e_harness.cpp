// The harness's own reading of terminal output, on made-up bytes.
#include "tmux.h"

using namespace e2e;

namespace {

TEST(Harness, CountsBellsButNotTheOnesEndingAString) {
    struct {
        std::string_view bytes;
        int bells;
    } const cases[] = {
        {"", 0},
        {"\a", 1},
        {"ab\a\acd", 2},
        {"\x1b[25;77H\a", 1},
        {"\x1b]0;title\a", 0},
        {"\x1b]0;title\a\a", 1},
        {"\x1b]0;title\x1b\\\a", 1},
        {"\x1bPq\a\x1b\\", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count_bells(c.bytes), c.bells) << testing::PrintToString(std::string(c.bytes));
}

TEST(Harness, ReadsCellsAndTheirVideoFromACapture) {
    // The video carries over to the next line, as tmux writes it only when
    // it changes; a wide character takes two cells.
    screen_image s = parse_capture("\x1b[7mab\x1b[0m c\n"
                                   "d\x1b[27;1;31me\x1b[22;38;5;200;48;5;17mf\n"
                                   "\xe6\x97\xa5\xe2\x96\x92g\n",
                                   4, 4);
    EXPECT_EQ(s.row_text(1), "ab c");
    EXPECT_TRUE(s.reverse(1, 1));
    EXPECT_TRUE(s.reverse(2, 1));
    EXPECT_FALSE(s.reverse(3, 1));
    EXPECT_EQ(s.at(1, 2), cell{"d"});
    EXPECT_EQ(s.at(2, 2), (cell{"e", false, true, 1, -1}));
    EXPECT_EQ(s.at(3, 2), (cell{"f", false, false, 200, 17}));
    EXPECT_EQ(s.at(4, 2).ch, " ");
    EXPECT_EQ(s.row_text(3), "日▒g");
    EXPECT_EQ(s.at(2, 3).ch, "");
    EXPECT_EQ(s.at(3, 3).ch, "▒");
    EXPECT_EQ(s.at(3, 3).fg, 200);
    EXPECT_EQ(s.row_text(4), "    ");
}

} // namespace
