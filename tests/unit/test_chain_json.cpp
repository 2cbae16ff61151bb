// The JSON chain and the values of the command line: what they take, what
// they refuse and in which words.
#include "chain/fields.h"
#include "chain/sheet.h"
#include "cli/values.h"
#include "files/source.h"
#include "formats/json.h"
#include "sheets.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// n devices as a JSON array holds them, "{}, {}, ...", each a straight wire.
std::string many_devices(int n) {
    std::string s;
    // Each item after the first brings its own ", ", so 3 gives "{}, {}, {}" and 0 gives an empty
    // string, which between brackets is still a valid empty array.
    for (int i = 0; i < n; ++i)
        s += i ? ", {}" : "{}";
    return s;
}

// A label holding the house glyph (byte 127), as a paste of ⌂ stores it,
// goes out as JSON and reads back the same.
TEST(ChainJson, WhatTheLineEditorStoresReadsBack) {
    chain c = wire_chain(sheet_devices), back;
    // The literal is seven characters and its terminator, so all 8 bytes are the label. The blank
    // after \x7f also ends the hex escape: a "b" right behind it would be read as another hex
    // digit.
    std::memcpy(c.devices[2 - 1].label, "a\x7f b   ", 8);
    std::string why;
    ASSERT_TRUE(json_to_chain(chain_to_json(c).dump(), back, why)) << why;
    EXPECT_STREQ(back.devices[2 - 1].label, c.devices[2 - 1].label);
}

// Two reads go into the same chain. The first, of an empty object, is compared by its written
// JSON, which covers every field written at once; the second shows that null means the same as
// left out, for an input value and for a whole device.
TEST(ChainJson, LeftOutIsTheStraightWireAndAnInputNeverEntered) {
    chain c, wire = wire_chain(0);
    std::string why;
    ASSERT_TRUE(json_to_chain("{}", c, why)) << why;
    EXPECT_EQ(chain_to_json(c).dump(), chain_to_json(wire).dump());
    EXPECT_EQ(c.devices.count(), 0);
    EXPECT_FALSE(c.has_signal);
    ASSERT_TRUE(json_to_chain(R"({"input": {"signal": -20, "noise": null},
        "devices": [null, {"gain": 6}]})",
                              c, why))
        << why;
    // A field is a value's kind and a device number. The number is 0 for what belongs to the chain
    // itself, and devices count from 1 here, while c.devices is indexed from 0.
    EXPECT_TRUE(field_has(c, {v_signal, 0}));
    EXPECT_EQ(field_number(c, {v_signal, 0}), -20);
    EXPECT_FALSE(field_has(c, {v_noise, 0}));
    EXPECT_EQ(field_text(c, {v_label, 1}), "--wire-");
    // The null entry still takes a place in the chain, so the gain of 6 belongs to device 2. That
    // object names only its gain; its label, clip and S/N come from the straight wire.
    EXPECT_EQ(field_text(c, {v_label, 2}), "--wire-");
    EXPECT_EQ(field_number(c, {v_gain, 2}), 6);
    EXPECT_EQ(field_number(c, {v_clip, 2}), 40);
    EXPECT_EQ(field_number(c, {v_snr, 2}), 125);
    EXPECT_EQ(c.devices.count(), 2);
}

TEST(ChainJson, TheIdShowsAsTypedAndEverythingReadsBackAsItself) {
    chain c, back;
    std::string why;
    ASSERT_TRUE(json_to_chain(picture::demo_json, c, why)) << why;
    EXPECT_EQ(std::string(c.id), "Demo_of_a_typical_input-to-output_of_a_brdcst_console__");
    EXPECT_EQ(std::string(c.devices[1 - 1].label), "pre amp");
    ASSERT_TRUE(json_to_chain(chain_to_json(c).dump(), back, why)) << why;
    EXPECT_EQ(chain_to_json(back).dump(), chain_to_json(c).dump());
    // Equal JSON on both sides would not show a loss that happens in the same way on each writing,
    // so the ID as held is compared as well.
    EXPECT_EQ(std::string(back.id), c.id);
    // A label with blanks in front keeps them; one typed empty is blank.
    ASSERT_TRUE(
        json_to_chain(R"({"id": "_x y", "devices": [{"label": "  a"}, {"label": ""}]})", c, why));
    // "  a" is three characters, and four blanks behind it fill the label to its seven.
    EXPECT_EQ(std::string(c.devices[1 - 1].label), "  a    ");
    // An empty label is seven blanks, not the "--wire-" that a label left out gets.
    EXPECT_EQ(std::string(c.devices[2 - 1].label), "       ");
    ASSERT_TRUE(json_to_chain(chain_to_json(c).dump(), back, why)) << why;
    EXPECT_EQ(std::string(back.id), c.id);
    EXPECT_EQ(std::string(back.devices[1 - 1].label), c.devices[1 - 1].label);
    // What a report adds is calculated, and not read.
    ASSERT_TRUE(json_to_chain(R"({"results": [1], "analysis": {}, "units": "V"})", c, why));
}

