// The program's start-up and its main command loop.
#pragma once

struct chain;

// Paints the worksheet and makes the five devices straight wires; given a
// chain of five devices read from a file, then writes it in and calculates
// it once.
void start_up(const chain *f = nullptr);
// Starts up, then runs the main command loop; returns when the user has
// confirmed quitting.
void main_loop(const chain *f = nullptr);
