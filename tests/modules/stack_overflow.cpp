// Preloaded into the program by an end-to-end test: its first screen
// capture overflows the stack, as a runaway recursion would, so that the
// test sees what a crash with no stack left does to the terminal.
#include <cstdio>

namespace {

// Far beyond any stack: the recursion ends only by the crash.
volatile int depth_limit = 1 << 30;

__attribute__((noinline)) int deeper(int n) {
    if (n > depth_limit) return 0;
    volatile char frame[1024];
    frame[0] = static_cast<char>(n);
    return deeper(n + 1) + frame[0];
}

} // namespace

extern "C" FILE *fopencookie(void *, const char *, cookie_io_functions_t) {
    return reinterpret_cast<FILE *>(static_cast<long>(deeper(0)));
}
