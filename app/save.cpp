// S: the worksheet saved to a file named on the command line, as JSON or as its capture.
#include "app/save.h"

#include "app/model.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "formats/json.h"
#include "kit/capture.h"
#include "kit/console.h"
#include "platform/pc.h"

#include <string>
#include <string_view>
#include <utility>

namespace {

// The worksheet as a chain file holds it. A device keeps its noise as an
// EIN or bits only while that gives the S/N its cell holds, so that the
// file reads back to the figures shown: the worksheet keeps the S/N it was
// given when the gain or the clip level it rests on is typed anew, and
// then that S/N is the device's noise, as the screen shows and calculates
// it.
chain saved_chain() {
    chain c = the_sheet.held;
    for (device &d : c.devices) {
        // An S/N typed anew is a plain one, as the worksheet takes it.
        if (effective_snr(d) != d.snr) plain_noise(d);
        if (d.given == noise_given::snr || effective_snr(d) != d.snr)
            d.given = noise_given::snr, d.given_value = 0.0;
    }
    return c;
}

// What of c a capture loses, as the question names it ("EIN, RANGE"):
// empty when it loses nothing.
std::string dropped(const chain &c) {
    bool ein = false, bits = false, range = false, tol = c.tol_signal > 0 || c.tol_noise > 0;
    for (const device &d : c.devices) {
        ein = ein || d.given == noise_given::ein;
        bits = bits || d.given == noise_given::bits;
        range = range || d.has_range;
        tol = tol || d.tol_gain > 0 || d.tol_clip > 0 || d.tol_snr > 0;
    }
    std::string s;
    for (auto [has, name] : {std::pair{ein, "EIN"}, std::pair{bits, "BITS"},
                             std::pair{range, "RANGE"}, std::pair{tol, "TOLERANCE"}})
        if (has) s += (s.empty() ? "" : ", ") + std::string(name);
    return s;
}

// Asked as the quit question is, but after the keys typed ahead of it are
// dropped, so that no key meant for something else loses anything.
bool drop_confirmed(const std::string &what) {
    clr_kybrd();
    clr_cmd_line();
    ring_bell();
    std::string q = "A CAPTURE DROPS THE " + what + ": SAVE ANYWAY <Y>es or <N>o? < >\b\b";
    rev_printf(q.c_str());
    int key = key_read_echo();
    return key == 'Y' || key == 'y';
}

} // namespace

void save_sheet() {
    save_file f;
    if (!ask_save_file(f)) return;
    chain c = saved_chain();
    if (std::string_view(f.name).ends_with(".json")) {
        // A chain opened with fewer devices saves as those, unless the
        // wires padding it were made devices since.
        while (c.devices.count() > the_sheet.listed && is_wire(c.devices.back()))
            c.devices.pop_back();
        save_bytes(f, chain_to_json(c).dump() + "\n");
        return;
    }
    if (std::string what = dropped(c); !what.empty() && !drop_confirmed(what)) return;
    save_capture(f);
}
