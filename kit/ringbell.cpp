/*
 * Rings the bell as output: a BEL character written like any other text.
 */
#include "kit/console.h"

static const char bell_text[] = "\a";

void ring_bell() {
    tty_write(bell_text);
}
