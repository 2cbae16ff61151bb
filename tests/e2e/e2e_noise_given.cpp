// The command line's noise given as datasheets give it, its lower input
// noise, and chains joined with --join, run as a script runs them.
#include "steps.h"
#include "util.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Fixture for the tests of this file. GoogleTest builds a new fixture object for each TEST_F, so
// each test starts with its own temp_dir and no chain or capture written by one is seen by
// another. Tests put their input chains in tmp, name their outputs under dir, and run the program
// through with().
class NoiseGiven : public ::testing::Test {
  protected:
    temp_dir tmp;
    // Initialised from tmp, so it must stay declared after it: members are constructed in the
    // order they are declared.
    const std::string dir = tmp.path();

    // Takes args by value because the program's own path is put in front of them; callers pass
    // only what follows it on the command line.
    run_result with(std::vector<std::string> args) {
        args.insert(args.begin(), bin);
        return run(args);
    }
    // The line of device n in a --print --format csv.
    static std::string csv_row(const std::string &out, int n) {
        // The leading newline ties the number to the start of a line, so asking for device 1
        // cannot match inside row 11 or a value such as 21. It also means that the first line, the
        // heading, is never returned. A missing device gives an empty string, which a test can
        // compare against.
        const std::string key = "\n" + std::to_string(n) + ",";
        std::size_t at = out.find(key);
        if (at == std::string::npos) return "";
        return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    }
};

// Five devices, each value with no more than two decimals so that a
// capture holds it exactly; k tells the two halves apart.
std::string half_chain(const std::string &id, int k, bool input) {
    // Device d of half k gets gain 10 + k when d is odd and -5 - k when even, clip 20 + d and S/N
    // 80 + k + d. So h2d5 has gain 12, clip 25 and S/N 87. Changing these numbers changes the
    // headroom that the joined-chain test expects.
    std::string s = "{\"id\": \"" + id + "\", ";
    if (input) s += R"("input": {"signal": -40, "noise": -118}, )";
    s += "\"devices\": [";
    for (int d = 1; d <= 5; ++d)
        s += std::string(d > 1 ? ", " : "") + "{\"label\": \"h" + std::to_string(k) + "d" +
             std::to_string(d) + "\", \"gain\": " + std::to_string(d % 2 ? 10 + k : -5 - k) +
             ", \"clip\": " + std::to_string(20 + d) + ", \"snr\": " + std::to_string(80 + k + d) +
             "}";
    return s + "]}\n";
}

