// Text from outside (a file's content, a JSON key, an argument, a file
// name) as a message shows it: a terminal reading the message takes nothing
// in it for a control, and a long piece does not make a long line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// As many characters of a piece as a message shows.
constexpr std::size_t excerpt_most = 40;
// As many of a file name: twice a piece's, as a path carries its
// directories before the name itself.
constexpr std::size_t name_shown = 2 * excerpt_most;
// A text from the system whole, up to the longest path it opens.
constexpr std::size_t name_most = 4096;

// s with every byte a terminal could take for a control, or that is not
// well-formed UTF-8, as an escape: C0 and DEL as \xNN, C1 (U+0080 to
// U+009F) as \u00NN, a stray byte as \xNN; printable ASCII and the rest of
// UTF-8 as they are. Past most characters (a stray byte counts as one), the
// first most of them and "...".
std::string excerpt(std::string_view s, std::size_t most = excerpt_most);
// excerpt(s) in double quotes.
std::string in_quotes(std::string_view s);
