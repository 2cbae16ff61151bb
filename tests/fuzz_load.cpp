// libFuzzer target: arbitrary bytes as a saved screen, the one input the
// program reads from outside besides keys. What the reader accepts must
// hold only values within their limits, and what --print makes of it must
// read back, to a capture that then prints the same bytes every time.
#include "app/main_loop.h"
#include "app/model.h"
#include "chain/capture.h"
#include "chain/number.h"
#include "kit/capture.h"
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
    char msg[256];
    if (!load_text(text.data(), text.size(), f, msg, sizeof msg)) {
        std::fprintf(stderr, "a printed capture is refused: %s\n", msg);
        std::abort();
    }
    return f;
}

void check_limits(const chain &f) {
    bool ok = (!f.has_signal || within(lim_level, f.level)) &&
              (!f.has_noise || within(lim_level, f.noise));
    for (int n = 1; n <= devices; ++n)
        ok = ok && within(lim_gain, f.gain[n]) && within(lim_clip, f.clip[n]) &&
             within(lim_snr, f.snr[n]);
    if (!ok) {
        std::fprintf(stderr, "a value outside its limits was accepted\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    chain f;
    char msg[256];
    if (!load_text(reinterpret_cast<const char *>(data), size, f, msg, sizeof msg)) return 0;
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