// Each case is run three ways: printed as csv, written as JSON and read back, and written as a
// capture and read back. All three must print the same csv, while the JSON must still carry the
// one key the noise was last given by.
TEST_F(NoiseGiven, SetBitsOrEinGivesTheSnrAndJsonKeepsHowItWasGiven) {
    const std::string wires = tmp.put("wires.json", R"({"devices": [{}, {}, {}, {}, {}]})");
    // The first four cases are two pairs of the same settings in both orders, so the S/N must
    // follow the final clip or gain and not the one in force when the noise was set. 24 bits at a
    // clip of 24 give 6.02 * 24 + 1.76 - 24 = 122.24; an EIN of -128 at a gain of 60 gives 128 -
    // 60 = 68. In the last two cases the noise given last replaces those before it.
    const struct {
        std::vector<std::string> sets;
        const char *row1;  // device 1 in csv: gain, clip, S/N
        const char *given; // device 1's noise key in JSON as written
    } cases[] = {
        {{"d1.clip=24", "d1.bits=24"}, "1,'--wire-,0.00,24.00,122.24,", "\"bits\": 24\n"},
        {{"d1.bits=24", "d1.clip=24"}, "1,'--wire-,0.00,24.00,122.24,", "\"bits\": 24\n"},
        {{"d1.gain=60", "d1.ein=-128"}, "1,'--wire-,60.00,40.00,68.00,", "\"ein\": -128.0\n"},
        {{"d1.ein=-128", "d1.gain=60"}, "1,'--wire-,60.00,40.00,68.00,", "\"ein\": -128.0\n"},
        {{"d1.ein=-128", "d1.snr=90"}, "1,'--wire-,0.00,40.00,90.00,", "\"snr\": 90.0\n"},
        {{"d1.snr=90", "d1.bits=16", "d1.ein=-110"},
         "1,'--wire-,0.00,40.00,110.00,",
         "\"ein\": -110.0\n"},
    };
    for (const auto &k : cases) {
        std::vector<std::string> sets;
        std::string trace;
        // The comma operator keeps both actions in the loop's single statement: the option is
        // added to the command and to the trace that a failure prints.
        for (const std::string &s : k.sets)
            sets.insert(sets.end(), {"--set", s}), trace += s + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> csv = sets;
        csv.insert(csv.end(), {"--print", "--format", "csv", wires});
        run_result r = with(csv);
        ASSERT_EQ(r.status, 0) << r.err;
        // rfind with position 0 can match only at the start, so this tests that the row begins
        // with row1 and leaves the columns after the S/N unchecked.
        EXPECT_EQ(csv_row(r.out, 1).rfind(k.row1, 0), 0u) << r.out;
        // Written as JSON, the noise as given, and it reads back the same.
        const std::string out = dir + "/out.json";
        std::vector<std::string> w = sets;
        w.insert(w.end(), {"--write", out, wires});
        ASSERT_EQ(with(w).status, 0);
        const std::string j = slurp(out);
        // Cuts out the first device's object: from the first brace after the devices key to the
        // next closing brace. That is the whole object only as long as a device holds no nested
        // object.
        const std::size_t first = j.find('{', j.find("\"devices\""));
        const std::string dev1 = j.substr(first, j.find('}', first) - first);
        EXPECT_NE(dev1.find(k.given), std::string::npos) << j;
        int keys = 0;
        for (const char *noise : {"\"snr\"", "\"ein\"", "\"bits\""})
            keys += dev1.find(noise) != std::string::npos;
        // The noise must be written under one key alone, since the reader refuses a device that
        // gives two, as the both.json case further down shows.
        EXPECT_EQ(keys, 1) << dev1;
        run_result back = with({"--print", "--format", "csv", out});
        EXPECT_EQ(back.out, r.out);
        // A capture holds the S/N itself.
        const std::string cap = dir + "/out.cap";
        std::vector<std::string> c = sets;
        c.insert(c.end(), {"--write", cap, wires});
        ASSERT_EQ(with(c).status, 0);
        EXPECT_EQ(with({"--print", "--format", "csv", cap}).out, r.out);
    }
}

// A derived S/N is held to the same limits as one given directly, and the message names the option
// that brought it out of them. An EIN of -40 at a gain of 60 gives 40 - 60 = -20; 32 bits at a
// clip of -100 give 192.64 + 1.76 + 100 = 294.40.
TEST_F(NoiseGiven, AnSnrOutsideItsLimitsIsRefusedNamingWhatGaveIt) {
    const std::string wires = tmp.put("wires.json", R"({"devices": [{}, {}, {}, {}, {}]})");
    // Here the EIN comes from the file, so a change of gain alone can push the S/N out of its
    // limits, and the message must then name the gain: 128 + 50 = 178.
    const std::string ein = tmp.put(
        "ein.json", R"({"devices": [{"label": "pre", "gain": 60, "clip": 24, "ein": -128}]})");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--set", "d1.gain=60", "--set", "d1.ein=-40", "--print", "--format", "csv", wires},
         "--set \"d1.ein=-40\": an EIN of -40 dBu at 60 dB of gain gives an S/N of -20.00, "
         "outside the limits, more than 0 and up to 175 dB"},
        {{"--set", "d1.gain=-50", "--print", "--format", "csv", ein},
         "--set \"d1.gain=-50\": an EIN of -128 dBu at -50 dB of gain gives an S/N of 178.00, "
         "outside the limits, more than 0 and up to 175 dB"},
        {{"--set", "d1.clip=-100", "--set", "d1.bits=32", "--print", "--format", "csv", wires},
         "--set \"d1.bits=32\": 32 bits at a clip level of -100 dBm gives an S/N of 294.40, "
         "outside the limits, more than 0 and up to 175 dB"},
        {{"--set", "d1.bits=8.5", "--print", "--format", "csv", wires},
         "--set \"d1.bits=8.5\": 8.5 is outside the limits, a whole number from 1 to 32"},
        {{"--sweep", "d1.gain=-60:60:10", ein},
         "--sweep d1.gain: an EIN of -128 dBu at -60 dB of gain gives an S/N of 188.00, outside "
         "the limits, more than 0 and up to 175 dB"},
        {{"--sweep", "d1.bits=8:16:1", wires}, ""},
    };
    // An empty err marks the sweep of bits, which is not a value that can be swept. For it only
    // the part of the message that lists the dN names around the noise is compared.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.err);
        run_result r = with(k.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        if (!k.err.empty())
            EXPECT_EQ(r.err, "delvaron: " + k.err + "\n");
        else
            EXPECT_NE(r.err.find("dN.snr, dN.ein, dN.full_scale"), std::string::npos) << r.err;
    }
}

