// Drives the whole program in memory from a scripted keyboard.
#pragma once

#include "platform/scan.h"

#include <string>
#include <vector>

// Starts the program afresh and feeds it the bursts one per wait. Returns
// true when the program ended by the quit question, false when it was left
// waiting for a key after the last burst.
bool run_program(std::vector<std::string> bursts, void (*on_wait)() = nullptr);
// The same, the program started with a chain read from a file.
struct chain;
struct device;
// The same from burst at, a long script going on where the last run
// quit: at is left at the first burst not delivered.
bool run_program_on(std::vector<std::string> &bursts, std::size_t &at, void (*on_wait)() = nullptr);
bool run_opened(const chain &f, std::vector<std::string> bursts);

// An extended key: zero and its scan code (platform/scan.h), as one burst.
std::string ext(int scan);

// The characters of w cells from (x,y), CP437 bytes as they stand.
std::string text(int x, int y, int w = 80);
std::string row(int y);
// True when every cell of the run has attribute a.
bool attrs_are(int x, int y, int w, unsigned char a);
// Rows 1 to 23 against a picture of the worksheet (tests/support/sheets.h): the
// characters, and the attributes, 112 in the entry cells and 7 elsewhere.
// Empty when all match, else where they differ.
std::string sheet_mismatches(const char *const picture[23]);
// Row y of a screen the script recorded (script_screens()): its characters,
// or with attrs set its attribute bytes.
std::string row_of(const std::string &screen, int y, bool attrs = false);

// A burst per character of s.
std::vector<std::string> typed(const std::string &s);
// Joins scripts.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b);

// The keys that type in the demonstration chain of the help text, ending
// at the main menu.
std::vector<std::string> demo_keys();

// The chain the worksheet holds, and its device n (1 to 5), as the last run
// left them.
const chain &held_chain();
const device &held_device(int n);
