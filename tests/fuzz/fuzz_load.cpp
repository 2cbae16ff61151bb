// libFuzzer target: arbitrary bytes as a saved screen, the one input the
// program reads from outside besides keys. What the reader accepts must
// hold only values within their limits; the capture that --print writes of
// it, computed without a screen, must be byte for byte what the worksheet
// paints when it opens the chain; and it must read back, to a capture that
// then prints the same bytes every time.
#include "app/main_loop.h"
#include "app/model.h"
#include "chain/compute.h"
#include "chain/number.h"
#include "chain/sheet.h"
#include "formats/capture.h"
#include "kit/capture.h"
#include "platform/pc.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The worksheet opened on the chain, as the PC screen shows it, captured.
std::string painted(const chain &f) {
    scr_reset();
    chain_reset();
    start_up(&f);
    char *buf = nullptr;
    std::size_t len = 0;
    std::FILE *out = open_memstream(&buf, &len);
    if (!out || !scrn_to_file(out)) std::abort();
    std::fclose(out);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

// The recalculated capture of f, as --print writes it.
std::string print(const chain &f) {
    results r = compute(f);
    return capture_of(f, &r);
}

chain load_or_die(const std::string &text) {
    chain f;
    std::string why;
    if (!capture_read(text, f, why)) {
        std::fprintf(stderr, "a printed capture is refused: %s\n", why.c_str());
        std::abort();
    }
    return f;
}

void check_limits(const chain &f) {
    bool ok = (!f.has_signal || within(lim_level, f.signal)) &&
              (!f.has_noise || within(lim_level, f.noise));
    for (const device &d : f.devices)
        ok = ok && within(lim_gain, d.gain) && within(lim_clip, d.clip) && within(lim_snr, d.snr);
    if (!ok) die("a value outside its limits was accepted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    chain f;
    std::string why;
    if (!capture_read(std::string_view(reinterpret_cast<const char *>(data), size), f, why))
        return 0;
    check_limits(f);
    // The cells keep two decimals, so the first print may round; from then
    // on a capture prints back as itself.
    const std::string first = print(f);
    if (painted(f) != first) die("the computed capture differs from the painted worksheet");
    const std::string second = print(load_or_die(first));
    if (print(load_or_die(second)) != second) die("a printed capture does not print back the same");
    return 0;
}