// Each row of a sweep of the gain is the chain with that gain and the S/N
// its EIN gives there, given as an S/N.
TEST_F(NoiseGiven, ASweepOfTheGainMovesTheSnrAnEinGives) {
    const std::string ein =
        tmp.put("ein.json", R"({"input": {"signal": -60, "noise": -130}, "devices": [
                {"label": "pre", "gain": 60, "clip": 24, "ein": -128},
                {"label": "amp", "gain": 6, "clip": 30, "snr": 100}]})");
    // Three steps, at gains of 20, 40 and 60, where the EIN of -128 gives S/N of 108, 88 and 68.
    run_result sw = with({"--sweep", "d1.gain=20:60:20", ein});
    ASSERT_EQ(sw.status, 0) << sw.err;
    std::vector<std::string> rows;
    // Starts at the newline that ends the heading and takes the text between each newline and the
    // next. It stops when the newline found is the last character, so the output has to end with
    // one.
    for (std::size_t at = sw.out.find('\n'); at + 1 < sw.out.size(); at = sw.out.find('\n', at + 1))
        rows.push_back(sw.out.substr(at + 1, sw.out.find('\n', at + 1) - at - 1));
    ASSERT_EQ(rows.size(), 3u) << sw.out;
    for (int i = 0; i < 3; ++i) {
        const int g = 20 + 20 * i;
        SCOPED_TRACE(g);
        // A sweep of a single step prints the same columns as the full sweep, so its one row can
        // be compared as text. The --set replaces the file's EIN with the plain S/N expected at
        // that gain.
        run_result one =
            with({"--set", "d1.snr=" + std::to_string(128 - g), "--sweep",
                  "d1.gain=" + std::to_string(g) + ":" + std::to_string(g) + ":1", ein});
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(one.out.substr(one.out.find('\n') + 1), rows[static_cast<std::size_t>(i)] + "\n");
    }
    // With the S/N held at 68 the noise would not move so.
    run_result held = with({"--set", "d1.snr=68", "--sweep", "d1.gain=20:20:1", ein});
    // Guards the comparison above: if the S/N were simply held at the 68 of the file's own gain,
    // the row at a gain of 20 would have to differ from the one expected there.
    EXPECT_NE(held.out.substr(held.out.find('\n') + 1), rows[0] + "\n");
    // An EIN swept is a number of dBu, each step's S/N derived from it.
    run_result e = with({"--sweep", "d1.ein=-130:-120:10", ein});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out.rfind("d1.ein dBu,", 0), 0u) << e.out;
    run_result at = with({"--set", "d1.snr=60", "--sweep", "d1.gain=60:60:1", ein});
    // The swept value in the first column differs, -120 against 60, so both rows are compared from
    // the comma after it. An EIN of -120 at a gain of 60 is an S/N of 60, which is what the other
    // run sets.
    EXPECT_EQ(e.out.substr(e.out.rfind("\n-120,") + 5), at.out.substr(at.out.find("\n60,") + 3));
    // The gain a proposal gives moves it too, and the proposal keeps the EIN.
    const std::string p = dir + "/p.json";
    run_result s = with({"--solve", "--headroom", "10", "--output", "4", "--write", p, ein});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NE(slurp(p).find("\"ein\": -128.0"), std::string::npos) << slurp(p);
    run_result csv = with({"--print", "--format", "csv", p});
    // The proposal raises the first gain from 60 to 64, which brings the -60 input to the output
    // of 4 asked for. With the EIN kept, the S/N falls to 128 - 64 = 64.
    EXPECT_EQ(csv_row(csv.out, 1).rfind("1,pre,64.00,24.00,64.00,", 0), 0u) << s.out << csv.out;
}

