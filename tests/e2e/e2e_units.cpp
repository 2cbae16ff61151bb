// Levels in dBFS from a converter's full scale, the chain's own noise
// figures and the S/N it loses, and --check in every unit: the real program
// on the demonstration chain, as a script runs it.
#include "steps.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace e2e;

namespace {

class Levels : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string demo = tmp.put("demo.cap", picture::capture(picture::demo));

    // The demonstration chain with its input noise never entered.
    const std::string quiet = tmp.put("quiet.json", no_noise());

    static std::string no_noise() {
        std::string j = picture::demo_json;
        const std::string n = "\"noise\": -124";
        return j.replace(j.find(n), n.size(), "\"noise\": null");
    }
    run_result with(std::vector<std::string> args, const std::string &file = "") {
        args.insert(args.begin(), bin);
        args.push_back(file.empty() ? demo : file);
        return run(args);
    }
};

std::string two(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

bool has(const std::string &s, const std::string &part) {
    return s.find(part) != std::string::npos;
}

// Device 1 of the demonstration chain: output 4.00 dBm, noise -63.97 dBm,
// clip 24 dBm; the chain clips at -36 dBm input. Each full scale moves
// every level, in every format, by as much; 0 dBm is 0 dBu here.
TEST_F(Levels, DbfsUnderEveryFullScale) {
    struct tc {
        std::vector<std::string> scale;
        double fs;
        const char *json_fs, *json_out; // as JSON writes them
    } cases[] = {{{"--align", "smpte-rp155"}, 24, "24.0", "-20.0"},
                 {{"--align", "ebu-r68"}, 18, "18.0", "-14.0"},
                 {{"--full-scale", "20"}, 20, "20.0", "-16.0"},
                 {{"--full-scale=-6,5"}, -6.5, "-6.5", "10.5"}};
    for (const tc &k : cases) {
        SCOPED_TRACE(k.scale[0]);
        auto go = [&](std::vector<std::string> a) {
            a.insert(a.end(), {"--units", "dBFS"});
            a.insert(a.end(), k.scale.begin(), k.scale.end());
            run_result r = with(a);
            EXPECT_EQ(r.status, 0) << r.err;
            return r.out;
        };
        const std::string csv = go({"--print", "--format", "csv"});
        EXPECT_TRUE(csv.starts_with("node,label,gain dB,clip dBFS,S/N dB,output dBFS,noise dBFS,"))
            << csv;
        EXPECT_TRUE(has(csv, "\n1,pre amp,60.00," + two(24 - k.fs) + ",86.00," + two(4 - k.fs) +
                                 "," + two(-63.97 - k.fs) + ",20.00,67.97\n"))
            << csv;
        const std::string json = go({"--print", "--format", "json"});
        EXPECT_TRUE(has(json, std::string("\"units\": \"dBFS\",\n  \"full_scale\": ") + k.json_fs +
                                  ",\n  \"results\": [\n    {\n      \"headroom\": "
                                  "20.0,\n      \"output\": " +
                                  k.json_out + ","))
            << json;
        // It reads back as the same chain, its full scale aside.
        const std::string back = tmp.put("back.json", json);
        EXPECT_EQ(run({bin, "--print", back}).out, run({bin, "--print", demo}).out);
        const std::string md = go({"--print", "--format", "md"});
        EXPECT_TRUE(has(md, "| 1 | pre amp | 60.00 | " + two(24 - k.fs) + " | 86.00 | " +
                                two(4 - k.fs) + " |"))
            << md;
        const std::string html = go({"--print", "--format", "html"});
        EXPECT_TRUE(has(html, "Levels in dBFS (0 dBFS = " + two(k.fs) + " dBu, 0 dBm = 0.775 V)"))
            << html.substr(0, 2000);
        const std::string limits = go({"--limits"});
        EXPECT_TRUE(has(limits, "Chain clip point: " + two(-36 - k.fs) + " dBFS at the input"))
            << limits;
        EXPECT_TRUE(
            has(limits, "Equivalent input noise of the devices: " + two(-141.87 - k.fs) + " dBFS"))
            << limits;
        const std::string sweep = go({"--sweep", "d1.gain=60:60:1"});
        EXPECT_TRUE(sweep.starts_with("d1.gain dB,d1 headroom dB,d1 output dBFS,d1 noise dBFS,"))
            << sweep;
        EXPECT_TRUE(has(sweep, "\n60,20.00," + two(4 - k.fs) + "," + two(-63.97 - k.fs) + ","))
            << sweep;
    }
    // The figure the SMPTE alignment is known by: +4 dBu is -20 dBFS.
    run_result r =
        with({"--print", "--format", "csv", "--units", "dBFS", "--align", "smpte-rp155"});
    EXPECT_TRUE(has(r.out, "\n5,out amp,32.00,0.00,88.00,-20.00,-87.93,20.00,67.93\n")) << r.out;
}

TEST_F(Levels, DbfsWithoutOneFullScaleIsTheCommandLinesFault) {
    const std::vector<std::string> bad[] = {
        {"--print", "--format", "csv", "--units", "dBFS"},
        {"--print", "--units", "dBFS", "--align", "ebu-r68", "--full-scale", "18"},
        {"--print", "--units", "dBFS", "--align", "aes-17"},
        {"--print", "--units", "dBu", "--align", "ebu-r68"},
        {"--print", "--full-scale", "24"},
        {"--print", "--units", "dBFS", "--full-scale", "loud"},
        {"--print", "--units", "dBFS", "--full-scale", "inf"},
    };
    for (const auto &args : bad) {
        std::string said;
        for (const std::string &a : args)
            said += a + " ";
        SCOPED_TRACE(said);
        run_result r = with(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(has(r.err, "\nusage: delvaron [OPTIONS] [FILE]\n")) << r.err;
    }
    EXPECT_TRUE(has(with(bad[0]).err, "--units dBFS needs --full-scale or --align")) << bad[0][0];
}

// A level's threshold is read in the unit of --units, and the figure that
// fails is shown in it.
TEST_F(Levels, CheckThresholdsInEveryUnit) {
    struct tc {
        std::vector<std::string> unit;
        const char *cond;
        int status;
        const char *line; // the first line on standard output
    } cases[] = {
        {{}, "d1.output<=4", 0, ""},
        {{}, "d1.output<=3.99", 1, "d1.output<=3.99 fails at device 1 \"pre amp\": 4.00 dBm"},
        {{"--units", "dBV"}, "d1.output<=1.79", 0, ""},
        {{"--units", "dBV"}, "d1.output<=1.78", 1, "fails at device 1 \"pre amp\": 1.79 dBV"},
        {{"--units", "V"}, "d1.output<=1.23", 0, ""},
        {{"--units", "V"},
         "output<=1.2",
         1,
         "output<=1.2 fails at device 1 \"pre amp\": 1.22829 V"},
        {{"--units", "V"}, "d2.noise<=1.6e-5", 0, ""},
        {{"--units", "V"},
         "d2.noise<=1.5e-5",
         1,
         "d2.noise<=1.5e-05 fails at device 2 \"-attn1-\": 1.55181e-05 V"},
        {{"--units", "dBFS", "--align", "smpte-rp155"}, "output<=-20", 0, ""},
        {{"--units", "dBFS", "--align", "smpte-rp155"},
         "d5.output<=-21",
         1,
         "d5.output<=-21 fails at device 5 \"out amp\": -20.00 dBFS"},
        {{"--units", "dBFS", "--align", "ebu-r68"}, "d1.noise<=-81.97", 0, ""},
        {{"--units", "dBFS", "--align", "ebu-r68"},
         "d1.noise<=-82",
         1,
         "fails at device 1 \"pre amp\": -81.97 dBFS"},
        // Not a level: the same in every unit.
        {{"--units", "V"}, "d1.headroom>=21", 1, "fails at device 1 \"pre amp\": 20.00 dB"},
        // A unit's name in any case, written in its own.
        {{"--units", "dbv"}, "d1.output<=1.78", 1, "fails at device 1 \"pre amp\": 1.79 dBV"},
        {{"--units", "v"}, "output<=1.2", 1, "device 1 \"pre amp\": 1.22829 V"},
        {{"--units", "DBFS", "--align", "smpte-rp155"},
         "d5.output<=-21",
         1,
         "d5.output<=-21 fails at device 5 \"out amp\": -20.00 dBFS"},
        // Blanks around the operator and the number, as a script quotes it.
        {{}, "headroom >= 18", 0, ""},
        {{}, " d1.output <= 3.99 ", 1, "d1.output<=3.99 fails at device 1 \"pre amp\": 4.00 dBm"},
    };
    for (const tc &k : cases) {
        SCOPED_TRACE(k.cond);
        std::vector<std::string> a = {"--check", k.cond};
        a.insert(a.end(), k.unit.begin(), k.unit.end());
        run_result r = with(a);
        EXPECT_EQ(r.status, k.status) << r.err;
        EXPECT_TRUE(has(r.out.substr(0, r.out.find('\n')), k.line)) << r.out;
        if (!k.status) {
            EXPECT_EQ(r.out, "");
        }
    }
}

// The proposal's output level, and the --output it is to hold, in the unit
// of --units: the same gains for the same level however it is given.
TEST_F(Levels, TheSolversOutputInEveryUnit) {
    run_result dbm = with({"--solve", "--output", "2"});
    ASSERT_EQ(dbm.status, 0) << dbm.err;
    const std::string table = dbm.out.substr(0, dbm.out.find("Output "));
    EXPECT_TRUE(has(dbm.out, "\nOutput 2.00 dBm, every device")) << dbm.out;
    struct tc {
        std::vector<std::string> args;
        const char *line;
    } cases[] = {
        {{"--units", "dBFS", "--align", "smpte-rp155", "--output", "-22"}, "Output -22.00 dBFS,"},
        {{"--units", "dBFS", "--full-scale", "12", "--output", "-10"}, "Output -10.00 dBFS,"},
        {{"--units", "dBu", "--output", "2"}, "Output 2.00 dBu,"},
        // 2 dBm is 0.775 V times 10^(2/20).
        {{"--units", "V", "--output", "0.975668"}, "Output 0.975668 V,"},
    };
    for (const tc &k : cases) {
        SCOPED_TRACE(k.line);
        std::vector<std::string> a = {"--solve"};
        a.insert(a.end(), k.args.begin(), k.args.end());
        run_result r = with(a);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find("Output ")), table);
        EXPECT_TRUE(has(r.out, std::string("\n") + k.line)) << r.out;
    }
    run_result r = with({"--solve", "--units", "dBFS", "--align", "ebu-r68", "--format", "json"});
    EXPECT_TRUE(has(r.out, "\"output\": -14.0,\n  \"units\": \"dBFS\",\n  \"full_scale\": 18.0"))
        << r.out;
    r = with({"--solve", "--units", "V", "--output", "-1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, "--output \"-1\": a level in V is more than 0")) << r.err;
}

