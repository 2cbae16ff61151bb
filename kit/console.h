// The console kit: the small routines every screen is built on. It knows
// nothing of audio chains.
#pragma once

#include "platform/pc.h"

#include <cstdio>

// The bell: not beep, which would clash with curses, nor bell, which
// <term.h> defines as a macro.
void ring_bell();
void curon();
void curoff();
void get_kybrd(char *buf, int width);

extern unsigned char scrn_buff[scr_bytes];
void push_scrn();
void pop_scrn();

void rev_printf(const char *text);
void clr_cmd_line();
void clr_kybrd();

// The pager calls back into the program to draw each page, so that the kit
// never depends on the program that uses it.
using page_fn = void (*)(const char *msg, int pg, int n);
void help(const char *msg, int n, page_fn page);

void save_scrn_to_disk();
// The rows a capture holds: the screen but for its command line.
constexpr int capture_rows = scr_rows - 1;
// Rows 1 to capture_rows of the screen as the capture writes them: 80
// characters and CR LF each. False as soon as a write fails.
bool scrn_to_file(std::FILE *f);
