// --diagram: the level diagram of a chain, as a picture or a text chart.
#include "cli/commands.h"

#include "base/outside.h"
#include "cli/output.h"
#include "files/file_out.h"
#include "views/chart.h"
#include "views/picture.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

int diagram_target(const char *out) {
    bool text = std::strcmp(out, "-") == 0;
    picture_format format{};
    // The test for "-" comes first, so standard output is never judged by a file extension.
    if (!text && !picture_format_of(out, format)) {
        std::fprintf(err_file(),
                     "delvaron: %s: a diagram is written as .svg, .png or .pdf, or - for a text "
                     "chart on standard output\n",
                     excerpt(out, name_shown).c_str());
        return 2;
    }
    std::string why;
    if (!text && !pictures_available(why)) {
        // An empty reason means that pictures were not built in; otherwise why says what stopped
        // them, cut to a bounded length for the message.
        if (why.empty())
            std::fprintf(err_file(), "delvaron: built without cairo, so no pictures; `--diagram - "
                                     "FILE` writes the text chart\n");
        else
            std::fprintf(err_file(), "delvaron: %s: %s\n", excerpt(out, name_shown).c_str(),
                         excerpt(why, 2 * name_most).c_str());
        return 2;
    }
    return 0;
}

diagram_look look_of(level_unit u, const std::optional<std::pair<double, double>> &meter) {
    diagram_look l;
    // With u_v the look keeps its default unit and offset. For another unit the offset is what a
    // level of 0 reads in it, so one addition converts the whole scale.
    if (u != u_v) l.unit = unit_name(u), l.unit_offset = in_unit(0.0, u);
    if (meter) l.meter = true, l.meter_signal = meter->first, l.meter_over = meter->second;
    return l;
}

int diagram_command(const char *out, const chain &c, const std::optional<double> &peaks,
                    const diagram_look &look) {
    bool text = std::strcmp(out, "-") == 0;
    picture_format format{};
    // The result is not tested because diagram_target must have accepted out before; format would
    // otherwise keep its zero value.
    if (!text) picture_format_of(out, format);
    results m = compute(c);

    if (text) {
        // A program starts in the C locale, so the environment's character set is taken up before
        // chart_utf8 is called. Only LC_CTYPE changes, which leaves the decimal point in numbers
        // as it was.
        std::setlocale(LC_CTYPE, "");
        // 80 columns hold 25 devices numbered in two characters and a gap;
        // a longer chain widens the chart rather than cut its numbers.
        const int nodes = static_cast<int>(m.node.size());
        // chart_width is the least width; 30 nodes ask for 5 + 3 * 30 = 95 columns.
        std::string s =
            chart_text(m, std::max(chart_width, 5 + 3 * nodes), chart_utf8(), peaks, look);
        // Output is buffered, so a full disk may show only at the flush; both calls have to
        // succeed.
        if (std::fwrite(s.data(), 1, s.size(), out_file()) != s.size() ||
            std::fflush(out_file()) != 0) {
            std::fprintf(err_file(), "delvaron: standard output: %s\n", std::strerror(errno));
            return 2;
        }
        return 0;
    }
    return write_picture(out, diagram_bytes(m, format, peaks, look));
}

int write_picture(const char *out, const std::string &bytes) {
    std::string why;
    // No bytes means that drawing failed. Returning here leaves a file already at out untouched.
    if (bytes.empty()) {
        std::fprintf(err_file(), "delvaron: %s: cairo could not draw the picture\n",
                     excerpt(out, name_shown).c_str());
        return 2;
    }
    if (!write_whole_file(out, bytes, why)) {
        std::fprintf(err_file(), "delvaron: %s: %s\n", excerpt(out, name_shown).c_str(),
                     why.c_str());
        return 2;
    }
    return 0;
}