// The chain's own noise figures in every format of the analysis: the devices'
// equivalent input noise, the whole noise referred to the input, the S/N lost.
TEST_F(Levels, TheChainsNoiseFiguresInEveryFormat) {
    run_result r = with({"--limits", "--units", "dBu"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Equivalent input noise of the devices: -141.87 dBu")) << r.out;
    EXPECT_TRUE(has(r.out, "Noise referred to the input: -123.93 dBu")) << r.out;
    EXPECT_TRUE(has(r.out, "S/N lost: 0.07 dB by the output of device 5 \"out amp\"")) << r.out;
    r = with({"--limits", "--format", "json", "--units", "dBu"});
    EXPECT_TRUE(has(r.out, "\"equivalent_input_noise\": -141.87")) << r.out;
    EXPECT_TRUE(has(r.out, "\"noise_referred_to_input\": -123.93")) << r.out;
    EXPECT_TRUE(has(r.out, "\"lost\": [\n      0.0,\n      0.03,\n      0.03,\n      0.05,\n"
                           "      0.05,\n      0.07\n    ]"))
        << r.out;
    // The analysis table keeps its first columns where they were, for the
    // scripts that read them; each node's S/N lost and what each device
    // would give if noiseless follow.
    r = with({"--limits", "--format", "csv"});
    EXPECT_TRUE(r.out.starts_with("node,label,noise share %,clips at input dBm,own noise at input "
                                  "dBm,S/N lost dB,dr if noiseless dB,dr per dB of S/N\ninput,,"
                                  "98.39,,-124.00,0.00,,\n1,pre amp,0.62,-36.00,-146.00,0.03,0.03,"
                                  "0.0062\n"))
        << r.out;
    EXPECT_NE(r.out.find("\n5,out amp,0.39,-36.00,-148.00,0.07,"), std::string::npos) << r.out;
    for (const char *f : {"md", "html"}) {
        r = with({"--print", "--format", f});
        EXPECT_TRUE(has(r.out, "Equivalent input noise of the devices: -141.87 dBm")) << f;
        EXPECT_TRUE(has(r.out, "Noise referred to the input: -123.93 dBm")) << f;
        EXPECT_TRUE(has(r.out, "0.07 dB by the output of device 5")) << f;
    }
    // Without the input noise, only the devices' own is known.
    r = with({"--limits"}, quiet);
    EXPECT_TRUE(has(r.out, "Equivalent input noise of the devices: -141.87 dBm")) << r.out;
    EXPECT_TRUE(has(r.out, "Noise referred to the input: not known, no input noise entered."))
        << r.out;
    EXPECT_TRUE(has(r.out, "S/N lost: not known, no input noise entered.")) << r.out;
}

// The demonstration chain's S/N lost at its output, worked out here: the
// input noise and each device's own noise carried to the output, as powers.
double lost_by_hand(double preamp_gain) {
    const double gain[] = {preamp_gain, -30, 30, -32, 32}, snr[] = {86, 125, 88, 125, 88};
    double p = std::pow(10.0, -124 / 10.0), through = 0;
    for (int i = 0; i < 5; ++i) {
        p = p * std::pow(10.0, gain[i] / 10.0) + std::pow(10.0, -snr[i] / 10.0);
        through += gain[i];
    }
    return 10 * std::log10(p) - through - -124;
}

// The preamp gain at which the system's noise is 1 dB above the
// microphone's: the first gain of the sweep at which the output has lost no
// more than 1 dB of S/N, and the one gain that --check 'lost<=1' passes
// where a dB less fails.
TEST_F(Levels, ThePreampGainForOneDbOfSnrLost) {
    int want = 0;
    for (int g = 30; g <= 60 && !want; ++g)
        if (std::stod(two(lost_by_hand(g))) <= 1.0) want = g; // as shown, two decimals
    ASSERT_EQ(want, 48);
    run_result r = with({"--sweep", "d1.gain=30:60:1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string head = r.out.substr(0, r.out.find('\n'));
    // The lost columns come after every column there was, device 5's last.
    EXPECT_TRUE(head.ends_with(",d5 dr dB,d1 lost dB,d2 lost dB,d3 lost dB,d4 lost dB,d5 lost dB"))
        << head;
    int found = 0;
    for (std::size_t at = r.out.find('\n') + 1; at < r.out.size() && !found;) {
        std::size_t end = r.out.find('\n', at);
        const std::string row = r.out.substr(at, end - at);
        const int g = std::stoi(row);
        const std::string last = row.substr(row.rfind(',') + 1);
        EXPECT_EQ(last, two(lost_by_hand(g))) << row;
        if (std::stod(last) <= 1.0) found = g;
        at = end + 1;
    }
    EXPECT_EQ(found, want);
    for (const char *cond : {"lost<=1", "d5.lost<=1"}) {
        SCOPED_TRACE(cond);
        r = with({"--set", "d1.gain=" + std::to_string(want), "--check", cond});
        EXPECT_EQ(r.status, 0) << r.out;
        r = with({"--set", "d1.gain=" + std::to_string(want - 1), "--check", cond});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.out, std::string(cond) + " fails at device 5 \"out amp\": " +
                                   two(lost_by_hand(want - 1)) + " dB\n"))
            << r.out;
    }
    // A figure resting on both input levels is not known without the noise.
    r = with({"--check", "d5.lost<=1"}, quiet);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, "fails at device 5 \"out amp\": not known, no input noise entered"))
        << r.out;
}

} // namespace