// Two ranges apply to the input noise: -150 to 40 dBm on the command line whatever the format, and
// -125 to 40 dBm wherever the worksheet or a capture must hold it. The value of -140 lies between
// the two lower limits, so the output asked for decides whether it is accepted.
TEST_F(NoiseGiven, InputNoiseBelowTheWorksheetsIsForTheOtherFormatsOnly) {
    const std::string low =
        tmp.put("low.json", R"({"input": {"signal": -50, "noise": -140}, "devices": []})");
    const std::string cap = dir + "/out.cap", txt = dir + "/out.txt";
    const std::string screen = "delvaron: " + low +
                               ": input noise -140 dBm; the worksheet takes -125 to 40 dBm (use "
                               "--print --format json, csv, md or html)\n";
    const std::string capture = "delvaron: " + low +
                                ": input noise -140 dBm; the worksheet takes -125 to 40 dBm (use "
                                "--write OUT.json)\n";
    // The empty err belongs to the chain whose path is made inside the table and so is not at hand
    // for the full message; that case is matched on the part after the file name. The out.txt case
    // shows that a name without .json is written as a capture.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {"the worksheet", {low}, screen},
        {"the default print", {"--print", low}, screen},
        {"the text print", {"--print", "--format", "text", low}, screen},
        {"a capture written", {"--set", "d1.gain=1", "--write", cap, low}, capture},
        {"a proposal as a capture", {"--solve", "--write", txt, low}, capture},
        {"set lower", {"--set", "in.noise=-125.5", "--print", tmp.put("w.json", "{}")}, ""},
        {"past the command line's",
         {"--set", "in.noise=-150.5", "--print", "--format", "csv", low},
         "delvaron: --set \"in.noise=-150.5\": -150.5 is outside the limits, -150 to 40 dBm\n"},
        {"swept past it",
         {"--sweep", "in.noise=-151:-140:1", low},
         "delvaron: --sweep in.noise: -151 is outside the limits, -150 to 40 dBm\n"},
    };
    for (const auto &k : refused) {
        SCOPED_TRACE(k.what);
        run_result r = with(k.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        if (!k.err.empty())
            EXPECT_EQ(r.err, k.err);
        else
            EXPECT_NE(r.err.find(": input noise -125.5 dBm; the worksheet takes -125 to 40 dBm"),
                      std::string::npos)
                << r.err;
    }
    // A refusal must come before the output file is created, so that a failed command leaves
    // nothing behind.
    EXPECT_FALSE(fs::exists(cap));
    EXPECT_FALSE(fs::exists(txt));
    // The other formats take it.
    run_result r = with({"--print", "--format", "csv", low});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last column is the input's own S/N: -50 - (-140) = 90.
    EXPECT_NE(r.out.find("\ninput,,,,,-50.00,-140.00,,90.00\n"), std::string::npos) << r.out;
    r = with({"--set", "in.noise=-150", "--write", dir + "/low.json", low});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(dir + "/low.json").find("\"noise\": -150.0"), std::string::npos);
    // A chain of no devices: the swept value its only column.
    r = with({"--sweep", "in.noise=-150:-130:10", low});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "in.noise dBm\n-150\n-140\n-130\n");
}

