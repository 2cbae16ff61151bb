// The bench and what it starts kept on the one core it runs on: moved from
// core to core, a process start's time varies more than the differences
// the bench is to show.
#pragma once

#include <sched.h>

inline void stay_on_this_core() {
    cpu_set_t one;
    CPU_ZERO(&one);
    if (int cpu = sched_getcpu(); cpu >= 0) {
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
}
