/*
 * Defines the switch for the live diagram, which starts as on.
 */
#include "levels/live.h"

bool live_off = false;
