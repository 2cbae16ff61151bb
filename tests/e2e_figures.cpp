// The figures of chains at the edges of the limits, as the program writes
// them: noise thousands of dB up, from long chains of large gains.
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

} // namespace
