// A JSON chain of fewer than five devices on the command line: every report
// has only its devices, and the worksheet's screen, the text print and a
// capture pad it with straight wires and say so where that changes it.
#include "steps.h"
#include "util.h"

#include <string>
#include <vector>

using namespace e2e;

namespace {

// Two devices at a low level, where the wires' noise shows.
const char *const two = R"({"input": {"signal": -60, "noise": -125},
 "devices": [{"label": "pre", "gain": 20, "clip": 24, "snr": 110},
             {"label": "line", "gain": 0, "clip": 24, "snr": 120}]})";

TEST(ShortChain, ReportsHaveTheDevicesListedAndTheScreensFiveSayWhatThePaddingChanged) {
    temp_dir tmp;
    const std::string f = tmp.put("two.json", two);
    // The chain as listed: the output's noise is the input's -125 dBm at
    // 20 dB of gain, the pre's -110 and the line's -120, as powers
    // (3.162e-11 + 1e-11 + 1e-12 mW): -103.70 dBm, so 63.70 dB below the
    // -40 dBm signal. Padded, three wires add 10^-12.5 mW each: -103.61 dBm,
    // 63.61 dB.
    run_result r = run({bin, "--print", "--format", "csv", f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n2,line,0.00,24.00,120.00,-40.00,-103.70,64.00,63.70\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\n3,"), std::string::npos) << r.out;
    r = run({bin, "--check", "d3.headroom>=0", f});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: --check d3: the chain has 2 devices\n");

    const std::string note = "delvaron: " + f +
                             ": 2 devices, padded with straight wires to the worksheet's 5, "
                             "which change its figures: the output's dynamic range 63.70 dB "
                             "becomes 63.61 dB\n";
    r = run({bin, "--print", f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, note);
    EXPECT_NE(r.out.find("--wire-"), std::string::npos);
    EXPECT_NE(r.out.find("63.61"), std::string::npos) << r.out;
    const std::string cap = tmp.path() + "/two.txt";
    r = run({bin, "--set", "d1.label=pre", "--write", cap, f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, note);
    // The capture reads back as five.
    r = run({bin, "--print", "--format", "csv", cap});
    EXPECT_NE(r.out.find("\n5,'--wire-,0.00,40.00,125.00,-40.00,-103.61,80.00,63.61\n"),
              std::string::npos)
        << r.out;
    // Written as JSON it stays two, and nothing is said.
    r = run({bin, "--set", "d1.label=pre", "--write", tmp.path() + "/back.json", f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run({bin, "--print", "--format", "csv", tmp.path() + "/back.json"}).out,
              run({bin, "--print", "--format", "csv", f}).out);
}

// A chain of no devices is its input alone, in every command; what varies
// only devices' figures has none to show.
TEST(ShortChain, AChainOfNoDevicesIsItsInputAlone) {
    temp_dir tmp;
    const std::string f = tmp.put("none.json", R"({"input": {"signal": -20, "noise": -100}})");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string has; // in standard output, or for status 2 in standard error
    } cases[] = {
        {{"--print", "--format", "csv"},
         0,
         "node,label,gain dB,clip dBm,S/N dB,output dBm,noise "
         "dBm,headroom dB,dynamic range dB\ninput,,,,,-20.00,"
         "-100.00,,80.00\n"},
        {{"--limits"}, 0, "The limit: none, no devices.\nClipped: none.\n"},
        {{"--limits", "--format", "json"}, 0, "\"limit\": null,"},
        {{"--print", "--format", "html"}, 0, "Chain clip point: none, no devices."},
        {{"--print", "--format", "md"}, 0, "- Noise referred to the input: -100.00 dBm"},
        {{"--check", "headroom>=20"}, 0, ""},
        {{"--sweep", "in.signal=-20:-10:10"}, 0, "in.signal dBm\n-20\n-10\n"},
        {{"--diagram", "-"}, 0, "input"},
        {{"--solve"}, 0, ""},
        {{"--worst-case", "--tolerance", "in.signal=1"}, 2, "no devices, so no figures to vary"},
        {{"--monte-carlo", "5", "--tolerance", "in.signal=1"}, 2, "no devices"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.args[0]);
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        argv.push_back(f);
        const run_result r = run(argv);
        EXPECT_EQ(r.status, k.status) << r.err;
        EXPECT_NE((k.status == 2 ? r.err : r.out).find(k.has), std::string::npos) << r.out << r.err;
    }
}

} // namespace
