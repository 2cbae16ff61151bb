#include "kit/console.h"

// Only the cursor-off bit changes, so the cursor keeps its shape.
void curon() {
    cur_start = static_cast<unsigned char>(cur_start & 0xDF);
}
