// The named values apart from the worksheet's cells: the cell map answers
// for cells alone, each cell names the value it shows, and the options'
// names and messages are spelled from the values' table.
#include "chain/cells.h"
#include "chain/fields.h"
#include "chain/value_table.h"
#include "cli/values.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Values, EveryCellIsFoundByItsKindAndDevice) {
    for (const sheet_cell &c : sheet_cells) {
        const sheet_cell &found = cell_of(c.kind, c.dev);
        EXPECT_EQ(&found, &c) << "row " << c.row << ", column " << c.col;
    }
}

// A kind asked with a device it has no cell for is a fault, not the
// sign-off's cell.
TEST(ValuesDeathTest, ACellAskedOutsideTheMapIsAFault) {
    const struct {
        cell_kind kind;
        int dev;
    } wrong[] = {{c_gain, 0}, {c_gain, 6}, {c_head, -1}, {c_id, 1}, {c_in_snr, 3}};
    for (const auto &w : wrong) {
        EXPECT_DEATH((void)cell_of(w.kind, w.dev), "") << w.kind << " " << w.dev;
    }
}

// The values the worksheet has a cell for, and those it has none for: a
// device's noise as an EIN or bits and the figures past its four.
TEST(Values, EachCellShowsTheValueItsWorksheetRowHolds) {
    const struct {
        cell_kind cell;
        std::optional<value_kind> value;
    } cases[] = {{c_sign_off, std::nullopt},
                 {c_id, v_id},
                 {c_signal, v_signal},
                 {c_noise, v_noise},
                 {c_signal_uv, {}},
                 {c_noise_uv, {}},
                 {c_in_snr, {}},
                 {c_label, v_label},
                 {c_gain, v_gain},
                 {c_clip, v_clip},
                 {c_snr, v_snr},
                 {c_head, v_head},
                 {c_out, v_out},
                 {c_nlev, v_nlev},
                 {c_dyn, v_dyn}};
    for (const auto &c : cases) {
        EXPECT_EQ(value_in(c.cell), c.value) << c.cell;
    }
    for (value_kind k : {v_ein, v_bits, v_lost, v_peak, v_peak_level})
        for (const sheet_cell &c : sheet_cells) {
            EXPECT_NE(value_in(c.kind), std::optional<value_kind>(k)) << value_of(k)->name;
        }
}

TEST(Values, TheOptionsNamesAreSpelledFromTheTable) {
    auto list = [](auto names) { return std::vector<std::string>(names.begin(), names.end()); };
    using v = std::vector<std::string>;
    EXPECT_EQ(list(set_names), (v{"id", "in.signal", "in.noise", "in.sensitivity", "in.spl",
                                  "in.self_noise", "in.max_spl", "dN.label", "dN.gain", "dN.clip",
                                  "dN.snr", "dN.ein", "dN.bits", "dN.full_scale", "dN.power",
                                  "dN.load", "dN.sensitivity", "dN.distance", "dN.max_spl"}));
    EXPECT_EQ(list(sweep_names),
              (v{"in.signal", "in.noise", "in.sensitivity", "in.spl", "in.self_noise", "in.max_spl",
                 "dN.gain", "dN.clip", "dN.snr", "dN.ein", "dN.full_scale", "dN.power", "dN.load",
                 "dN.sensitivity", "dN.distance", "dN.max_spl"}));
    EXPECT_EQ(list(tolerance_names), (v{"in.signal", "in.noise", "dN.gain", "dN.clip", "dN.snr",
                                        "all.gain", "all.clip", "all.snr"}));
    std::vector<std::string> f;
    for (value_kind k : figures)
        f.emplace_back(value_of(k)->name);
    EXPECT_EQ(f, (v{"headroom", "peak", "dr", "noise", "output", "lost", "peak_level"}));
}

// Every name a list gives is read back as the value it names, and named
// again the same way.
TEST(Values, EveryNameReadsBackAsItsValue) {
    for (auto names : {std::span<const std::string_view>(set_names),
                       std::span<const std::string_view>(sweep_names)})
        for (std::string_view n : names) {
            std::string name(n);
            if (name.starts_with("dN.")) name = "d7." + name.substr(3);
            field f;
            ASSERT_TRUE(field_by_name(name, f)) << name;
            EXPECT_EQ(field_name(f), name);
            EXPECT_TRUE(entered(f.kind)) << name;
        }
}

// A name not known is answered with the names there are, listed from the
// table as they always read.
TEST(Values, AWrongNameListsTheNamesThereAre) {
    std::string why;
    const struct {
        bool (*wrong)(std::string &);
        const char *want;
    } cases[] = {
        {[](std::string &w) {
             set_item x;
             return parse_set("x.y=1", x, w);
         },
         "\"x.y\" is not a name: id, in.signal, in.noise, in.sensitivity, in.spl, in.self_noise, "
         "in.max_spl or dN.label, dN.gain, dN.clip, dN.snr, dN.ein, dN.bits, dN.full_scale, "
         "dN.power, dN.load, dN.sensitivity, dN.distance, dN.max_spl with N from 1 to 99"},
        {[](std::string &w) {
             sweep_spec x;
             return parse_sweep("d1.bits=1:2:1", x, w);
         },
         "\"d1.bits=1:2:1\" is not NAME=FROM:TO:STEP with a number's NAME: in.signal, in.noise, "
         "in.sensitivity, in.spl, in.self_noise, in.max_spl, dN.gain, dN.clip, dN.snr, dN.ein, "
         "dN.full_scale, dN.power, dN.load, dN.sensitivity, dN.distance or dN.max_spl"},
        {[](std::string &w) {
             condition x;
             return parse_check("loud>=1", x, w);
         },
         "\"loud>=1\" is not a condition: headroom, peak, dr, noise, output, lost or peak_level, "
         "then >= or <= and a number, with dN. in front for one device"},
        {[](std::string &w) {
             tolerance_item x;
             return parse_tolerance("d1.label=1", x, w);
         },
         "\"d1.label=1\" is not NAME=X with NAME in.signal, in.noise, dN.gain, dN.clip, dN.snr "
         "(with N from 1 to 99), all.gain, all.clip or all.snr"},
    };
    for (const auto &k : cases) {
        why.clear();
        EXPECT_FALSE(k.wrong(why));
        EXPECT_EQ(why, k.want);
    }
}

} // namespace
