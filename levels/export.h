// `delvaron --diagram OUT FILE`: the level diagram of a saved screen, as a
// picture or a text chart, with no terminal.
#pragma once

// OUT is a .svg, .png or .pdf file, or "-" for the text chart on standard
// output; FILE a saved screen, or "-" for standard input. Gives the exit
// status, having written one line to standard error on a failure: 1 when
// FILE will not do or OUT cannot be written, 2 when OUT names no format
// this program can write.
int diagram_command(const char *out, const char *file);
