// Finding and opening the program's plug-ins.
#include "platform/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#ifndef DELVARON_PLUGIN_RELDIR
#error "DELVARON_PLUGIN_RELDIR: the plug-ins' directory relative to the program's"
#endif

namespace {

// Gives the running executable's directory with its trailing slash, so /opt/x/bin/prog yields
// /opt/x/bin/ and a file name can be appended directly; empty if the link cannot be read.
std::string own_directory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    // readlink adds no terminating null, so the length must come from n.
    std::string s(path, static_cast<std::size_t>(n));
    std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? "" : s.substr(0, slash + 1);
}

} // namespace

const void *plugin_open(const char *file, const char *entry, int version, const char *what,
                        std::string &why) {
    std::string dir = own_directory();
    if (dir.empty()) {
        why = std::string("the ") + what + ": cannot tell where the program is";
        return nullptr;
    }
    const std::string beside = dir + file;
    const std::string path =
        access(beside.c_str(), F_OK) == 0 ? beside : dir + DELVARON_PLUGIN_RELDIR "/" + file;
    // RTLD_NOW makes an unresolved function fail here, where why can report it, not at its first
    // call.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        why = std::string("the ") + what + " will not load: " + (e ? e : path);
        return nullptr;
    }
    using entry_fn = const void *(*)();
    auto get = reinterpret_cast<entry_fn>(dlsym(h, entry));
    const void *table = get ? get() : nullptr;
    // The table must begin with an int holding its version; a missing entry or null table is
    // refused alike.
    if (!table || *static_cast<const int *>(table) != version) {
        why = path + ": not this version's " + what;
        dlclose(h);
        return nullptr;
    }
    // The handle stays open on success, since closing it could unmap the table.
    return table;
}
