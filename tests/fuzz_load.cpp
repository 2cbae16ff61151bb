// libFuzzer target: arbitrary bytes as a saved screen, the one input the
// program reads from outside besides keys. What the reader accepts must
// hold only values within their limits, and what --print makes of it must
// read back, to a capture that then prints the same bytes every time.
#include "app/delvaron.h"
#include "chain/capture.h"
#include "kit/kit.h"
#include "platform/pc.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The recalculated capture of f, as --print writes it.
std::string print(const chain &f) {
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
              (!f.has_noise || within(lim_level, f.noise)) && f.devices.size() == devices;
    for (const auto &d : f.devices)
        ok = ok && within(lim_gain, d.gain) && within(lim_clip, d.clip) && within(lim_snr, d.snr);
    if (!ok) {
        std::fprintf(stderr, "a value outside its limits was accepted\n");
        std::abort();
    }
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
    const std::string second = print(load_or_die(first));
    if (print(load_or_die(second)) != second) {
        std::fprintf(stderr, "a printed capture does not print back the same\n");
        std::abort();
    }
    return 0;
}
