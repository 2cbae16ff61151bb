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

std::string plugin_spread(const spread_drawing &d, picture_format f) {
    return spread_bytes(d, f);
}

picture_layout plugin_spread_layout(const spread_drawing &d) {
    return spread_layout_of(d);
}

std::string plugin_sweep(const sweep_drawing &d, picture_format f) {
    return sweep_bytes(d, f);
}

sweep_layout plugin_sweep_layout(const sweep_drawing &d) {
    return sweep_layout_of(d);
}

const picture_routines routines = {
    picture_routines_version, plugin_svg,   plugin_bytes,       plugin_layout, plugin_spread,
    plugin_spread_layout,     plugin_sweep, plugin_sweep_layout};

} // namespace

// The one symbol the plug-in exports; everything else is hidden. It gives
// the table as the opener calls every plug-in's entry, untyped.
extern "C" __attribute__((visibility("default"))) const void *delvaron_picture_routines() {
    return &routines;
}
