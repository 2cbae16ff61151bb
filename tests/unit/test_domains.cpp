// Converters, transducers and the domains they join: the levels at each
// node in its own scale, against figures worked out here.
#include "chain/compute.h"
#include "chain/fields.h"
#include "formats/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// 0 dBu in volts, and a level in volts as dBu.
const double v0 = std::sqrt(0.6);
double dbu_of_volts(double v) {
    return 20.0 * std::log10(v / v0);
}

chain read(const std::string &text) {
    chain c;
    std::string why;
    EXPECT_TRUE(json_to_chain(text, c, why)) << why;
    return c;
}

std::string refusal(const std::string &text) {
    chain c;
    std::string why;
    EXPECT_FALSE(json_to_chain(text, c, why)) << text;
    return why;
}

TEST(Domains, AMicrophoneGivesTheInputInDbu) {
    // -40 dBV/Pa at 94 dB SPL (1 Pa) is 10 mV; self-noise 15 dB SPL is 79 dB
    // below that.
    const double mv10 = dbu_of_volts(0.01);
    EXPECT_NEAR(mv10, -37.78, 0.005);
    chain c = read(R"({"input": {"microphone": {"sensitivity": -40, "spl": 94,
                       "self_noise": 15}}, "devices": [{}]})");
    results r = compute(c);
    EXPECT_EQ(r.node[0].domain, signal_domain::analog);
    EXPECT_NEAR(r.node[0].signal, mv10, 1e-9);
    EXPECT_NEAR(r.node[0].noise, mv10 - 79.0, 1e-9);
    // 10 mV/Pa given as such is the same microphone; at 114 dB SPL, 20 dB up.
    chain m = read(R"({"input": {"microphone": {"mv_per_pa": 10, "spl": 114}}, "devices": []})");
    EXPECT_NEAR(compute(m).node[0].signal, mv10 + 20.0, 1e-9);
    EXPECT_FALSE(compute(m).node[0].has_noise);
    // Its maximum SPL is the input's clip level: 130 dB SPL, 36 dB above.
    chain x = read(R"({"input": {"microphone": {"sensitivity": -40, "max_spl": 130}},
                       "devices": []})");
    EXPECT_NEAR(compute(x).node[0].headroom, 36.0, 1e-9);
}

TEST(Domains, APowerAmplifierClipsAtItsRatedPowerIntoItsLoad) {
    // 1000 W into 8 ohm: sqrt(8000) V.
    const double v = std::sqrt(1000.0 * 8.0);
    EXPECT_NEAR(v, 89.44, 0.005);
    EXPECT_NEAR(dbu_of_volts(v), 41.25, 0.005);
    chain c = read(R"({"input": {"signal": 0}, "devices": [
        {"kind": "power_amp", "gain": 26, "power": 1000, "load": 8}]})");
    results r = compute(c);
    EXPECT_NEAR(r.node[1].clip, dbu_of_volts(v), 1e-9);
    EXPECT_NEAR(r.node[1].headroom, dbu_of_volts(v) - 26.0, 1e-9);
    EXPECT_EQ(r.node[1].domain, signal_domain::analog);
    // Its clip follows a power set later: a quarter of the power, half the volts.
    std::string why;
    ASSERT_TRUE(set_typed(c, {v_power, 1}, "250", why)) << why;
    EXPECT_NEAR(compute(c).node[1].clip, dbu_of_volts(v / 2.0), 1e-9);
}

TEST(Domains, ALoudspeakerTurnsVoltsIntoSoundPressure) {
    // 100 W into 8 ohm is sqrt(800) V; 90 dB at 1 W, 1 m gives
    // 90 + 20 - 20 log10(4) at 4 m.
    const double in = dbu_of_volts(std::sqrt(800.0));
    const double spl = 90.0 + 20.0 - 20.0 * std::log10(4.0);
    EXPECT_NEAR(spl, 97.96, 0.005);
    chain c = read(R"({"input": {"signal": 0}, "devices": [
        {"kind": "loudspeaker", "sensitivity": 90, "load": 8, "distance": 4, "max_spl": 128}]})");
    put_number(c, {v_signal, 0}, in);
    results r = compute(c);
    EXPECT_NEAR(r.node[1].signal, spl, 1e-6);
    EXPECT_EQ(r.node[1].domain, signal_domain::acoustic);
    EXPECT_NEAR(r.node[1].headroom, 128.0 - spl, 1e-6);
}

