// CP437, the PC's character set, and Unicode.
#pragma once

// The code point that shows CP437 byte c on a Unicode terminal: the PC's
// glyphs for the control bytes 1..31 and 127, ASCII for 32..126. Byte 0 shows
// as a blank, so that an all-zero screen looks empty.
unsigned cp437_to_ucs(unsigned char c);

// The CP437 byte that shows code point cp, or -1 where CP437 has none.
// Control characters (below U+0020, and U+007F) give -1: they are keys, not
// characters.
int ucs_to_cp437(unsigned cp);
