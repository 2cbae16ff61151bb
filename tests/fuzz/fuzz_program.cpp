// libFuzzer target: arbitrary key streams through the whole program, with
// the worksheet's invariants checked at every main menu. A zero and 0xFE or
// 0xFF in the input are a paste's edges, as the decoder frames them.
// tests/fuzz/program holds seeds that reach every editor, help and the
// captures, and program.dict the prompts' keys and the pieces of numbers.
#include "invariants.h"
#include "keygen.h"
#include "scenario.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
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
    // Captures land in a directory of their own, which holds names that
    // fail: a full device, a directory, a FIFO nobody reads, a path into
    // nowhere and a loop. (A name can hold no '/', see keygen.h.)
    static char dir[] = "/tmp/delvaron-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    std::atexit([] { std::filesystem::remove_all(dir); });
    if (symlink("/dev/full", "full") != 0 || mkdir("dir", 0700) != 0 || mkfifo("fifo", 0600) != 0 ||
        symlink("nowhere/x", "gone") != 0 || symlink("loop", "loop") != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    run_program(bursts_from_bytes(data, size), check);
    check();
    return 0;
}
