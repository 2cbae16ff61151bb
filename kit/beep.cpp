/*
 * Sounds the bell by sending the BEL character through tty_write.
 */
#include "kit.h"

static const char bell_text[] = "\a";

void beep() {
    tty_write(bell_text);
}
