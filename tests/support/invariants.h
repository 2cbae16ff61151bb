// What must hold on the worksheet whenever the main menu waits for a key,
// whatever was typed before.
#pragma once

#include <string>

// True when the screen shows the main menu waiting for its key.
bool at_main_menu();
// Empty when every invariant holds, else what broke.
std::string sheet_fault();