TEST(ChainJson, AnIdNeverEnteredIsWrittenEmptyAndReadsBackSo) {
    const std::string unders(id_width, '_');
    // The field as each way of leaving it empty fills it out: the one a
    // never-named worksheet saves ends in a blank.
    for (const std::string &field :
         {unders, unders.substr(1) + " ", std::string(id_width, ' '), "__ _" + unders.substr(4)}) {
        SCOPED_TRACE(field);
        chain c = wire_chain(sheet_devices), back;
        // The copy takes id_width bytes whatever the string holds, so each filling above must be
        // exactly that long: "__ _" is four characters and substr(4) supplies the rest. No
        // terminator is copied; the byte after the field stays as wire_chain made it.
        std::memcpy(c.id, field.data(), id_width);
        json_value j = chain_to_json(c);
        // The closing quote and the comma are part of what is looked for, so an ID written out as
        // blanks or underscores would not match.
        EXPECT_NE(j.dump().find("\"id\": \"\",\n"), std::string::npos) << j.dump();
        std::string why;
        ASSERT_TRUE(json_to_chain(j.dump(), back, why)) << why;
        // All four fillings come back in one form, underscores throughout; which of them were
        // blanks is not kept.
        EXPECT_EQ(std::string(back.id), unders);
    }
    // An ID with anything in it keeps its underscores as blanks.
    chain c = wire_chain(sheet_devices);
    // The string is three characters longer than the field. Only the first id_width bytes are
    // copied, which leaves "a_b" with underscores up to the end.
    std::memcpy(c.id, ("a_b" + unders).data(), id_width);
    // The underscore between the letters is given as a blank, and those that only fill out the
    // field are dropped.
    EXPECT_EQ(field_text(c, {v_id, 0}), "a b");
    // A capture takes its ID as it stands, a blank in front too, which no
    // JSON chain takes: it is written with underscores, and reads back.
    std::memcpy(c.id, (" a b_" + unders).data(), id_width);
    // With a blank in front the inner blank becomes an underscore too: " a b_" gives "_a_b", not
    // "_a b". Written with its leading blank, the ID would be refused by json_to_chain.
    EXPECT_EQ(field_text(c, {v_id, 0}), "_a_b");
    chain back;
    std::string why;
    ASSERT_TRUE(json_to_chain(chain_to_json(c).dump(), back, why)) << why;
    EXPECT_EQ(field_text(back, {v_id, 0}), "_a_b");
}

