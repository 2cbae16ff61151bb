// The level diagram as a picture: SVG, PNG or PDF, drawn through cairo by
// one routine for all three.
#pragma once

#include "chain/compute.h"

#include <optional>
#include <string>

enum class picture_format { svg, png, pdf };

// False when the program was built without cairo, or when the plug-in that
// draws them cannot be loaded: then nothing is drawn. In the latter case
// why says what kept it from loading; it stays empty for a build without
// cairo.
bool pictures_available(std::string &why);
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

// The drawing's routines as the pictures' plug-in hands them to the program
// (views/picture_plugin.cpp); the plug-in and the program are built from the
// same sources, so that the version is a check against a stray old file.
struct picture_routines {
    int version;
    std::string (*svg)(const results &, const std::optional<double> &);
    std::string (*bytes)(const results &, picture_format, const std::optional<double> &);
    picture_layout (*layout)(const results &, const std::optional<double> &);
};
constexpr int picture_routines_version = 1;
#define DELVARON_PICTURES_ENTRY "delvaron_picture_routines"
// The plug-in's file name, in the program's directory in the build tree and
// in the library directory where it is installed.
#define DELVARON_PICTURES_FILE "delvaron-pictures.so"
