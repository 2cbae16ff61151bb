// The console: bell, cursor, reverse video, command line, keys typed ahead, saved screen.
#pragma once

// The console kit (this, the line editor, the pager and the capture) is
// what every screen is built on; it knows nothing of audio chains.
#include "platform/pc.h"

// The bell: not beep, which would clash with curses, nor bell, which
// <term.h> defines as a macro.
void ring_bell();
void curon();
void curoff();

// Text in reverse video at the cursor, then back to normal.
void rev_printf(const char *text);
void clr_cmd_line();
// Drops the keys typed ahead.
void clr_kybrd();

// The whole screen, saved by push_scrn and put back by pop_scrn.
extern unsigned char scrn_buff[scr_bytes];
void push_scrn();
void pop_scrn();
