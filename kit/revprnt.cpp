/*
 * Shows text reversed through the shared text_attr, which ends normal whatever it was before.
 */
#include "kit/console.h"

void rev_printf(const char *text) {
    text_attr = attr_reverse;
    attr_write(text);
    text_attr = attr_normal;
}
