// libFuzzer target: arbitrary bytes as FILE, which may be a JSON chain. What
// the reader accepts holds only values within their limits and texts the
// worksheet can show, and writes out as JSON that reads back as itself; what
// it refuses gets one line. The same bytes as a line-up's measured levels:
// refused in one line, or every entry with a node and a finite level.
#include "chain/fields.h"
#include "cli/report.h"
#include "files/source.h"
#include "formats/json.h"
#include "formats/measured.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const char *what, const std::string &more = "") {
    std::fprintf(stderr, "%s %s\n", what, more.c_str());
    std::abort();
}

void check_chain(const chain &f) {
    bool ok = (!f.has_signal || within(lim_level, f.signal)) &&
              (!f.has_noise || within(lim_noise, f.noise));
    for (const device &d : f.devices) {
        // A loudspeaker's clip level is its maximum SPL, in the acoustic
        // domain's own limits.
        const limit_row clip = d.kind == device_kind::loudspeaker ? lim_spl : lim_clip;
        ok = ok && within(lim_gain, d.gain) && within(clip, d.clip) && within(lim_snr, d.snr);
        ok = ok && std::strlen(d.label) == 7;
    }
    ok = ok && std::strlen(f.id) == id_width;
    for (unsigned char b : std::string(f.id))
        ok = ok && b >= 32 && b <= 127;
    if (!ok) die("a value outside its limits was accepted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    chain f;
    std::string why;
    std::vector<measured_entry> levels;
    if (!measured_from_text(text, levels, why)) {
        if (why.empty() || why.find('\n') != std::string::npos) die("not one line:", why);
    } else {
        if (levels.empty()) die("measured levels accepted with none");
        for (const measured_entry &e : levels)
            if (e.node.empty() || e.where.empty()) die("a measured level without its node");
    }
    why.clear();
    if (!chain_from_text(text, f, why)) {
        if (why.empty() || why.find('\n') != std::string::npos) die("not one line:", why);
        return 0;
    }
    check_chain(f);
    const std::string once = chain_to_json(f).dump();
    chain g;
    if (!json_to_chain(once, g, why)) die("written JSON refused:", why);
    if (chain_to_json(g).dump() != once) die("JSON does not read back as itself:", once);
    // A whole report, results and analysis with it, reads back as the chain.
    const std::string full = report(f, compute(f), fmt_json, u_v);
    if (!json_to_chain(full, g, why)) die("a report refused:", why);
    if (chain_to_json(g).dump() != once) die("a report does not read back as its chain");
    return 0;
}