// Two captures joined are the ten-device chain they make.
TEST_F(NoiseGiven, TwoCapturesJoinedAreTheirTenDeviceChain) {
    const std::string a = dir + "/a.cap", b = dir + "/b.cap";
    ASSERT_EQ(
        with({"--set", "id=first", "--write", a, tmp.put("a.json", half_chain("first", 1, true))})
            .status,
        0);
    // The second's own input levels are ignored.
    ASSERT_EQ(with({"--set", "in.signal=10", "--write", b,
                    tmp.put("b.json", half_chain("second", 2, true))})
                  .status,
              0);
    std::string ten = half_chain("first + second", 1, true);
    const std::string second = half_chain("x", 2, false);
    // Replaces everything from the first half's closing bracket on. The substring starts after the
    // second half's opening bracket and its length reaches up to and including the closing one, so
    // only the outer brace has to be added.
    ten.replace(ten.rfind(']'), std::string::npos,
                ", " + second.substr(second.find('[') + 1, second.rfind(']') - second.find('[')) +
                    "}\n");
    const std::string tenj = tmp.put("ten.json", ten);
    for (const char *format : {"json", "csv", "md"}) {
        SCOPED_TRACE(format);
        run_result joined = with({"--print", "--format", format, a, "--join", b});
        run_result whole = with({"--print", "--format", format, tenj});
        ASSERT_EQ(whole.status, 0) << whole.err;
        EXPECT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(joined.err, "");
        EXPECT_EQ(joined.out, whole.out);
    }
    // Every command takes the joined chain.
    const struct {
        std::vector<std::string> args;
        int status;
        const char *has;
    } commands[] = {
        {{"--limits"}, 0, "device 10 \"h2d5\", 22.00 dB of headroom"},
        {{"--check", "d10.headroom>=1"}, 0, ""},
        {{"--check", "d10.headroom>=100"}, 1, "device 10"},
        {{"--sweep", "d7.gain=0:2:1"}, 0, "d10 dr dB"},
        {{"--set", "d9.gain=3", "--print", "--format", "csv"}, 0, "\n9,h2d4,3.00,"},
        {{"--solve", "--headroom", "10"}, 0, "h2d5"},
        {{"--diagram", "-"}, 0, "h2d5"},
    };
    for (const auto &k : commands) {
        std::vector<std::string> args = k.args;
        // The options come first, then FILE and its --join; device numbers in them count along the
        // joined chain, so d7, d9 and d10 reach the second capture.
        args.insert(args.end(), {a, "--join", b});
        SCOPED_TRACE(args[0]);
        run_result r = with(args);
        EXPECT_EQ(r.status, k.status) << r.err;
        EXPECT_NE(r.out.find(k.has), std::string::npos) << r.out;
    }
    // Written as JSON, the joined chain reads back as itself.
    const std::string out = dir + "/joined.json";
    ASSERT_EQ(with({"--set", "d1.label=x", "--write", out, a, "--join", b}).status, 0);
    EXPECT_EQ(with({"--print", "--format", "csv", out}).out,
              with({"--set", "d1.label=x", "--print", "--format", "csv", tenj}).out);
}

