// A scripted keyboard for driving the whole program in memory.
//
// A script is a list of bursts of key bytes. A burst reaches the keyboard
// only when the program next waits for a key or pauses, as if a person typed
// it then; an extended key is a burst of two bytes, "\0" and its scan code.
// A paste is a burst framed as the decoder frames it (platform/keys.h), or
// several, for one that arrives in pieces.
// When the program waits and no burst is left, script_end is thrown and the
// scenario is over.
#pragma once

#include <string>
#include <vector>

struct script_end {};

// Resets the screen and keyboard and makes the script the front end.
// Delivery starts at burst from.
void script_start(std::vector<std::string> bursts, std::size_t from = 0);
// The bursts given to script_start, handed back once the run is over, so
// that a long script can go on in another run without being copied.
std::vector<std::string> script_release();
std::size_t script_left(); // bursts not yet delivered
long script_paused_ms();   // total time the program paused for
long script_redraws();     // how often the program asked for the whole screen afresh
// Called at each wait for a key, before the next burst is delivered, so a
// test can check the screen between commands.
void script_on_wait(void (*fn)());
// The screen (video memory) as it stood at each wait for a key and each
// pause, in order.
const std::vector<std::string> &script_screens();
