/*
 * Drains the waiting keys one by one; with none waiting it returns at once.
 */
#include "kit/console.h"

void clr_kybrd() {
    while (key_test())
        key_drop();
}
