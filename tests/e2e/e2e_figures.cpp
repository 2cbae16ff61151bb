// The figures of chains at the edges of the limits, as the program writes
// them: noise thousands of dB up, from long chains of large gains; and a
// derived S/N that a spread would take past its limits, refused.
#include "steps.h"
#include "util.h"

#include <string>

using namespace e2e;

namespace {

// n devices of gain 100 dB, clip level 60 dBm and the S/N given.
std::string loud_chain(int n, double signal, double noise, double snr) {
    std::string s = "{\"input\": {\"signal\": " + fmt("%g", signal) +
                    ", \"noise\": " + fmt("%g", noise) + "}, \"devices\": [";
    for (int i = 0; i < n; ++i)
        s += std::string(i ? ", " : "") +
             "{\"gain\": 100, \"clip\": 60, \"snr\": " + fmt("%g", snr) + "}";
    return s + "]}\n";
}

// Every figure known is written, none null; the last device's as summed
// by hand (the devices' own noise far below the input's, carried through
// every gain).
TEST(Figures, NoiseThousandsOfDbUpIsWrittenNotNull) {
    temp_dir tmp;
    const struct {
        int n;
        double signal, noise, snr;
        const char *last; // the last device's results
    } cases[] = {
        {31, 0, -10, 120, "\"output\": 3100.0,\n      \"noise\": 3090.0,\n      \"dr\": 10.0\n"},
        {99, 40, 40, 175, "\"output\": 9940.0,\n      \"noise\": 9940.0,\n      \"dr\": 0.0\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.n) + " devices");
        const std::string f = tmp.put("loud.json", loud_chain(k.n, k.signal, k.noise, k.snr));
        const run_result r = run({bin, "--print", "--format", "json", f});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("null"), std::string::npos) << r.out.substr(0, 4000);
        const std::size_t at = r.out.rfind("\"output\"");
        ASSERT_NE(at, std::string::npos) << r.out;
        std::string last = r.out.substr(at, r.out.find('}', at) - at);
        last.erase(last.find_last_not_of(' ') + 1);
        EXPECT_EQ(last, k.last);
    }
}

// The spread of the gain or clip level a derived S/N follows is refused as
// the same spread on the S/N would be, whichever way it goes past.
TEST(Figures, ASpreadThatTakesADerivedSnrPastItsLimitsIsAUsageError) {
    temp_dir tmp;
    const std::string f =
        tmp.put("given.json", R"({"input": {"signal": -60, "noise": -130}, "devices": [)"
                              R"({"gain": 30, "clip": 20, "ein": -200},)"
                              R"({"gain": 0, "clip": 40, "bits": 8}]})"
                              "\n");
    const struct {
        const char *tolerance, *err; // err empty when taken
    } cases[] = {
        {"d1.gain=10", "--tolerance d1.snr 170.00+-10 reaches 180.00, outside the limits, more "
                       "than 0 and up to 175 dB (the S/N of its EIN follows d1.gain+-10)\n"},
        {"d1.gain=2", ""},
        {"d2.clip=10", "--tolerance d2.snr 9.92+-10 reaches -0.08, outside the limits, more "
                       "than 0 and up to 175 dB (the S/N of its bits follows d2.clip+-10)\n"},
        {"d2.clip=5", ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.tolerance);
        const run_result r = run({bin, "--worst-case", "--tolerance", k.tolerance, f});
        if (*k.err) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("delvaron: ") + k.err);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out, "");
        }
    }
}

} // namespace
