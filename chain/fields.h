// The named values of a chain, and the one place that reads and writes
// them in a chain: the JSON chain, --set and --sweep all come here, so
// that each value is checked the same way wherever it comes from.
#pragma once

#include "base/outside.h" // in_quotes, for the messages about a value
#include "chain/chain.h"
#include "chain/number.h"
#include "chain/value_table.h"

#include <string>
#include <string_view>
#include <vector>

// A value entered: the chain ID, an input level, or a device's.
struct field {
    value_kind kind;
    int dev; // the device's number for the device fields, 0 otherwise
};

// "dN" at the front of s, N from 1 to max_devices (no leading zero): how
// many characters it takes, with N in n; 0 for none. Whether the chain has
// device N is asked where the name is used, once the chain is read.
std::size_t device_name(std::string_view s, int &n);
// "id", "in.signal", "in.noise", "dN.label", "dN.gain", "dN.clip", "dN.snr",
// "dN.ein", "dN.bits" with N from 1 to max_devices.
bool field_by_name(std::string_view name, field &f);
std::string field_name(field f);
// Whether chain c has device n (0, no device, it always has); if not, why
// says so: "d8: the chain has 5 devices".
bool has_device(const chain &c, int n, std::string &why);
// What a number field is checked against (not asked of a text).
limit_row field_limit(field f);
bool is_text(field f);

// Each setter checks the value as the editor would take it and leaves c
// alone on a fault, which it gives in why ("140 is outside the limits,
// -100 to 100 dB"). An EIN or bits replaces the S/N given, or the other of
// them; a device's S/N derived from them is derived again whenever its gain
// or clip level is set, and refused outside the S/N's limits ("an EIN of
// -200 dBu at 10 dB of gain gives an S/N of 190.00, outside the limits,
// ...").
bool set_number(chain &c, field f, double v, std::string &why);
// Device dev's range of gain, LO to HI dB: each within the gain's limits,
// LO no more than HI (range_ok asks that alone).
bool set_range(chain &c, int dev, double lo, double hi, std::string &why);
bool range_ok(double lo, double hi, std::string &why);
// A text typed for the ID or a label; the ID as its entry shows it, blanks
// as underscores.
bool set_text(chain &c, field f, std::string_view s, std::string &why);
// Whether s can be an ID: the worksheet's entry takes a leading blank for
// no ID at all, so one typed that way would be lost without a word.
bool id_typeable(std::string_view s, std::string &why);
// An input level never entered (in.signal, in.noise only).
void set_unset(chain &c, field f);
// A value given as text, as on the command line: a text field takes it as
// it is, a number field as one number read whole.
bool set_typed(chain &c, field f, std::string_view s, std::string &why);

// The value held; has() is false for an input never entered, and for an
// EIN or bits when the device's noise is given another way (its number is
// then 0).
bool field_has(const chain &c, field f);
double field_number(const chain &c, field f);
// The S/N a device's noise gives, however it was given: the S/N itself;
// -(EIN + gain); or 6.02 bits + 1.76 less the clip level, its full scale.
// Every setter keeps device::snr at this, so compute reads snr alone.
double effective_snr(const device &d);
// An EIN's own noise, dBu: as given, or with a source resistance, the EIN
// less that resistance's thermal noise as powers (NaN where none is left).
double ein_own(const device &d);
// Its source resistance's noise worked out in the band it is quoted in.
void settle_quoting(device &d);
// The chain evaluated in band b: every noise quoted carried to it as white
// noise, each S/N derived again.
void evaluate_in(chain &c, const noise_band &b);
// The device's noise as a plain S/N re 0 dBm, its quoting dropped.
void plain_noise(device &d);
// The ID as typed: without the underscores that fill it out, the others as
// blanks (unless it starts with one); a label without its trailing blanks.
std::string field_text(const chain &c, field f);

// A number as short as it reads back exactly: 140, -56.5, 0.1.
std::string shortest(double v);
// A whole text read as one number, blanks around it aside, with the
// editors' grammar (a comma is a decimal point too).
bool read_number(std::string_view s, double &v);

// How far value f may stray either way, 0 dB for not at all: one of those
// --tolerance takes, the input's signal or noise or a device's gain, clip
// level or S/N.
double &tolerance_at(chain &c, field f);
double tolerance_at(const chain &c, field f);
// The values that take a tolerance where the input (dev 0) or a device
// (dev > 0) has them, in the table's order.
std::vector<value_kind> tolerance_kinds(bool of_device);

// Puts v into c unchecked, as a sweep's steps do once their ends are
// checked; a derived S/N follows.
void put_number(chain &c, field f, double v);

// Whether a device of kind k has value v: a loudspeaker no gain, a power
// amplifier no clip level of its own, a plain device no power.
bool kind_takes(device_kind k, value_kind v);
