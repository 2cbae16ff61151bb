// A report's JSON is laid out without the JSON library, byte for byte as
// the library's dump(2) lays it out: held against the library over many
// documents made at random, texts with every escape and numbers of every
// kind among them.
#include "base/text.h"
#include "formats/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

// The library's value of v, as a report would have handed it the value:
// a zero's sign dropped.
nlohmann::ordered_json layout_library(const json_value &v) {
    using kind = json_value::kind;
    switch (v.k) {
    case kind::null:
        return nullptr;
    case kind::boolean:
        return v.b;
    case kind::integer:
        return v.i;
    case kind::number:
        return v.n + 0.0;
    case kind::text:
        return v.s;
    case kind::array: {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (const json_value &x : v.items)
            a.push_back(layout_library(x));
        return a;
    }
    case kind::object: {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        for (const auto &[name, x] : v.keys)
            o[name] = layout_library(x);
        return o;
    }
    }
    return nullptr;
}

struct layout_maker {
    std::mt19937_64 rng;

    int below(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }
    // Printable ASCII, the escapes, DEL and UTF-8 of two, three and four
    // bytes.
    std::string text() {
        static const char *const pieces[] = {"a",
                                             "Z",
                                             " ",
                                             "0",
                                             "-",
                                             "\"",
                                             "\\",
                                             "/",
                                             "\n",
                                             "\t",
                                             "\r",
                                             "\b",
                                             "\f",
                                             "\x01",
                                             "\x1f",
                                             "\x7f",
                                             "\xc3\xa9",
                                             "\xe2\x80\x94",
                                             "\xf0\x9f\x98\x80",
                                             "d1.gain",
                                             "headroom"};
        std::string s;
        for (int n = below(8); n > 0; --n)
            s += pieces[below(static_cast<int>(std::size(pieces)))];
        return s;
    }
    double number() {
        switch (below(6)) {
        case 0: {
            std::uint64_t bits = rng();
            double x;
            std::memcpy(&x, &bits, sizeof x);
            return x; // NaN and infinities too: null
        }
        case 1:
            return fixed_value(std::uniform_real_distribution<double>(-200, 200)(rng));
        case 2:
            return below(2) ? -0.0 : 0.0;
        case 3:
            return std::ldexp(static_cast<double>(below(1000) - 500), below(120) - 60);
        case 4:
            return below(2) ? DBL_MAX : DBL_TRUE_MIN;
        default:
            return static_cast<double>(below(200001) - 100000) / 10000.0;
        }
    }
    json_value value(int depth) {
        const int k = below(depth > 0 ? 7 : 5);
        switch (k) {
        case 0:
            return json_value();
        case 1:
            return json_value(below(2) == 0);
        case 2: {
            json_value v(0);
            v.i = static_cast<long long>(rng());
            if (below(2)) v.i %= 1000;
            return v;
        }
        case 3:
            return json_value(number());
        case 4:
            return json_value(text());
        case 5: {
            json_value a = json_value::array();
            for (int n = below(4); n > 0; --n)
                a.push_back(value(depth - 1));
            return a;
        }
        default: {
            json_value o;
            o.k = json_value::kind::object;
            for (int n = below(4); n > 0; --n)
                o[text()] = value(depth - 1);
            return o;
        }
        }
    }
};

TEST(JsonLayout, ADumpIsTheLibrarysDump) {
    layout_maker make{std::mt19937_64(37)};
    for (int i = 0; i < 3000; ++i) {
        const json_value v = make.value(4);
        const std::string want = layout_library(v).dump(2);
        ASSERT_EQ(v.dump(), want) << "document " << i;
        // Laid out deeper, every line after the first moves in as one.
        std::string deeper;
        for (char c : want)
            c == '\n' ? deeper += "\n    " : deeper += c;
        ASSERT_EQ(v.dump(2), deeper) << "document " << i;
    }
}

// A number is written with the library's digits: the figures the texts
// show (the doubles nearest decimals of a few places, some far inside
// their double's interval, some near its edge), their neighbours, powers
// of two and numbers of every size.
TEST(JsonLayout, ANumberHasTheLibrarysDigits) {
    std::mt19937_64 rng(2027);
    std::uniform_int_distribution<long long> whole(-3000000, 3000000);
    std::uniform_int_distribution<int> places(0, 4), ulps(-2, 2), power(-40, 40);
    int mismatched = 0;
    for (int i = 0; i < 200000; ++i) {
        const int d = places(rng);
        double x = static_cast<double>(whole(rng)) / std::pow(10.0, d);
        if (i % 3 == 0)
            for (int u = ulps(rng); u != 0; u += u > 0 ? -1 : 1)
                x = std::nextafter(x, u > 0 ? HUGE_VAL : -HUGE_VAL);
        if (i % 7 == 0) x = std::ldexp(1.0, power(rng)) * (i % 2 ? 1 : -1);
        if (i % 11 == 0) x = std::ldexp(static_cast<double>(whole(rng)), power(rng));
        std::string got;
        put_json_number(got, x);
        const std::string want = nlohmann::ordered_json(x + 0.0).dump();
        if (got != want && ++mismatched <= 10) {
            ADD_FAILURE() << "wrote " << got << ", the library " << want;
        }
    }
    EXPECT_EQ(mismatched, 0);
}

// A key given twice in a list keeps its first place and takes its last
// value, as the library's object does.
TEST(JsonLayout, AKeyGivenTwiceIsSetTwice) {
    const json_value v = {{"a", 1}, {"b", 2}, {"a", 3}};
    EXPECT_EQ(v.dump(), "{\n  \"a\": 3,\n  \"b\": 2\n}");
}

// A text that is not UTF-8 is refused as the library refuses it.
TEST(JsonLayout, ATextThatIsNotUtf8IsRefused) {
    for (const char *bad : {"\xff", "a\xc3", "\xe2\x80", "\xc0\xaf"}) {
        EXPECT_ANY_THROW(json_value(bad).dump()) << bad;
        EXPECT_ANY_THROW(nlohmann::ordered_json(bad).dump(2));
    }
}

} // namespace
