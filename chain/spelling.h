// The known name nearest a misspelt one, for a message's "did you mean".
#pragma once

#include <span>
#include <string>
#include <string_view>

// The name of names nearest s by edit distance (a letter added, dropped,
// changed, or two side by side swapped, each one edit; case aside), when
// it is near enough to be the one meant: one edit for a name of up to four
// letters, two for a longer one. Empty when none is; the first of the
// nearest on a tie.
std::string nearest_name(std::string_view s, std::span<const std::string_view> names);
// "; did you mean gain?" for the nearest name, or empty.
std::string did_you_mean(std::string_view s, std::span<const std::string_view> names);
