// A shared object another user could plant where the program looks for its
// plug-ins: loading it at all runs its constructor, which leaves the file
// DELVARON_PLANTED names, so that a test sees whether it was ever loaded.
// Its entry, planted_entry, answers a table that is only a version, 1.
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void planted() {
    const char *marker = std::getenv("DELVARON_PLANTED");
    if (!marker) return;
    int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const void *planted_entry() {
    static const int version = 1;
    return &version;
}
