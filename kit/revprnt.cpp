#include "kit.h"

void rev_printf(const char *text) {
    text_attr = 112;
    attr_write(text);
    text_attr = 7;
}
