#include "app/info.h"
#include "app/version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The main menu prompt as the help shows it: "info" in lower case, and the two
// columns the real prompt leaves to its cursor filled out with blanks.
const std::string menu_line =
    "SELECT: <I>nput Level, DEVICE <#>, <C>hain, <S>aveScrn, <?> info or <Q>uit < >  ";

std::string line(int page, int row) {
    return chain_info[page - 1][row - 1];
}

TEST(Info, EveryLineIsEightyPrintableCharacters) {
    for (int p = 1; p <= 9; ++p)
        for (int r = 1; r <= 24; ++r) {
            const std::string text = line(p, r);
            ASSERT_EQ(text.size(), 80u) << "page " << p << " row " << r;
            for (char c : text)
                ASSERT_TRUE(c >= 32 && c <= 126) << "page " << p << " row " << r;
        }
}

TEST(Info, TitleLineOpensTheIntroductionAndTheDemonstration) {
    ASSERT_EQ(std::string(TITLE_LINE).size(), 80u);
    EXPECT_EQ(std::string(TITLE_LINE).substr(67), SIGN_OFF);
    EXPECT_EQ(line(1, 1), TITLE_LINE);
    EXPECT_EQ(line(6, 1), TITLE_LINE);
}

TEST(Info, MenuPromptShowsOnDemonstrationAndCommandPages) {
    ASSERT_EQ(menu_line.size(), 80u);
    EXPECT_EQ(line(6, 24), menu_line);
    EXPECT_EQ(line(7, 6), menu_line);
}

TEST(Info, LastPageEndsWithMarkAndSignOff) {
    const std::string last = line(9, 24);
    EXPECT_EQ(last.substr(0, 39), std::string(39, ' '));
    EXPECT_EQ(last.substr(39, 5), "#####");
    EXPECT_EQ(last.substr(44, 24), std::string(24, ' '));
    EXPECT_NE(last[68], ' ');
}

} // namespace
