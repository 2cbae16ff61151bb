#include "kit/console.h"

// Only the cursor-off bit changes, so the cursor keeps its shape.
void curoff() {
    cur_start = static_cast<unsigned char>(cur_start | 0x20);
}
