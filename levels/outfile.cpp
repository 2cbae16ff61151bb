/*
 * Writes a whole file through a hidden temporary beside the target, which rename() then puts in
 * its place, so a reader finds the old file or the new one. Character devices and FIFOs are
 * written directly. Failures end in fail(), which turns an errno value into the caller's text.
 */
#include "levels/outfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool put_all(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool fail(std::string &why, int err) {
    why = std::strerror(err);
    return false;
}

} // namespace

bool write_whole_file(const char *path, const std::string &bytes, std::string &why) {
    struct stat st;
    // Renaming over a device such as /dev/null would replace the node by a plain file.
    if (stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return fail(why, errno);
        bool ok = put_all(fd, bytes);
        // Kept now, since close() may change errno.
        int err = errno;
        if (close(fd) != 0 && ok) ok = false, err = errno;
        return ok || fail(why, err);
    }
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return fail(why, EISDIR);

    // "out/a.svg" splits into "out" and "a.svg", "/a.svg" into "/" and "a.svg".
    std::string dir = path, base = path;
    std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
    } else {
        base = dir.substr(slash + 1);
        dir = slash == 0 ? "/" : dir.substr(0, slash);
    }
    if (base.empty()) return fail(why, EISDIR);
    std::string tmp = dir + "/." + base + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return fail(why, errno);
    // The permissions a new file gets, not mkstemp's 0600.
    mode_t mask = umask(0);
    umask(mask);
    // The data is synced before the rename, so that a crash does not leave the name on an empty
    // file.
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && put_all(fd, bytes) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && rename(tmp.c_str(), path) != 0) ok = false, err = errno;
    if (!ok) {
        unlink(tmp.c_str());
        return fail(why, err);
    }
    return true;
}
