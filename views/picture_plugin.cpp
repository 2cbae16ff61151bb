// The pictures' plug-in: cairo's drawing behind one C entry, so that only a
// program that writes a picture loads cairo and its libraries.
#include "views/picture.h"

namespace {

std::string plugin_svg(const results &m, const std::optional<double> &peaks) {
    return diagram_svg(m, peaks);
}

std::string plugin_bytes(const results &m, picture_format f, const std::optional<double> &peaks) {
    return diagram_bytes(m, f, peaks);
}

picture_layout plugin_layout(const results &m, const std::optional<double> &peaks) {
    return layout_of(m, peaks);
}

const picture_routines routines = {picture_routines_version, plugin_svg, plugin_bytes,
                                   plugin_layout};

} // namespace

// The one symbol the plug-in exports; everything else is hidden.
extern "C" __attribute__((visibility("default"))) const picture_routines *
delvaron_picture_routines() {
    return &routines;
}
