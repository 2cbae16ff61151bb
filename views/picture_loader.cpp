// The pictures through the plug-in, opened the first time one is drawn:
// beside the program in the build tree, or in the library directory that
// the install puts it in, found from where the program itself is.
#include "views/picture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#ifndef DELVARON_PLUGIN_RELDIR
#error "DELVARON_PLUGIN_RELDIR: the plug-in's directory relative to the program's"
#endif

namespace {

struct loaded_pictures {
    const picture_routines *routines = nullptr;
    std::string why;
};

std::string own_directory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string s(path, static_cast<std::size_t>(n));
    std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? "" : s.substr(0, slash + 1);
}

// The first place that holds the file is the one used: a plug-in that is
// there and will not load is reported, not passed over.
loaded_pictures load_pictures() {
    loaded_pictures l;
    std::string dir = own_directory();
    if (dir.empty()) {
        l.why = "the pictures' plug-in: cannot tell where the program is";
        return l;
    }
    const std::string installed = dir + DELVARON_PLUGIN_RELDIR "/" DELVARON_PICTURES_FILE;
    const std::string beside = dir + DELVARON_PICTURES_FILE;
    const std::string &path = access(beside.c_str(), F_OK) == 0 ? beside : installed;
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        l.why = "the pictures' plug-in will not load: ";
        l.why += e ? e : path;
        return l;
    }
    using entry = const picture_routines *(*)();
    auto get = reinterpret_cast<entry>(dlsym(h, DELVARON_PICTURES_ENTRY));
    const picture_routines *r = get ? get() : nullptr;
    if (!r || r->version != picture_routines_version) {
        l.why = path + ": not this version's pictures' plug-in";
        dlclose(h);
        return l;
    }
    l.routines = r;
    return l;
}

const loaded_pictures &pictures() {
    static const loaded_pictures l = load_pictures();
    return l;
}

} // namespace

bool pictures_available(std::string &why) {
    why = pictures().why;
    return pictures().routines != nullptr;
}

std::string diagram_svg(const results &m, const std::optional<double> &peaks) {
    const picture_routines *r = pictures().routines;
    return r ? r->svg(m, peaks) : "";
}

std::string diagram_bytes(const results &m, picture_format f, const std::optional<double> &peaks) {
    const picture_routines *r = pictures().routines;
    return r ? r->bytes(m, f, peaks) : "";
}

picture_layout layout_of(const results &m, const std::optional<double> &peaks) {
    const picture_routines *r = pictures().routines;
    return r ? r->layout(m, peaks) : picture_layout{};
}

std::string spread_bytes(const spread_drawing &d, picture_format f) {
    const picture_routines *r = pictures().routines;
    return r ? r->spread_picture(d, f) : "";
}

picture_layout spread_layout_of(const spread_drawing &d) {
    const picture_routines *r = pictures().routines;
    return r ? r->spread_scale(d) : picture_layout{};
}

std::string sweep_bytes(const sweep_drawing &d, picture_format f) {
    const picture_routines *r = pictures().routines;
    return r ? r->sweep_picture(d, f) : "";
}

sweep_layout sweep_layout_of(const sweep_drawing &d) {
    const picture_routines *r = pictures().routines;
    return r ? r->sweep_scale(d) : sweep_layout{};
}
