// The pager: a text shown a page at a time, paged by the keys until Esc.
#pragma once

// The pager calls back into the program to draw each page, so that the kit
// never depends on the program that uses it. Pages are numbered 0 to n.
using page_fn = void (*)(const char *msg, int pg, int n);
void page_through(const char *msg, int n, page_fn page);