// A converter's levels count from its full scale, and back again.
struct converted {
    const char *devices;
    double in;            // dBu at the input
    int node;             // the node looked at
    signal_domain domain; // its domain
    double level;         // its level, worked out by hand
    double headroom;
};

class Converters : public testing::TestWithParam<converted> {};

TEST_P(Converters, CountFromFullScale) {
    const converted &k = GetParam();
    chain c = read(std::string(R"({"input": {"signal": )") + std::to_string(k.in) +
                   R"(}, "devices": [)" + k.devices + "]}");
    results r = compute(c);
    EXPECT_EQ(r.node[k.node].domain, k.domain);
    EXPECT_NEAR(r.node[k.node].signal, k.level, 1e-9);
    EXPECT_NEAR(r.node[k.node].headroom, k.headroom, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Domains, Converters,
    testing::Values(
        // EBU R68: 0 dBFS at +18 dBu, so 0 dBu is -18 dBFS, 18 dB below clip.
        converted{R"({"kind": "adc", "align": "ebu-r68"})", 0.0, 1, signal_domain::digital, -18.0,
                  18.0},
        // SMPTE RP155, +24 dBu; a full scale given as a number.
        converted{R"({"kind": "adc", "align": "smpte-rp155"})", 4.0, 1, signal_domain::digital,
                  -20.0, 20.0},
        converted{R"({"kind": "adc", "full_scale": 22})", 4.0, 1, signal_domain::digital, -18.0,
                  18.0},
        // A digital fader of -6 dB clips at 0 dBFS unless told otherwise.
        converted{R"({"kind": "adc", "full_scale": 18}, {"kind": "digital", "gain": -6})", 0.0, 2,
                  signal_domain::digital, -24.0, 24.0},
        converted{R"({"kind": "adc", "full_scale": 18}, {"kind": "digital", "gain": 6,
                     "clip": -10})",
                  0.0, 2, signal_domain::digital, -12.0, 2.0},
        // A DAC of +18 dBu gives -18 dBFS back as 0 dBu, clipping at +18 dBu.
        converted{R"({"kind": "adc", "full_scale": 24}, {"kind": "dac", "full_scale": 18})", 6.0, 2,
                  signal_domain::analog, 0.0, 18.0},
        // A plain device after the DAC is analog again.
        converted{R"({"kind": "adc", "full_scale": 24}, {"kind": "dac", "full_scale": 18},
                     {"gain": 10, "clip": 24})",
                  6.0, 3, signal_domain::analog, 10.0, 14.0}));

TEST(Domains, AConvertersBitsSetItsNoiseBelowFullScale) {
    // 16 bits: 6.02 * 16 + 1.76 = 98.08 dB below full scale, in dBFS after
    // an ADC and in dBu after a DAC of +18 dBu.
    chain c = read(R"({"input": {"signal": 0, "noise": -150}, "devices": [
        {"kind": "adc", "full_scale": 18, "bits": 16}, {"kind": "dac", "full_scale": 18,
         "snr": 175}]})");
    results r = compute(c);
    const double floor = -(6.02 * 16 + 1.76);
    // The input's noise, -168 dBFS, adds nothing that shows.
    EXPECT_NEAR(r.node[1].noise, floor, 1e-6);
    EXPECT_NEAR(r.node[2].noise, floor + 18.0, 1e-6);
}

TEST(Domains, AChainWrittenReadsBackAsItself) {
    const char *text = R"({"id": "round", "input": {"microphone": {"mv_per_pa": 12.5,
        "spl": 100, "self_noise": 12, "max_spl": 135}},
        "devices": [{"label": "pre", "gain": 40, "clip": 24, "ein": -128},
                    {"kind": "adc", "align": "ebu-r68", "bits": 24},
                    {"kind": "digital", "gain": -3.5, "clip": -1, "tolerance": {"gain": 0.5}},
                    {"kind": "dac", "full_scale": 15, "snr": 110},
                    {"kind": "power_amp", "gain": 29, "power": 400, "load": 4, "range": [20, 32]},
                    {"kind": "loudspeaker", "sensitivity": 97, "load": 4, "distance": 8,
                     "max_spl": 125}]})";
    const chain c = read(text);
    chain back;
    std::string why;
    const std::string once = chain_to_json(c).dump();
    ASSERT_TRUE(json_to_chain(once, back, why)) << why;
    EXPECT_EQ(chain_to_json(back).dump(), once);
    EXPECT_EQ(back.devices[5 - 1].kind, device_kind::power_amp);
    EXPECT_EQ(back.devices[2 - 1].full_scale, 18.0);
    EXPECT_NEAR(back.mic.sensitivity, 20.0 * std::log10(0.0125), 1e-12);
    results a = compute(c), b = compute(back);
    for (int n = 0; n <= a.device_count(); ++n) {
        EXPECT_EQ(a.node[n].signal, b.node[n].signal) << n;
        EXPECT_EQ(a.node[n].noise, b.node[n].noise) << n;
        EXPECT_EQ(a.node[n].domain, b.node[n].domain) << n;
    }
}