// A message starts with a JSON pointer to the fault. Its array indexes count from 0, so
// /devices/2/gain is the gain of the third device, and within a key "/" is written ~1 and "~" is
// written ~0. Text that is not JSON at all has no pointer and starts with "not JSON" instead.
TEST(ChainJson, EveryFaultIsOneLineWithItsPointer) {
    const struct {
        std::string text;
        const char *why;
    } cases[] = {
        {R"({"devices": [{}, {}, {"gain": 140}]})",
         "/devices/2/gain: 140 is outside the limits, -100 to 100 dB"},
        {R"({"devices": [{"gain": -100.01}]})",
         "/devices/0/gain: -100.01 is outside the limits, -100 to 100 dB"},
        {R"({"devices": [{"snr": 0}]})",
         "/devices/0/snr: 0 is outside the limits, more than 0 and up to 175 dB"},
        {R"({"devices": [{"clip": 60.5}]})",
         "/devices/0/clip: 60.5 is outside the limits, -125 to 60 dBm"},
        {R"({"input": {"signal": 40.01}})",
         "/input/signal: 40.01 is outside the limits, -125 to 40 dBm"},
        {R"({"input": {"noise": "-90"}})", "/input/noise: a text where a number belongs"},
        {R"({"input": {"level": -90}})", "/input/level: not a field here"},
        // A slip of a field's name, answered with the nearest.
        {R"({"devices": [{"lable": "x"}]})",
         "/devices/0/lable: not a field here; did you mean label?"},
        {R"({"devices": [{"gian": 6}]})", "/devices/0/gian: not a field here; did you mean gain?"},
        {R"({"devices": [{"Gain": 6}]})", "/devices/0/Gain: not a field here; did you mean gain?"},
        {R"({"devices": [{"tolerence": {}}]})",
         "/devices/0/tolerence: not a field here; did you mean tolerance?"},
        {R"({"input": {"sigal": -20}})", "/input/sigal: not a field here; did you mean signal?"},
        {R"({"input": {"tolerance": {"nose": 1}}})",
         "/input/tolerance/nose: not a field here; did you mean noise?"},
        {R"({"devics": []})", "/devics: not a field of a delvaron chain; did you mean devices?"},
        // Nothing near: no guess.
        {R"({"devices": [{"xy": 6}]})", "/devices/0/xy: not a field here"},
        {R"({"devices": [{"gx": 1}]})", "/devices/0/gx: not a field here"},
        {R"({"devices": [{"label": "eight ch"}]})",
         "/devices/0/label: \"eight ch\" is longer than 7 characters"},
        {R"({"devices": [{"label": "caf\u00e9"}]})",
         "/devices/0/label: byte 0xC3 is not a character that can be typed"},
        {R"({"devices": [{"label": "a\tb"}]})",
         "/devices/0/label: byte 0x09 is not a character that can be typed"},
        {R"({"devices": [{"label": 7}]})", "/devices/0/label: a number where a text belongs"},
        {std::string(R"({"devices": [)") + many_devices(100) + "]}",
         "/devices/99: more than 99 devices"},
        {R"({"devices": {"gain": 1}})", "/devices: an object where an array belongs"},
        {R"({"devices": [3]})", "/devices/0: a number where an object belongs"},
        {R"({"id": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})",
         // Shown cut short, as any outside text in a message.
         "/id: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is longer than 55 characters"},
        {R"({"id": true})", "/id: true or false where a text belongs"},
        // Taken as no ID at all, as the worksheet's entry takes it.
        {R"({"id": " Studio"})", "/id: an ID cannot start with a blank, as the worksheet's "
                                 "entry takes a leading blank for none"},
        {R"({"id": " "})", "/id: an ID cannot start with a blank, as the worksheet's entry "
                           "takes a leading blank for none"},
        {R"({"a/b": 1})", "/a~1b: not a field of a delvaron chain"},
        {R"([1])", "/: an array where an object belongs"},
        {R"({"devices": [{"gain": 1e400}]})", "not JSON: number overflow parsing '1e400'"},
        // A key given twice, wherever, rather than the last taken.
        {R"({"id": "a", "id": "b"})", "/id: given twice"},
        {R"({"input": {"signal": -20, "noise": -90, "signal": 0}})", "/input/signal: given twice"},
        {R"({"devices": [{}, null, {"gain": 1, "label": "x", "gain": 2}]})",
         "/devices/2/gain: given twice"},
        {R"({"devices": [{}], "devices": [{}]})", "/devices: given twice"},
        {R"({"results": [{"dr": 1, "dr": 1}]})", "/results/0/dr: given twice"},
        {R"({"devices": [{"a/b~": 1, "a/b~": 2}]})", "/devices/0/a~1b~0: given twice"},
        {R"({"id": "x",})", nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        chain c = wire_chain(sheet_devices);
        // The chain is noted as JSON before the read, to show that a fault leaves it wholly alone.
        // In the first case the text lists three devices and the fault is in the third: had the
        // first two been stored on the way, the chain would no longer be its five wires.
        std::string before = chain_to_json(c).dump(), why;
        EXPECT_FALSE(json_to_chain(k.text, c, why));
        EXPECT_EQ(chain_to_json(c).dump(), before) << "changed on a fault";
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        // A null stands for a message whose words are not fixed here; it must only not be empty.
        if (k.why)
            EXPECT_EQ(why, k.why);
        else
            EXPECT_FALSE(why.empty());
    }
}

// A chain is the devices it lists, from none up to 99; only the worksheet
// pads a shorter one to its five with straight wires.
TEST(ChainJson, ALongChainIsTakenAsItStands) {
    chain c;
    std::string why;
    ASSERT_TRUE(json_to_chain(R"({"devices": [{"gain": 3}]})", c, why)) << why;
    ASSERT_EQ(c.devices.count(), 1);
    EXPECT_EQ(c.devices[0].gain, 3);
    const chain s = sheet_chain(c);
    ASSERT_EQ(s.devices.count(), sheet_devices);
    EXPECT_EQ(s.devices[0].gain, 3);
    // Device 1 is the one that was read, so the wires that fill up the sheet start at 2.
    for (int n = 2; n <= sheet_devices; ++n) {
        EXPECT_STREQ(s.devices[n - 1].label, wire_label);
        EXPECT_EQ(s.devices[n - 1].snr, wire_snr);
    }
    // Seven wires and one device written out make eight, three more than the worksheet holds. The
    // one that differs comes last, so a list cut short or put out of order would show in the gain
    // and label of device 8.
    std::string eight =
        "{\"devices\": [" + many_devices(7) + ", {\"gain\": -6, \"label\": \"last\"}]}";
    ASSERT_TRUE(json_to_chain(eight, c, why)) << why;
    ASSERT_EQ(c.devices.count(), 8);
    EXPECT_EQ(field_number(c, {v_gain, 8}), -6);
    EXPECT_EQ(field_text(c, {v_label, 8}), "last");
    // What it writes reads back as the same eight.
    chain back;
    ASSERT_TRUE(json_to_chain(chain_to_json(c).dump(), back, why)) << why;
    EXPECT_EQ(chain_to_json(back).dump(), chain_to_json(c).dump());
    EXPECT_EQ(back.devices.count(), 8);
    // The most devices a chain takes; the table of faults has the 100th refused. The chain still
    // holds eight from the read before, so a count of 99 also shows that a read replaces the
    // devices and does not add to them.
    ASSERT_TRUE(json_to_chain("{\"devices\": [" + many_devices(99) + "]}", c, why)) << why;
    EXPECT_EQ(c.devices.count(), 99);
}

// d1 to d99 are names; whether the chain has the device is asked when a
// value is set in it.
TEST(ChainJson, ADeviceNamedIsOneTheChainHas) {
    // device_name gives the number of characters the name takes, so that the rest can be read from
    // there: "d99.gain" gives 3, and 99 in n. A result of 0 means no device name, as for a number
    // past 99 or one with a leading zero.
    int n = 0;
    EXPECT_EQ(device_name("d99.gain", n), 3u);
    EXPECT_EQ(n, 99);
    EXPECT_EQ(device_name("d100.gain", n), 0u);
    EXPECT_EQ(device_name("d08", n), 0u);
    field f;
    // The name is resolved with no chain at hand, so d8 is taken here and the number is first held
    // against a chain in set_typed.
    ASSERT_TRUE(field_by_name("d8.gain", f));
    EXPECT_EQ(f.dev, 8);
    chain c = wire_chain(sheet_devices);
    std::string why;
    EXPECT_FALSE(set_typed(c, f, "3", why));
    EXPECT_EQ(why, "d8: the chain has 5 devices");
    // Device 6 is the first one past the end of a chain of five.
    EXPECT_FALSE(set_typed(c, {v_label, 6}, "x", why));
    EXPECT_EQ(why, "d6: the chain has 5 devices");
    // The same field and the same text are taken once the chain is long enough, and the value
    // lands at index 7.
    c = wire_chain(8);
    EXPECT_TRUE(set_typed(c, f, "3", why)) << why;
    EXPECT_EQ(c.devices[7].gain, 3);
    EXPECT_TRUE(has_device(c, 8, why));
    EXPECT_FALSE(has_device(c, 9, why));
}

// The first character that counts decides: "{" means JSON, and the text is then judged as JSON
// only, even when it is broken. Other text is read as a capture. The byte order mark and white
// space in front are passed over first.
TEST(ChainJson, TheContentTellsAJsonChainFromACapture) {
    chain c;
    std::string why;
    EXPECT_TRUE(chain_from_text("\xEF\xBB\xBF \r\n {\"id\": \"x\"}", c, why)) << why;
    EXPECT_FALSE(chain_from_text("{\"id\": \"x\"", c, why));
    // The text is ten characters long, so column 11 is just past its end, where the closing brace
    // is missed. Only the start of the message is compared, as the rest is the parser's own
    // wording.
    EXPECT_TRUE(why.starts_with("not JSON: parse error at line 1, column 11")) << why;
    EXPECT_FALSE(chain_from_text("DELVARON", c, why));
    // The line is only eight characters long, yet column 18 is reported as a blank: a short line
    // is judged as if blanks filled it out.
    EXPECT_EQ(why, "line 1, frame: column 18 is ' ', not '+' as in a delvaron worksheet");
}

// A setting is taken in two steps: parse_set splits the argument at "=" and finds the field, then
// set_typed reads the value and checks its limits. Every row must pass the first step; ok tells
// how the second ends. The whole value has to be a number, blanks around it aside, so "12dB" is
// refused where to_number alone would stop at 12, and so are the infinities and NANs that
// to_number knows.
TEST(CommandValues, SetNamesAndValuesAsIfTyped) {
    const struct {
        const char *arg;
        bool ok;
        const char *why;
    } cases[] = {
        {"d2.gain=-20", true, ""},
        {"d2.gain=12,5", true, ""}, // a comma is the decimal point, as typed
        {"d5.snr=175", true, ""},
        {"in.signal= -56 ", true, ""},
        {"d1.label=big amp", true, ""},
        {"id=Studio A", true, ""},
        {"d2.gain=140", false, "140 is outside the limits, -100 to 100 dB"},
        {"d2.gain=12dB", false, "\"12dB\" is not a number"},
        {"d2.gain=", false, "\"\" is not a number"},
        {"d5.snr=0", false, "0 is outside the limits, more than 0 and up to 175 dB"},
        {"d5.snr=+NAN", false, "\"+NAN\" is not a number"},
        {"d1.gain=-NAN", false, "\"-NAN\" is not a number"},
        {"in.noise=-INF", false, "\"-INF\" is not a number"},
        {"d1.label=12345678", false, "\"12345678\" is longer than 7 characters"},
        {"id=", true, ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.arg);
        set_item s;
        std::string why;
        ASSERT_TRUE(parse_set(k.arg, s, why)) << why;
        chain c = wire_chain(sheet_devices);
        EXPECT_EQ(set_typed(c, s.f, s.value, why), k.ok);
        if (!k.ok) {
            EXPECT_EQ(why, k.why);
        }
    }
    set_item s;
    std::string why;
    // These fail in parse_set, before any value is looked at: a device outside 1 to 99, a gain
    // with no device, no "=", a capital D, and no name at all.
    for (const char *bad : {"d100.gain=1", "d0.gain=1", "gain=1", "d1.gain", "D1.gain=1", "=1"})
        EXPECT_FALSE(parse_set(bad, s, why)) << bad;
    // The worksheet's entry takes a leading blank for no ID at all, so an ID
    // typed that way would be lost without a word.
    EXPECT_FALSE(parse_set("id= Studio", s, why));
    EXPECT_EQ(why, "\"id= Studio\": an ID cannot start with a blank, as the worksheet's entry "
                   "takes a leading blank for none");
    chain c = wire_chain(sheet_devices);
    ASSERT_TRUE(parse_set("d2.gain=12,5", s, why));
    ASSERT_TRUE(set_typed(c, s.f, s.value, why));
    // The table above shows only that "12,5" is taken; this shows that it is stored as 12.5 and
    // not cut off at the comma.
    EXPECT_EQ(field_number(c, {v_gain, 2}), 12.5);
}

// A check is a figure, an optional device, a direction and a threshold. dev is 0 when no device is
// named, and at_most is true for <= and false for >=. condition_text writes the same parts back in
// one fixed form, with a point for a decimal comma and without the blanks.
TEST(CommandValues, ChecksAndTheirText) {
    condition c;
    std::string why;
    ASSERT_TRUE(parse_check("headroom>=20", c, why));
    EXPECT_EQ(c.what, v_head);
    EXPECT_FALSE(c.at_most);
    EXPECT_EQ(c.dev, 0);
    ASSERT_TRUE(parse_check("d3.noise<=-60.5", c, why));
    EXPECT_EQ(c.what, v_nlev);
    EXPECT_TRUE(c.at_most);
    EXPECT_EQ(c.dev, 3);
    EXPECT_EQ(c.x, -60.5);
    EXPECT_EQ(condition_text(c), "d3.noise<=-60.5");
    ASSERT_TRUE(parse_check("d2.peak>=0,5", c, why)) << why;
    EXPECT_EQ(c.what, v_peak);
    EXPECT_EQ(c.x, 0.5);
    EXPECT_EQ(condition_text(c), "d2.peak>=0.5");
    for (const char *bad :
         {"headroom>20", "headroom=>20", "head>=20", "d100.dr>=1", "dr>=", "dr>=x", "dr>=+INF",
          "output<=1 2", "", "headroom > = 1", "head room>=1", "d1 .dr>=1"})
        EXPECT_FALSE(parse_check(bad, c, why)) << bad;
    // Blanks around the operator and the number, and at either end.
    const struct {
        const char *arg;
        const char *text; // as it is given back
    } spaced[] = {
        {"headroom >= 18", "headroom>=18"},
        {"  dr>=  60", "dr>=60"},
        {"d2.noise <=-60.5 ", "d2.noise<=-60.5"},
        {"d3.lost<= 0,5", "d3.lost<=0.5"},
    };
    // The condition is used again from row to row, and the last one taken was for d2. The first
    // row names no device, so its text comes out right only if the parse sets dev back to 0.
    for (const auto &k : spaced) {
        EXPECT_TRUE(parse_check(k.arg, c, why)) << k.arg << ": " << why;
        EXPECT_EQ(condition_text(c), k.text);
    }
    // A threshold past any figure is refused as a value is, with the
    // limits, and as typed rather than as the double it reads as.
    const struct {
        const char *arg;
        const char *why; // empty when it is taken
    } limits[] = {
        {"headroom>=100000", ""},
        {"noise<=-100000", ""},
        {"headroom>=1e5", ""},
        {"headroom>=1e999", "\"headroom>=1e999\": 1e999 is outside the limits, -100000 to 100000"},
        {"dr>=100000.01", "\"dr>=100000.01\": 100000.01 is outside the limits, -100000 to 100000"},
        {"d1.output<= -1e300 ",
         "\"d1.output<= -1e300 \": -1e300 is outside the limits, -100000 to 100000"},
    };
    for (const auto &k : limits) {
        SCOPED_TRACE(k.arg);
        // An empty why marks a threshold that is taken, so the first character of the text gives
        // the expected result. The limit itself is still inside: 100000 passes and 100000.01 does
        // not. In a refusal the argument is quoted with its blanks, the number without them.
        EXPECT_EQ(parse_check(k.arg, c, why), !*k.why);
        if (*k.why) {
            EXPECT_EQ(why, k.why);
        }
    }
}

// A name a slip away from one the option takes is answered with it, the
// device as given; nothing near, no guess.
TEST(CommandValues, ASlipOfANameIsAnsweredWithTheNearest) {
    // Each parser fills a different type. A lambda without captures converts to a plain function
    // pointer, so each row can make its own item, drop it, and leave one loop to look at the
    // message alone.
    const struct {
        bool (*parse)(std::string_view, std::string &);
        const char *arg;
        const char *ends; // the end of the message
    } cases[] = {
        {[](std::string_view a, std::string &w) {
             set_item s;
             return parse_set(a, s, w);
         },
         "d1.gian=3", "with N from 1 to 99; did you mean d1.gain?"},
        {[](std::string_view a, std::string &w) {
             set_item s;
             return parse_set(a, s, w);
         },
         "d12.lable=x", "; did you mean d12.label?"},
        {[](std::string_view a, std::string &w) {
             set_item s;
             return parse_set(a, s, w);
         },
         "in.sigal=-20", "; did you mean in.signal?"},
        {[](std::string_view a, std::string &w) {
             set_item s;
             return parse_set(a, s, w);
         },
         "d1.volume=3", "with N from 1 to 99"},
        {[](std::string_view a, std::string &w) {
             tolerance_item t;
             return parse_tolerance(a, t, w);
         },
         "al.gain=1", "all.clip or all.snr; did you mean all.gain?"},
        {[](std::string_view a, std::string &w) {
             tolerance_item t;
             return parse_tolerance(a, t, w);
         },
         "d2.sn=1", "; did you mean d2.snr?"},
        {[](std::string_view a, std::string &w) {
             sweep_spec s;
             return parse_sweep(a, s, w);
         },
         "d1.clp=0:1:1", "dN.distance or dN.max_spl; did you mean d1.clip?"},
        {[](std::string_view a, std::string &w) {
             condition c;
             return parse_check(a, c, w);
         },
         "headrom>=3", "with dN. in front for one device; did you mean headroom?"},
        {[](std::string_view a, std::string &w) {
             // For a check the nearest name comes without its device, "output" and not
             // "d2.output"; the set, tolerance and sweep rows get the full name, such as d2.snr.
             condition c;
             return parse_check(a, c, w);
         },
         "d2.outptu<=3", "; did you mean output?"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.arg);
        std::string why;
        EXPECT_FALSE(k.parse(k.arg, why));
        // Comparing the end is enough to prove that no guess was made: the row for d1.volume must
        // stop at "1 to 99", with no "did you mean" behind it.
        EXPECT_TRUE(why.ends_with(k.ends)) << why;
    }
}

// A sweep is FROM:TO:STEP, both ends included, and its rows count from 0. 50:70:5 gives 50, 55,
// 60, 65 and 70: five rows, the last of them row 4.
TEST(CommandValues, SweepsTheirRowsAndRefusals) {
    sweep_spec s;
    std::string why;
    ASSERT_TRUE(parse_sweep("d1.gain=50:70:5", s, why)) << why;
    EXPECT_EQ(s.rows, 5);
    EXPECT_EQ(sweep_value(s, 4), 70);
    // Steps that do not sum exactly still land on TO, and never pass it.
    ASSERT_TRUE(parse_sweep("d1.gain=0:1:0.1", s, why)) << why;
    // In binary, ten steps of 0.1 added up come to slightly less than 1. The count must still be
    // 11, with neither the last row lost nor another one added.
    EXPECT_EQ(s.rows, 11);
    EXPECT_LE(sweep_value(s, 10), 1.0);
    ASSERT_TRUE(parse_sweep("in.signal=-20:-60:-10", s, why)) << why;
    EXPECT_EQ(s.rows, 5);
    // 199.998 divided by 0.002 is 99999 steps, and the starting row makes 100000, the most a sweep
    // may have.
    ASSERT_TRUE(parse_sweep("d1.gain=-100:99.998:0.002", s, why)) << why;
    EXPECT_EQ(s.rows, max_sweep_rows);
    // Each value as the step makes it, with the decimals typed: never the
    // noise of binary fractions (3 times 0.3 is 0.8999999999999999).
    const struct {
        const char *arg;
        long rows;
        std::vector<std::string> first;
    } typed[] = {
        {"d1.gain=0:1:0.3", 4, {"0.0", "0.3", "0.6", "0.9"}},
        {"d1.gain=-40:-20:10", 3, {"-40", "-30", "-20"}},
        {"d1.gain=0:1:0,25", 5, {"0.00", "0.25", "0.50", "0.75", "1.00"}},
        {"d1.gain=0:1e1:25e-1", 5, {"0.0", "2.5", "5.0", "7.5", "10.0"}},
        {"d1.gain=0.5:2:1", 2, {"0.5", "1.5"}},
        {"d1.gain=-100:100:0.01", 20001, {"-100.00", "-99.99", "-99.98"}},
    };
    // The decimals shown are those of the finest of the three numbers: 25e-1 counts as 2.5 and
    // gives one, and 0.5:2:1 takes its one from FROM. That sweep ends at 1.5, as the next row
    // would pass 2. The lists may hold only the opening rows, so the row count is checked on its
    // own.
    for (const auto &t : typed) {
        SCOPED_TRACE(t.arg);
        ASSERT_TRUE(parse_sweep(t.arg, s, why)) << why;
        EXPECT_EQ(s.rows, t.rows);
        for (std::size_t i = 0; i < t.first.size(); ++i) {
            EXPECT_EQ(sweep_text(s, static_cast<long>(i)), t.first[i]);
            // The value swept is the one its text would --set.
            double v = 0;
            ASSERT_TRUE(read_number(t.first[i], v));
            EXPECT_EQ(sweep_value(s, static_cast<long>(i)), v);
        }
    }
    // Every row of a long sweep: its hundredths, never more.
    ASSERT_TRUE(parse_sweep("d1.gain=-100:100:0.01", s, why)) << why;
    // Row i is -100 plus i hundredths, so its text times 100 is i - 10000: row 0 gives -10000, row
    // 10000 gives 0 and row 20000 gives 10000. lround takes off the binary error of the product.
    // The size check counts the point and two digits. The ASSERT forms stop at the first bad row
    // instead of reporting up to 20001 of them.
    for (long i = 0; i < s.rows; ++i) {
        const std::string t = sweep_text(s, i);
        ASSERT_EQ(t.size() - t.find('.'), 3u) << t;
        ASSERT_EQ(std::lround(std::stod(t) * 100), i - 10000) << t;
        ASSERT_EQ(sweep_value(s, i), std::stod(t)) << t;
    }
    const struct {
        const char *arg, *why;
    } bad[] = {
        {"d1.gain=0:10:0", "\"d1.gain=0:10:0\": a step of 0 never ends"},
        {"d1.gain=-100:100:0.001", "\"d1.gain=-100:100:0.001\": 200001 rows, more than 100000"},
        {"d1.gain=0:1:1e-300", "\"d1.gain=0:1:1e-300\": far more than 100000 rows"},
        {"d1.gain=0:10:-1", "\"d1.gain=0:10:-1\": a step of -1 never reaches 10"},
        {"d1.gain=0:101:1", "d1.gain: 101 is outside the limits, -100 to 100 dB"},
        {"d1.snr=0:10:1", "d1.snr: 0 is outside the limits, more than 0 and up to 175 dB"},
        {"d1.label=0:1:1", nullptr},
        {"d1.gain=0:1", nullptr},
        {"d1.gain=0:1:1:1", nullptr},
        {"d1.gain=a:1:1", nullptr},
        {"d1.gain=0:1:+INF", nullptr},
    };
    // The row limit counts the starting row: 200 divided by 0.001 is 200000 steps, so 200001 rows.
    // Both ends must also lie within the limits of the field swept, which is why 101 fails as a
    // gain and 0 as an S/N. Rows with a null why must be refused, in whatever words.
    for (const auto &b : bad) {
        SCOPED_TRACE(b.arg);
        EXPECT_FALSE(parse_sweep(b.arg, s, why));
        if (b.why) {
            EXPECT_EQ(why, b.why);
        }
    }
}

TEST(CommandValues, KeepLists) {
    numbered<bool> keep;
    std::string why;
    ASSERT_TRUE(parse_keep("d1,d3", keep, why));
    // The list is indexed by device number, so entry 0 belongs to no device and stays false. It
    // reaches only as far as the highest device named, here four entries for d3.
    EXPECT_EQ(keep, (std::vector<bool>{false, true, false, true}));
    for (const char *bad : {"", "d100", "d1,", "1,2", "d1 d2", "d1,,d2"}) {
        numbered<bool> k;
        EXPECT_FALSE(parse_keep(bad, k, why)) << bad;
    }
}

// A range is parted by a colon, as the comma is the decimal point: "-10,5:60" runs from -10.5 to
// 60. Both ends may be the same, but the first may not be the greater. The name is the device
// alone, so "d1.gain" is not taken, and a refusal quotes the whole argument.
TEST(CommandValues, RangesAndTheirRefusals) {
    range_item r;
    std::string why;
    ASSERT_TRUE(parse_range("d12=-10,5:60", r, why)) << why;
    EXPECT_EQ(r.dev, 12);
    EXPECT_EQ(r.lo, -10.5);
    EXPECT_EQ(r.hi, 60.0);
    ASSERT_TRUE(parse_range("d1=3:3", r, why)) << why;
    const struct {
        const char *arg, *why;
    } bad[] = {
        {"d1=10:0", "\"d1=10:0\": a range from 10 to 0 dB runs backwards"},
        {"d1=0:101", "\"d1=0:101\": 101 is outside the limits, -100 to 100 dB"},
        {"d1=0", "\"d1=0\" is not dN=LO:HI, with N from 1 to 99 and two numbers"},
        {"d100=0:1", "\"d100=0:1\" is not dN=LO:HI, with N from 1 to 99 and two numbers"},
        {"d1=a:1", "\"d1=a:1\" is not dN=LO:HI, with N from 1 to 99 and two numbers"},
        {"d1.gain=0:1", "\"d1.gain=0:1\" is not dN=LO:HI, with N from 1 to 99 and two numbers"},
        {"=3:03", "\"=3:03\" is not dN=LO:HI, with N from 1 to 99 and two numbers"},
    };
    for (const auto &b : bad) {
        EXPECT_FALSE(parse_range(b.arg, r, why)) << b.arg;
        EXPECT_EQ(why, b.why);
    }
}

// A device's range goes out with the chain and reads back as itself; a
// device without one is written with no range.
TEST(ChainJson, ARangeReadsBackAsItself) {
    chain c = wire_chain(sheet_devices), back;
    std::string why;
    // set_range takes the device's number, counted from 1, so the range is found at index 1 below.
    ASSERT_TRUE(set_range(c, 2, -20.5, 0, why)) << why;
    const std::string text = chain_to_json(c).dump();
    // The first and the last "range" in the text being the same one means that it is written at
    // most once, so the four devices without a range add none. That it is there at all is shown by
    // has_range after the read.
    EXPECT_EQ(text.find("range"), text.rfind("range")) << text;
    ASSERT_TRUE(json_to_chain(text, back, why)) << why;
    EXPECT_TRUE(back.devices[1].has_range);
    EXPECT_EQ(back.devices[1].range_lo, -20.5);
    EXPECT_EQ(back.devices[1].range_hi, 0.0);
    EXPECT_FALSE(back.devices[0].has_range);
    EXPECT_EQ(chain_to_json(back).dump(), text);
    // A range must be exactly two numbers within the limits of -100 to 100: a text in place of a
    // number, a third number and -101 are each refused.
    for (const char *bad :
         {R"({"devices": [{"range": [1, "2"]}]})", R"({"devices": [{"range": [1, 2, 3]}]})",
          R"({"devices": [{"range": [-101, 2]}]})"})
        EXPECT_FALSE(json_to_chain(bad, back, why)) << bad;
}

} // namespace
