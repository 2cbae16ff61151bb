// Outside text as a message shows it: every byte a terminal could take for
// a control escaped, the rest of UTF-8 kept, a long piece cut at a whole
// character.
#include "base/outside.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Outside, ControlsAndStrayBytesAreEscapedAndTheRestKept) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"pre amp", "pre amp"},
        {"", ""},
        {"\x1b]0;T\x07", "\\x1B]0;T\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\r\n\t", "\\x0D\\x0A\\x09"},
        {"a\x7f", "a\\x7F"},
        // C1 as UTF-8, the first and last of them; U+00A0 is not one.
        {"\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "\\u0080\\u009B\\u009F\xc2\xa0"},
        {"caf\xc3\xa9 \xe2\x8c\x82 \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x8c\x82 \xf0\x9f\x8e\xb5"},
        // Not UTF-8: a C1 byte alone, a stray continuation, overlong forms,
        // a surrogate, past U+10FFFF, a sequence cut off.
        {"\x9b[2J", "\\x9B[2J"},
        {"\x80", "\\x80"},
        {"\xc0\xaf \xc1\xbf \xe0\x80\xaf \xf0\x80\x80\xaf",
         "\\xC0\\xAF \\xC1\\xBF \\xE0\\x80\\xAF \\xF0\\x80\\x80\\xAF"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"\xf4\x90\x80\x80 \xf5\x80", "\\xF4\\x90\\x80\\x80 \\xF5\\x80"},
        {"a\xe2\x8c", "a\\xE2\\x8C"},
        {"\xe2\x8c(", "\\xE2\\x8C("},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(excerpt(k.in), k.out);
    }
    EXPECT_EQ(in_quotes("a\x1b"), "\"a\\x1B\"");
}

TEST(Outside, ALongPieceIsCutAtAWholeCharacter) {
    const std::string x40(40, 'x');
    EXPECT_EQ(excerpt(x40), x40);
    EXPECT_EQ(excerpt(x40 + "y"), x40 + "...");
    EXPECT_EQ(excerpt(std::string(500000, '1')), std::string(40, '1') + "...");
    // Characters are counted, not bytes; an escape is one character.
    std::string e;
    for (int i = 0; i < 41; ++i)
        e += "\xc3\xa9";
    EXPECT_EQ(excerpt(e), e.substr(0, 80) + "...");
    EXPECT_EQ(excerpt(std::string(39, 'x') + "\xe2\x8c\x82\xe2\x8c\x82"),
              std::string(39, 'x') + "\xe2\x8c\x82...");
    EXPECT_EQ(excerpt(std::string(39, 'x') + "\x1b\x1b"), std::string(39, 'x') + "\\x1B...");
    EXPECT_EQ(excerpt("abcdef", 3), "abc...");
    EXPECT_EQ(excerpt(std::string(5000, 'x'), std::string::npos), std::string(5000, 'x'));
}

} // namespace
