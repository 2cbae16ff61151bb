// Built without cairo: the program still runs, and refuses pictures.
#include "views/picture.h"

bool pictures_available(std::string &) {
    return false;
}

std::string diagram_svg(const results &, const std::optional<double> &) {
    return "";
}

std::string diagram_bytes(const results &, picture_format, const std::optional<double> &) {
    return "";
}

picture_layout layout_of(const results &, const std::optional<double> &) {
    return {};
}

std::string spread_bytes(const spread_drawing &, picture_format) {
    return "";
}

picture_layout spread_layout_of(const spread_drawing &) {
    return {};
}

std::string sweep_bytes(const sweep_drawing &, picture_format) {
    return "";
}

sweep_layout sweep_layout_of(const sweep_drawing &) {
    return {};
}
