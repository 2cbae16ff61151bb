// S: the worksheet saved, as a JSON chain or as its screen capture.
#pragma once

// Asks for a file name on the command line; writes the chain as JSON for a
// name ending in .json, else the screen capture, once the user has agreed
// to lose what the chain holds that a capture cannot.
void save_sheet();
