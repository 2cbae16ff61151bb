// The pictures' plug-in: cairo's drawing behind one C entry, so that only a
// program that writes a picture loads cairo and its libraries.
#include "views/picture.h"

namespace {

std::string plugin_svg(const results &m, const std::optional<double> &peaks,
                       const diagram_look &look) {
    return diagram_svg(m, peaks, look);
}

std::string plugin_bytes(const results &m, picture_format f, const std::optional<double> &peaks,
                         const diagram_look &look) {
    return diagram_bytes(m, f, peaks, look);
}

std::string plugin_spread(const spread_drawing &d, picture_format f) {
    return spread_bytes(d, f);
}

std::string plugin_sweep(const sweep_drawing &d, picture_format f) {
    return sweep_bytes(d, f);
}

std::string plugin_lineup(const results &m, const std::vector<measured_mark> &marks) {
    return lineup_svg(m, marks);
}

std::string plugin_compare(const compare_drawing &d, picture_format f) {
    return compare_bytes(d, f);
}

const picture_routines routines = {picture_routines_version,
                                   plugin_svg,
                                   plugin_bytes,
                                   plugin_spread,
                                   plugin_sweep,
                                   plugin_lineup,
                                   plugin_compare};

} // namespace

// The one symbol the plug-in exports; everything else is hidden. It gives
// the table as the opener calls every plug-in's entry, untyped.
extern "C" __attribute__((visibility("default"))) const void *delvaron_picture_routines() {
    return &routines;
}
