// The pictures through the plug-in, opened the first time one is drawn:
// beside the program in the build tree, or in the library directory that
// the install puts it in, found from where the program itself is.
#include "views/picture.h"

#include "base/plugin.h"

#include <string>

namespace {

struct loaded_pictures {
    const picture_routines *routines = nullptr;
    std::string why;
};

loaded_pictures load_pictures() {
    loaded_pictures l;
    l.routines = static_cast<const picture_routines *>(
        plugin_open(DELVARON_PICTURES_FILE, DELVARON_PICTURES_ENTRY, picture_routines_version,
                    "pictures' plug-in", l.why));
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

std::string diagram_svg(const results &m, const std::optional<double> &peaks,
                        const diagram_look &look) {
    const picture_routines *r = pictures().routines;
    return r ? r->svg(m, peaks, look) : "";
}

std::string lineup_svg(const results &m, const std::vector<measured_mark> &marks) {
    const picture_routines *r = pictures().routines;
    return r ? r->lineup(m, marks) : "";
}

std::string diagram_bytes(const results &m, picture_format f, const std::optional<double> &peaks,
                          const diagram_look &look) {
    const picture_routines *r = pictures().routines;
    return r ? r->bytes(m, f, peaks, look) : "";
}

std::string spread_bytes(const spread_drawing &d, picture_format f) {
    const picture_routines *r = pictures().routines;
    return r ? r->spread_picture(d, f) : "";
}

std::string sweep_bytes(const sweep_drawing &d, picture_format f) {
    const picture_routines *r = pictures().routines;
    return r ? r->sweep_picture(d, f) : "";
}

std::string compare_bytes(const compare_drawing &d, picture_format f) {
    const picture_routines *r = pictures().routines;
    return r ? r->compare_picture(d, f) : "";
}
