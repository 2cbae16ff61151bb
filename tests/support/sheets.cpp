/*
 * Holds the expected worksheet screens as literal text, with the demonstration chain that leads to
 * the second of them. Tests compare the program's screen with a picture cell by cell, take the
 * expected attributes from entry_cell, and can turn a picture into the text of a capture. The
 * pictures are written out by hand rather than computed, so an error in the program's own cell
 * table or arithmetic shows up as a difference.
 */
#include "sheets.h"

#include "version.h"

#include <initializer_list>

namespace picture {

// The same chain that demo_keys() types and the demo picture shows, so a changed value must be
// changed in all of them. The line breaks inside the raw string are plain white space to JSON.
const char demo_json[] = R"({"id": "Demo of a typical input-to-output of a brdcst console",
 "input": {"signal": -56, "noise": -124},
 "devices": [{"label": "pre amp", "gain": 60, "clip": 24, "snr": 86},
             {"label": "-attn1-", "gain": -30, "clip": 40, "snr": 125},
             {"label": "mix amp", "gain": 30, "clip": 24, "snr": 88},
             {"label": "-attn2-", "gain": -32, "clip": 40, "snr": 125},
             {"label": "out amp", "gain": 32, "clip": 24, "snr": 88}]})";

// Adds the blank row 24 that the pictures leave out. Each row takes 82 bytes, 80 characters and CR
// LF, so 24 rows make 1968 bytes and the cell (x, y) is at (y - 1) * 82 + x - 1: (9, 7) is at 500.
// The parameter is a reference to an array of exactly 23 rows, so a table of another length does
// not compile.
std::string capture(const char *const (&pic)[23]) {
    std::string s;
    for (const char *r : pic)
        s += std::string(r) + "\r\n";
    return s + std::string(80, ' ') + "\r\n";
}

// clang-format off
const char *const startup[23] = {
    ("DELVARON         ++++ SET UP LEVELS IN AN AUDIO CHAIN ++++         version " DELVARON_VERSION),
    "                                                                                ",
    "DELVARON: ______________________________________________________                ",
    "                                                                                ",
    "+---- INPUT LEVEL --------+   +++++++++++++++++++++++++++++++++++++++++         ",
    "|         dBm     uv      |   ++ DEFAULT DEVICE is a straight -WIRE- ++         ",
    "|Signal:                  |   ++ dBm is dB reference to 1 mv at 600  ++         ",
    "|Noise :                  |   ++ S/N is SIGNAL to NOISE in dB        ++         ",
    "|S/N dB:                  |   +++++++++++++++++++++++++++++++++++++++++         ",
    "+-----------+-------------+     -----> Signal Flow ----->                       ",
    "+---------+ | +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+         ",
    "|DEVICE   | | |--wire-|   |--wire-|   |--wire-|   |--wire-|   |--wire-|         ",
    "|GAIN dB  | | |   0.00|   |   0.00|   |   0.00|   |   0.00|   |   0.00|         ",
    "|CLIP dBm | +-+  40.00+-*-+  40.00+-*-+  40.00+-*-+  40.00+-*-+  40.00+-+       ",
    "|S/N dB   |   | 125.00| ! | 125.00| ! | 125.00| ! | 125.00| ! | 125.00| !       ",
    "+---------+   +-------+ ! +-------+ ! +-------+ ! +-------+ ! +-------+ !       ",
    "                        !           !           !           !           !       ",
    "+----------------+  +---*---+   +---*---+   +---*---+   +---*---+   +---*---+   ",
    "|HEAD ROOM dB    |  |       |   |       |   |       |   |       |   |       |   ",
    "|OUTPUT LEVEL dBm|  |       |   |       |   |       |   |       |   |       |   ",
    "|NOISE LEVEL dBm |  |       |   |       |   |       |   |       |   |       |   ",
    "|DYN RNGE S/N  dB|  |       |   |       |   |       |   |       |   |       |   ",
    "+----------------+  +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+   ",
};

// The figures follow from the chain: -56 in with a gain of 60 gives an output of 4.00, a clip
// level of 24 then leaves 20.00 of head room, and 4.00 less the noise of -63.97 gives 67.97. The
// next device starts from that 4.00, and its gain of -30 gives -26.00. The 53 characters of the ID
// are filled out with two underscores to 55, one more than the empty field shows at start-up. Rows
// are compared whole, so each must be exactly 80 characters wide, the version in row 1 included.
const char *const demo[23] = {
    ("DELVARON         ++++ SET UP LEVELS IN AN AUDIO CHAIN ++++         version " DELVARON_VERSION),
    "                                                                                ",
    "DELVARON: Demo_of_a_typical_input-to-output_of_a_brdcst_console__               ",
    "                                                                                ",
    "+---- INPUT LEVEL --------+   +++++++++++++++++++++++++++++++++++++++++         ",
    "|         dBm     uv      |   ++ DEFAULT DEVICE is a straight -WIRE- ++         ",
    "|Signal: -56.00     1228.3|   ++ dBm is dB reference to 1 mv at 600  ++         ",
    "|Noise :-124.00        0.5|   ++ S/N is SIGNAL to NOISE in dB        ++         ",
    "|S/N dB:  68.00           |   +++++++++++++++++++++++++++++++++++++++++         ",
    "+-----------+-------------+     -----> Signal Flow ----->                       ",
    "+---------+ | +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+         ",
    "|DEVICE   | | |pre amp|   |-attn1-|   |mix amp|   |-attn2-|   |out amp|         ",
    "|GAIN dB  | | |  60.00|   | -30.00|   |  30.00|   | -32.00|   |  32.00|         ",
    "|CLIP dBm | +-+  24.00+-*-+  40.00+-*-+  24.00+-*-+  40.00+-*-+  24.00+-+       ",
    "|S/N dB   |   |  86.00| ! | 125.00| ! |  88.00| ! | 125.00| ! |  88.00| !       ",
    "+---------+   +-------+ ! +-------+ ! +-------+ ! +-------+ ! +-------+ !       ",
    "                        !           !           !           !           !       ",
    "+----------------+  +---*---+   +---*---+   +---*---+   +---*---+   +---*---+   ",
    "|HEAD ROOM dB    |  |  20.00|   |  66.00|   |  20.00|   |  68.00|   |  20.00|   ",
    "|OUTPUT LEVEL dBm|  |   4.00|   | -26.00|   |   4.00|   | -28.00|   |   4.00|   ",
    "|NOISE LEVEL dBm |  | -63.97|   | -93.97|   | -63.95|   | -95.95|   | -63.93|   ",
    "|DYN RNGE S/N  dB|  |  67.97|   |  67.97|   |  67.95|   |  67.95|   |  67.93|   ",
    "+----------------+  +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+   ",
};
// clang-format on

bool entry_cell(int x, int y) {
    // Signal and noise rows: seven columns of dBm and ten of uv. Column 16 between them is a plain
    // blank, so it stays in normal video.
    if (y == 7 || y == 8) return (x >= 9 && x <= 15) || (x >= 17 && x <= 26);
    // Label, gain, clip and S/N of the five devices, each seven columns wide and twelve apart.
    // Device 2 covers columns 28 to 34; its borders at 27 and 35 are not entry cells.
    if (y >= 12 && y <= 15)
        for (int left : {16, 28, 40, 52, 64})
            if (x >= left && x < left + 7) return true;
    // Cells the program fills in but shows in normal video also end here: the chain ID in row 3,
    // the input S/N in row 9 and the results in rows 19 to 22.
    return false;
}

} // namespace picture
