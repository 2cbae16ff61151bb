// Two chains' picture: B's signal over A's at computed pixels, each chain's
// marks apart by shape as well as colour, and its texts the changes.
#include "png_pixels.h"

#include "views/picture.h"
#include "views/picture_scale.h"

#include <cairo.h>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

compare_side side(double signal, double noise, double clip) {
    compare_side s;
    s.has = s.has_signal = s.has_noise = s.has_clip = true;
    s.signal = signal, s.noise = noise, s.clip = clip, s.headroom = clip - signal;
    return s;
}

// The demonstration chain's signal and clip levels, and B's with device 2
// at -20 dB, not -30: 10 dB up from device 2 on.
compare_drawing demo_and_b() {
    compare_drawing d;
    d.a_name = "a.json", d.b_name = "b.json";
    const double sa[] = {-56, 4, -26, 4, -28, 4}, clip[] = {0, 24, 40, 24, 40, 24};
    for (int n = 0; n <= 5; ++n) {
        const double sb = sa[n] + (n >= 2 ? 10 : 0);
        compare_column c{n ? std::to_string(n) : "in", n ? std::to_string(n) : "input", "",
                         side(sa[n], sa[n] - 68, clip[n]), side(sb, sb - 68, clip[n])};
        c.a.has_clip = c.b.has_clip = n > 0;
        d.nodes.push_back(c);
    }
    return d;
}

constexpr unsigned a_signal = 0x0D3380, b_signal = 0xCC4000, clip_black = 0x29292E,
                   white = 0xFFFFFF;

TEST(ComparePicture, BsSignalBesideAsAtEachNodeAndItsClipOutlined) {
    const compare_drawing d = demo_and_b();
    const std::string png = compare_bytes(d, picture_format::png);
    ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    const pixels p(png);
    ASSERT_EQ(cairo_surface_status(p.s), CAIRO_STATUS_SUCCESS);
    const picture_layout g = compare_layout_of(d);
    EXPECT_LE(g.db_bottom, -124.0 + 0.0);
    EXPECT_GE(g.db_top, 40.0);
    const double off = (g.right - g.left) / g.nodes * compare_offset;
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        const compare_column &c = d.nodes[static_cast<std::size_t>(n)];
        EXPECT_TRUE(near_colour(p.at(g.x(n) - off, g.y(c.a.signal)), a_signal, 12))
            << std::hex << p.at(g.x(n) - off, g.y(c.a.signal));
        EXPECT_TRUE(near_colour(p.at(g.x(n) + off, g.y(c.b.signal)), b_signal, 12))
            << std::hex << p.at(g.x(n) + off, g.y(c.b.signal));
        if (n == 0) continue;
        // A's clip bar solid, B's an outline white within.
        EXPECT_TRUE(near_colour(p.at(g.x(n) - off, g.y(c.a.clip)), clip_black, 12));
        EXPECT_TRUE(near_colour(p.at(g.x(n) + off, g.y(c.b.clip)), white, 12));
        EXPECT_TRUE(near_colour(p.at(g.x(n) + off, g.y(c.b.clip) - 3), clip_black, 60));
    }
    // The changes under the columns, and the key, as the SVG's texts.
    const std::string svg = compare_bytes(d, picture_format::svg);
    auto count = [&](const std::string &t) {
        int k = 0;
        for (std::size_t at = svg.find(t); at != std::string::npos; at = svg.find(t, at + 1))
            ++k;
        return k;
    };
    // The signal 10 dB up and the headroom 10 dB down at devices 2 to 5.
    EXPECT_EQ(count(">+10.00 dB</text>"), 4);
    EXPECT_EQ(count(">-10.00 dB</text>"), 4);
    EXPECT_EQ(count(">0.00 dB</text>"), 3); // the input's signal, device 1's two
    for (const char *k : {">A signal</text>", ">B signal</text>", ">A noise</text>",
                          ">B noise</text>", ">B clip</text>"})
        EXPECT_NE(svg.find(k), std::string::npos) << k;
    EXPECT_EQ(svg.find("added in B"), std::string::npos);
}

TEST(ComparePicture, ADeviceOnlyBHasIsSaidToBeAdded) {
    compare_drawing d = demo_and_b();
    d.nodes[3].a = {};
    d.nodes[3].label = "+3";
    const std::string svg = compare_bytes(d, picture_format::svg);
    EXPECT_NE(svg.find(">added in B</text>"), std::string::npos);
}

} // namespace
