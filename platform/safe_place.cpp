// Whether a plug-in and the directories above it are out of other users'
// reach, told from descriptors so that what is checked is what is opened.
#include "platform/safe_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool owned(const struct stat &st, uid_t uid) {
    return st.st_uid == 0 || st.st_uid == uid;
}

// What of st's owner and rights lets another user change it; null if
// nothing does.
const char *open_to(const struct stat &st, uid_t uid) {
    if (!owned(st, uid)) return "owned by another user";
    if (st.st_mode & S_IWOTH) return "writable by others";
    if (st.st_mode & S_IWGRP) return "writable by its group";
    return nullptr;
}

std::string parent_of(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string unsafe_file(const struct stat &st, uid_t uid) {
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    const char *w = open_to(st, uid);
    return w ? std::string("it is ") + w : "";
}

std::string unsafe_directory(int dir, const std::string &path, const char *self, uid_t uid) {
    struct stat below {};
    if (fstat(dir, &below) != 0) return std::string(self) + ": " + std::strerror(errno);
    if (const char *w = open_to(below, uid)) return std::string(self) + " is " + w;
    // Up through "..", as the kernel resolved it, not through the name; the
    // name only says which one is at fault.
    std::string name = path;
    int at = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (at < 0) return std::string(self) + ": " + std::strerror(errno);
    for (int depth = 0; depth < 4096; ++depth) {
        int up = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        int err = errno;
        close(at);
        name = parent_of(name);
        struct stat st {};
        if (up >= 0 && fstat(up, &st) != 0) {
            err = errno;
            close(up);
            up = -1;
        }
        if (up < 0) return name + ", a directory above it: " + std::strerror(err);
        if (st.st_dev == below.st_dev && st.st_ino == below.st_ino) {
            close(up);
            return ""; // "/" is its own parent
        }
        // In a sticky directory only an entry's owner (and the directory's)
        // can rename or remove it, so one open to all is safe above a safe
        // one; but not as the plug-in's own, where anyone could add a link.
        const char *w = open_to(st, uid);
        if (w && !(owned(st, uid) && (st.st_mode & S_ISVTX) && !open_to(below, uid))) {
            close(up);
            return name + ", a directory above it, is " + w;
        }
        below = st;
        at = up;
    }
    close(at);
    return std::string(self) + " is too deep to check";
}
