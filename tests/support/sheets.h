// The worksheet as a user must see it, written out here rather than taken
// from the program, for the in-memory and the end-to-end tests alike.
#pragma once

#include <string>

namespace picture {

// Rows 1 to 23 right after start-up.
extern const char *const startup[23];
// Rows 1 to 23 once the demonstration chain of the help text is typed in.
extern const char *const demo[23];

inline constexpr char main_menu[] =
    "SELECT: <I>nput Level, DEVICE <#>, <C>hain, <S>aveScrn, <?> Info or <Q>uit < >";

// The demonstration chain of the help text, as typed in: the chain ID, the
// input levels in dBm, and each device's label, gain, clip level and S/N.
inline constexpr char demo_id[] = "Demo of a typical input-to-output of a brdcst console";
inline constexpr char demo_signal[] = "-56", demo_noise[] = "-124";
struct device_data {
    const char *label, *gain, *clip, *snr;
};
inline constexpr device_data demo_devices[5] = {{"pre amp", "60", "24", "86"},
                                                {"-attn1-", "-30", "40", "125"},
                                                {"mix amp", "30", "24", "88"},
                                                {"-attn2-", "-32", "40", "125"},
                                                {"out amp", "32", "24", "88"}};

// The demonstration chain as a JSON chain.
extern const char demo_json[];

// The capture of a worksheet picture: rows 1 to 23 and a blank row 24.
std::string capture(const char *const (&pic)[23]);

// The cells typed into, shown in reverse video: the input levels and the
// device data.
bool entry_cell(int x, int y);

} // namespace picture
