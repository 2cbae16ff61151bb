// The worksheet as a user must see it, written out here rather than taken
// from the program, for the in-memory and the end-to-end tests alike.
#pragma once

namespace picture {

// Rows 1 to 23 right after start-up.
extern const char *const startup[23];
// Rows 1 to 23 once the demonstration chain of the help text is typed in.
extern const char *const demo[23];

inline constexpr char main_menu[] =
    "SELECT: <I>nput Level, DEVICE <#>, <C>hain, <S>aveScrn, <?> Info or <Q>uit < >";

// The cells typed into, shown in reverse video: the input levels and the
// device data.
bool entry_cell(int x, int y);

} // namespace picture
