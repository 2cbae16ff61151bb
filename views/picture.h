// The level diagram as a picture: SVG, PNG or PDF, drawn through cairo by
// one routine for all three.
#pragma once

#include "chain/compute.h"

#include <optional>
#include <string>

enum class picture_format { svg, png, pdf };

// False when the program was built without cairo: then nothing is drawn.
bool pictures_available();
// The format that a file name's extension asks for (.svg, .png or .pdf, in
// any case); false for any other.
bool picture_format_of(const char *path, picture_format &f);

// The SVG of the diagram, for a page that embeds it inline (a report): the
// <svg> element, without the file's XML declaration; empty without cairo. Its texts are real
// <text>, so that they can be searched and read aloud; the chain ID is also its <title>.
// Narrower than the file's, so that its text reads at 7 pt or more across a
// printed page, and without the heading and the notes, which the page has.
// With peaks, each node's peak level, that many dB above its signal, is
// marked too.
std::string diagram_svg(const results &m, const std::optional<double> &peaks = {});
// The picture as the bytes of a file in format f; empty without cairo. The
// same model always gives the same bytes: a PDF's date is
// SOURCE_DATE_EPOCH's, or a fixed one.
std::string diagram_bytes(const results &m, picture_format f,
                          const std::optional<double> &peaks = {});

// Where the picture puts things, in its own units (pixels of the PNG).
struct picture_layout {
    double width, height;
    double left, right, top, bottom; // the plot area
    double db_top, db_bottom;        // the dBm at its top and bottom edges
    int nodes;                       // the input and the devices, a column each
    double x(int node) const { return left + (right - left) * (node + 0.5) / nodes; }
    double y(double dbm) const {
        return top + (bottom - top) * (db_top - dbm) / (db_top - db_bottom);
    }
};
picture_layout layout_of(const results &m, const std::optional<double> &peaks = {});
