// A PNG the pictures wrote, read back through cairo, for the tests that
// check its colours at computed pixels.
#pragma once

#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace png_detail {
struct reader {
    const std::string &bytes;
    std::size_t at = 0;
};
inline cairo_status_t read(void *closure, unsigned char *data, unsigned int len) {
    auto *r = static_cast<reader *>(closure);
    if (r->at + len > r->bytes.size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->at, len);
    r->at += len;
    return CAIRO_STATUS_SUCCESS;
}
} // namespace png_detail

struct pixels {
    cairo_surface_t *s;
    explicit pixels(const std::string &png) {
        png_detail::reader r{png};
        s = cairo_image_surface_create_from_png_stream(png_detail::read, &r);
    }
    ~pixels() { cairo_surface_destroy(s); }
    pixels(const pixels &) = delete;
    pixels &operator=(const pixels &) = delete;
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
    // The colour at (x, y) as 0xRRGGBB.
    unsigned at(double x, double y) const {
        const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
        const unsigned char *row =
            cairo_image_surface_get_data(s) + iy * cairo_image_surface_get_stride(s);
        std::uint32_t p;
        std::memcpy(&p, row + 4 * ix, 4);
        return p & 0xFFFFFF;
    }
};

// Within tol steps of each channel, for antialiasing.
inline bool near_colour(unsigned got, unsigned want, int tol = 6) {
    for (int sh : {0, 8, 16})
        if (std::abs(static_cast<int>((got >> sh) & 0xFF) - static_cast<int>((want >> sh) & 0xFF)) >
            tol)
            return false;
    return true;
}
