// libFuzzer target: arbitrary key streams through the whole program, with
// the worksheet's invariants checked at every main menu.
#include "invariants.h"
#include "keygen.h"
#include "scenario.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void check() {
    if (!at_main_menu()) return;
    std::string fault = sheet_fault();
    if (!fault.empty()) {
        std::fprintf(stderr, "worksheet broken: %s\n", fault.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Captures land in a directory of their own.
    static char dir[] = "/tmp/delvaron-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    std::atexit([] { std::filesystem::remove_all(dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    run_program(bursts_from_bytes(data, size), check);
    check();
    return 0;
}
