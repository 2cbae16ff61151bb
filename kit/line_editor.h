// The line editor: a field of fixed width typed at the cursor.
#pragma once

// Fills buf with exactly width characters and a zero, so buf holds width + 1.
void get_kybrd(char *buf, int width);
