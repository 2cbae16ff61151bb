// Built without cairo: the program still runs, and refuses pictures.
#include "views/picture.h"

// Defines the picture functions without any drawing: those that return a picture ignore their
// arguments and give an empty string, while pictures_available returns false and leaves the
// caller's string as it was, including any text already in it.
bool pictures_available(std::string &) {
    return false;
}

std::string diagram_svg(const results &, const std::optional<double> &, const diagram_look &) {
    return "";
}

std::string diagram_bytes(const results &, picture_format, const std::optional<double> &,
                          const diagram_look &) {
    return "";
}

std::string spread_bytes(const spread_drawing &, picture_format) {
    return "";
}

std::string sweep_bytes(const sweep_drawing &, picture_format) {
    return "";
}

std::string lineup_svg(const results &, const std::vector<measured_mark> &) {
    return "";
}

std::string compare_bytes(const compare_drawing &, picture_format) {
    return "";
}
