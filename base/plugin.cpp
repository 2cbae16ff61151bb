// Finding and opening the program's plug-ins.
#include "base/plugin.h"

#include "base/elf_check.h"
#include "base/safe_place.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#ifndef DELVARON_PLUGIN_RELDIR
#error "DELVARON_PLUGIN_RELDIR: the plug-ins' directory relative to the program's"
#endif

namespace {

std::string &home_given() {
    static std::string dir;
    return dir;
}

std::string own_directory() {
    if (!home_given().empty()) return home_given();
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string s(path, static_cast<std::size_t>(n));
    std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? "" : s.substr(0, slash + 1);
}

// The path the kernel reached through fd, for naming what is at fault.
std::string path_of(int fd, const std::string &otherwise) {
    char path[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 && path[0] == '/' ? std::string(path, static_cast<std::size_t>(n)) : otherwise;
}

class descriptor {
  public:
    explicit descriptor(int fd) : fd_(fd) {}
    ~descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Why the directory named dir, reached from the program, is not one to
// load code from; empty if it is.
std::string unsafe_dir(const std::string &dir, const char *self) {
    descriptor d(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0) return std::string(self) + ": " + std::strerror(errno);
    return unsafe_directory(d.get(), path_of(d.get(), dir), self, geteuid());
}

// The plug-in file in dir opened, once it and everything it is reached
// through are seen to be out of other users' reach; or -1 with why set.
// path is set to the file's, through the directories as the kernel found
// them.
int open_checked(const std::string &dir, const std::string &program_dir, const char *file,
                 std::string &path, std::string &why) {
    descriptor d(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string real_dir = d.get() < 0 ? dir : path_of(d.get(), dir);
    path = real_dir + (real_dir.ends_with('/') ? "" : "/") + file;
    struct stat st {};
    if (d.get() < 0 || fstatat(d.get(), file, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        why = std::string("cannot open shared object file: ") + std::strerror(errno);
        return -1;
    }
    const uid_t uid = geteuid();
    why = unsafe_directory(d.get(), real_dir, "its directory", uid);
    if (why.empty() && dir != program_dir) why = unsafe_dir(program_dir, "the program's directory");
    if (!why.empty()) return -1;
    // O_NONBLOCK: a FIFO is refused below, not waited on.
    descriptor f(openat(d.get(), file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (f.get() < 0) {
        why = errno == ELOOP
                  ? std::string("it is a symbolic link")
                  : std::string("cannot open shared object file: ") + std::strerror(errno);
        return -1;
    }
    if (fstat(f.get(), &st) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    why = unsafe_file(st, uid);
    if (why.empty()) why = unmappable(f.get(), st.st_size);
    return why.empty() ? f.release() : -1;
}

} // namespace

void plugins_from(const std::string &dir) {
    home_given() = dir;
}

const void *plugin_open(const char *file, const char *entry, int version, const char *what,
                        std::string &why) {
    std::string dir = own_directory();
    if (dir.empty()) {
        why = std::string("the ") + what + ": cannot tell where the program is";
        return nullptr;
    }
    return plugin_open_in(dir, file, entry, version, what, why);
}

const void *plugin_open_in(const std::string &dir, const char *file, const char *entry, int version,
                           const char *what, std::string &why) {
    const std::string lead = std::string("the ") + what + " will not load: ";
    struct stat st {};
    const std::string beside = dir + file;
    const std::string place =
        lstat(beside.c_str(), &st) == 0 || errno != ENOENT ? dir : dir + DELVARON_PLUGIN_RELDIR "/";
    std::string path, fault;
    // The file checked is the one loaded: the loader is given the
    // descriptor. It is closed again once mapped, as the loader's own would
    // be, so that no name of the program's (/proc/self/fd/N, which a
    // picture may be written to) leads to the plug-in.
    descriptor checked(open_checked(place, dir, file, path, fault));
    if (checked.get() < 0) {
        why = lead + path + ": " + fault;
        return nullptr;
    }
    // The loader takes an object already loaded under the same name for the
    // one asked for, and a closed descriptor's number comes round again: so
    // each plug-in reaches it under a number that no earlier one had.
    static int unused = 0;
    descriptor fd(fcntl(checked.get(), F_DUPFD_CLOEXEC, unused));
    if (fd.get() < 0) {
        why = lead + path + ": " + std::strerror(errno);
        return nullptr;
    }
    unused = fd.get() + 1;
    const std::string by_fd = "/proc/self/fd/" + std::to_string(fd.get());
    void *h = dlopen(by_fd.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        std::string said = e ? e : "";
        if (said.compare(0, by_fd.size() + 2, by_fd + ": ") == 0) said.erase(0, by_fd.size() + 2);
        why = lead + path + ": " + (said.empty() ? "the loader refuses it" : said);
        return nullptr;
    }
    using entry_fn = const void *(*)();
    auto get = reinterpret_cast<entry_fn>(dlsym(h, entry));
    const void *table = get ? get() : nullptr;
    if (!table || *static_cast<const int *>(table) != version) {
        why = path + ": not this version's " + what;
        dlclose(h);
        return nullptr;
    }
    return table;
}
