// The level diagram as a picture: SVG, PNG or PDF, drawn through cairo by
// one routine for all three.
#pragma once

#include "chain/compute.h"
#include "views/compare_chart.h"
#include "views/domain_plot.h"
#include "views/spread_chart.h"
#include "views/sweep_chart.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
// look puts each domain on its own scale, the analog in its unit.
std::string diagram_svg(const results &m, const std::optional<double> &peaks = {},
                        const diagram_look &look = {});
// The page's SVG, as diagram_svg's, with a mark for each node of m
// (marks[n] at node n) over the planned levels.
std::string lineup_svg(const results &m, const std::vector<measured_mark> &marks);
// The picture as the bytes of a file in format f; empty without cairo. The
// same model always gives the same bytes: a PDF's date is
// SOURCE_DATE_EPOCH's, or a fixed one.
std::string diagram_bytes(const results &m, picture_format f,
                          const std::optional<double> &peaks = {}, const diagram_look &look = {});

// What varies as a picture: per node a column, the signal's band and the
// noise's as translucent boxes from lowest to highest, the middle marked,
// beside each device's clip level, on a dBm scale.
struct spread_drawing {
    std::string heading; // the chain ID, or empty
    std::string what;    // "Worst case over d1.gain+-1: lowest to highest"
    std::string middle;  // what the mark in a band is: "nominal", "p50"
    std::vector<spread_column> nodes;
};
// The picture as the bytes of a file in format f; empty without cairo.
std::string spread_bytes(const spread_drawing &d, picture_format f);

// A sweep as a picture: a panel a figure, stacked, each device's a line
// against the swept value, the thresholds as dashed lines.
std::string sweep_bytes(const sweep_drawing &d, picture_format f);

// Two chains as a picture: B's levels over A's at every node, each chain
// with its own dashes and markers, the changes of the signal and the
// headroom under the columns.
std::string compare_bytes(const compare_drawing &d, picture_format f);
// The drawing's routines as the pictures' plug-in hands them to the program
// (views/picture_plugin.cpp); the plug-in and the program are built from the
// same sources, so that the version is a check against a stray old file.
struct picture_routines {
    int version;
    std::string (*svg)(const results &, const std::optional<double> &, const diagram_look &);
    std::string (*bytes)(const results &, picture_format, const std::optional<double> &,
                         const diagram_look &);
    std::string (*spread_picture)(const spread_drawing &, picture_format);
    std::string (*sweep_picture)(const sweep_drawing &, picture_format);
    std::string (*lineup)(const results &, const std::vector<measured_mark> &);
    std::string (*compare_picture)(const compare_drawing &, picture_format);
};
constexpr int picture_routines_version = 4;
#define DELVARON_PICTURES_ENTRY "delvaron_picture_routines"
// The plug-in's file name, in the program's directory in the build tree and
// in the library directory where it is installed.
#define DELVARON_PICTURES_FILE "delvaron-pictures.so"
