#pragma once
#ifndef DELVARON_VERSION
#define DELVARON_VERSION "1.0.0"
#endif
// The 13-character sign-off in columns 68 to 80 of the title line.
#define SIGN_OFF "version " DELVARON_VERSION
#define TITLE_LINE "DELVARON         ++++ SET UP LEVELS IN AN AUDIO CHAIN ++++         " SIGN_OFF
// The version notice, one line shorter than 80 columns.
#define VERSION_NOTICE                                                                             \
    "DELVARON version " DELVARON_VERSION " - set up levels in an audio chain - the DELVARON "      \
    "authors"