// What a kind cannot have, in one line naming where.
TEST(Domains, ImpossibleFieldsAreRefusedInOneLine) {
    struct {
        const char *devices, *said;
    } cases[] = {
        {R"({"kind": "dac", "full_scale": 18})",
         "/devices/0/kind: a device of kind dac cannot take the analog output of the input"},
        {R"({"kind": "adc", "full_scale": 18}, {"kind": "adc", "full_scale": 18})",
         "/devices/1/kind: a device of kind adc cannot take the digital output of device 1"},
        {R"({"kind": "adc", "full_scale": 18}, {"kind": "power_amp", "power": 100})",
         "/devices/1/kind: a device of kind power_amp cannot take the digital output of device 1"},
        {R"({"kind": "adc"})", "/devices/0: a device of kind adc needs full_scale or align"},
        {R"({"kind": "adc", "full_scale": 18, "align": "ebu-r68"})",
         "/devices/0/align: given with full_scale"},
        {R"({"kind": "adc", "align": "ebu-r86"})",
         "/devices/0/align: \"ebu-r86\" is not an alignment; did you mean ebu-r68?"},
        {R"({"kind": "power_amp", "power": 100, "clip": 20})",
         "/devices/0/clip: a device of kind power_amp has no clip level"},
        {R"({"kind": "power_amp"})", "/devices/0: a device of kind power_amp needs power"},
        {R"({"kind": "loudspeaker", "sensitivity": 90})",
         "/devices/0: a device of kind loudspeaker needs max_spl"},
        {R"({"kind": "loudspeaker", "sensitivity": 90, "max_spl": 120, "gain": 3})",
         "/devices/0/gain: a device of kind loudspeaker has no gain"},
        {R"({"power": 100})", "/devices/0/power: a device of kind plain has no rated power"},
        {R"({"kind": "adc", "full_scale": 18, "ein": -120})",
         "/devices/0/ein: a device of kind adc has no EIN"},
        {R"({"kind": "speaker"})", "/devices/0/kind: \"speaker\" is not a kind of device"},
        {R"({"kind": "digital", "align": "ebu-r68"})",
         "/devices/0/align: a device of kind digital has no align"},
        {R"({"kind": "power_amp", "power": 100000, "load": 10000})",
         "/devices/0/power: 100000 W into 10000 ohm gives a clip level of 92.22 dBu, outside the "
         "limits, -125 to 60 dBm"},
    };
    for (const auto &k : cases) {
        const std::string why = refusal(std::string(R"({"devices": [)") + k.devices + "]}");
        EXPECT_EQ(why.substr(0, std::string(k.said).size()), k.said);
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
    EXPECT_EQ(refusal(R"({"input": {"signal": 0, "microphone": {"sensitivity": -40}}})"),
              "/input/signal: given with microphone, whose output is the input");
    EXPECT_EQ(refusal(R"({"input": {"microphone": {"spl": 94}}})"),
              "/input/microphone: a microphone needs sensitivity or mv_per_pa");
    EXPECT_EQ(refusal(R"({"input": {"microphone": {"mv_per_pa": 0}}})"),
              "/input/microphone/mv_per_pa: a sensitivity is more than 0 mV/Pa, not 0");
}

TEST(Domains, AChainOfPlainDevicesKeepsItsFigures) {
    // The kinds add nothing where none is given: the same doubles.
    chain c = read(R"({"input": {"signal": -56, "noise": -124}, "devices": [
        {"gain": 60, "clip": 24, "snr": 86}, {"gain": -30, "clip": 40, "snr": 125}]})");
    EXPECT_FALSE(has_domains(c));
    results r = compute(c);
    EXPECT_EQ(r.node[2].signal, -56.0 + 60.0 - 30.0);
    for (const node_result &d : r.node)
        EXPECT_EQ(d.domain, signal_domain::analog);
}

} // namespace