TEST_F(NoiseGiven, JoinedChainsKeepTheirDevicesAndTheirIds) {
    const std::string three =
        tmp.put("three.json", R"({"id": "three", "devices": [{"gain": 1}, {}, {"gain": 3}]})");
    const std::string none = tmp.put("none.json", R"({"devices": [{"gain": 7}]})");
    const std::string longer = tmp.put("long.json", "{\"id\": \"" + std::string(50, 'L') +
                                                        "\", \"devices\": [{\"gain\": 2}]}");
    // Each as it reads alone: a JSON chain of three is those three.
    run_result r = with({"--print", "--format", "csv", three, "--join", three});
    ASSERT_EQ(r.status, 0) << r.err;
    // Row 4 is the second copy's first device. Were a short chain filled up to the worksheet's
    // five, that device would be row 6; the empty device in the middle still counts and keeps its
    // place.
    EXPECT_EQ(csv_row(r.out, 4).rfind("4,'--wire-,1.00,", 0), 0u) << r.out;
    EXPECT_EQ(csv_row(r.out, 6).rfind("6,'--wire-,3.00,", 0), 0u) << r.out;
    EXPECT_EQ(csv_row(r.out, 7), "");
    const struct {
        std::vector<std::string> files;
        std::string id;
    } ids[] = {
        {{three, three}, "three + three"},
        {{none, three}, "three"},
        {{three, none, three}, "three + three"},
        {{none, none}, ""},
        // Cut to the ID field's width.
        {{three, longer}, "three + " + std::string(55 - 8, 'L')},
    };
    for (const auto &k : ids) {
        std::vector<std::string> args = {"--print", "--format", "json", k.files[0]};
        for (std::size_t i = 1; i < k.files.size(); ++i)
            args.insert(args.end(), {"--join", k.files[i]});
        SCOPED_TRACE(k.id);
        r = with(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"id\": \"" + k.id + "\",\n"), std::string::npos)
            << r.out.substr(0, 200);
    }
}

TEST_F(NoiseGiven, AJoinThatWillNotDoNamesItsFile) {
    const std::string good = tmp.put("good.json", R"({"devices": [{}, {}, {}, {}, {}]})");
    const std::string bad = tmp.put("bad.json", R"({"devices": [{"gain": 140}]})");
    const std::string both = tmp.put("both.json", R"({"devices": [{"snr": 80, "bits": 12}]})");
    const std::string blank = tmp.put("blank.json", R"({"id": " x", "devices": [{}]})");
    std::string many = "{\"devices\": [{}";
    // One device is already in the string and the loop adds 94, making 95. Joined to the five of
    // good.json that is 100, the first count past the limit of 99.
    for (int i = 1; i < 95; ++i)
        many += ", {}";
    const std::string big = tmp.put("big.json", many + "]}");
    // Faults in a joined file are reported with that file's path and the place within it, so the
    // device index counts from that file's own start. Only the count for the worksheet is reported
    // against the joined chain, as neither file exceeds it alone.
    const struct {
        std::vector<std::string> args;
        std::string err; // the first line; a usage error has more
    } cases[] = {
        {{"--print", good, "--join", bad},
         bad + ": /devices/0/gain: 140 is outside the limits, -100 to 100 dB"},
        {{"--print", good, "--join", both},
         both + ": /devices/0/bits: given with snr; a device's noise is one of snr, ein or bits"},
        {{"--print", good, "--join", dir + "/absent.json"},
         dir + "/absent.json: No such file or directory"},
        {{"--print", "--format", "csv", good, "--join", big},
         big + ": joined, the chain would have 100 devices, more than 99"},
        // The chain refused is the joined one, not FILE's.
        {{"--print", good, "--join", good},
         "the joined chain: 10 devices; the worksheet holds 5 (use "
         "--print --format json, csv, md or html)"},
        {{"--print", good, "--join", blank},
         blank + ": /id: an ID cannot start with a blank, as the worksheet's entry takes a "
                 "leading blank for none"},
        {{"--limits", "-", "--join", "-"},
         "--join -: standard input can be read once, and FILE reads it"},
        {{"--limits", good, "--join", "-", "--join", good, "--join", "-"},
         "--join -: standard input can be read once, and an earlier --join - reads it"},
        {{"--print", good, "--join", ""}, "--join needs a file name"},
        {{"--join", good}, "--join needs FILE"},
        {{"--print", good, "--join"}, "--join needs a value"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.err);
        run_result r = with(k.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "delvaron: " + k.err);
    }
}

} // namespace
