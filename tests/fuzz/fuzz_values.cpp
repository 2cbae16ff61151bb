// libFuzzer target: arbitrary text as the values of --set, --check, --sweep,
// --keep and --range, the first byte choosing which. Each either reads, and then
// holds only what it may, or is refused with one line.
#include "chain/fields.h"
#include "chain/sheet.h"
#include "cli/values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void die(const char *what, const std::string &arg) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, arg.c_str());
    std::abort();
}

// A refusal must leave a reason that is not empty and holds no newline; each parser below is held
// to this.
void one_line(const std::string &why, const std::string &arg) {
    if (why.empty() || why.find('\n') != std::string::npos) die("refused without one line", arg);
}

} // namespace

// The first byte modulo 4 picks the parser, and its next bit picks a variant in cases 0 and 3:
// byte 7 gives case 3 with the bit set, so a range, while byte 3 gives a keep list.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size == 0) return 0;
    const std::string arg(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string why;
    switch (data[0] % 4) {
    case 0: {
        set_item s;
        // The comma runs the check on the reason, then returns 0: a proper refusal is a pass.
        if (!parse_set(arg, s, why)) return one_line(why, arg), 0;
        // The worksheet's five, which refuses a device past them, or the
        // longest chain a file holds.
        chain c = wire_chain(data[0] / 4 % 2 ? max_devices : sheet_devices);
        // Text that parses can still be refused here, once there is a chain to set it in.
        if (!set_typed(c, s.f, s.value, why)) return one_line(why, arg), 0;
        if (!is_text(s.f) && !within(field_limit(s.f), field_number(c, s.f)))
            die("a value outside its limits was set", arg);
        if (is_text(s.f))
            for (unsigned char b : field_text(c, s.f))
                if (b < 32 || b > 127) die("a byte that cannot be typed was set", arg);
        break;
    }
    case 1: {
        condition c;
        if (!parse_check(arg, c, why)) return one_line(why, arg), 0;
        if (!std::isfinite(c.x) || c.dev < 0 || c.dev > max_devices)
            die("a condition on nothing", arg);
        break;
    }
    case 2: {
        sweep_spec s;
        if (!parse_sweep(arg, s, why)) return one_line(why, arg), 0;
        if (s.rows < 1 || s.rows > max_sweep_rows) die("rows out of bounds", arg);
        limit_row lim = field_limit(s.f);
        // First, middle and last row stand for the whole sweep; with one row all three are row 0.
        // The bounds check above keeps the last index from going negative.
        for (long i : {0L, s.rows / 2, s.rows - 1})
            if (!within(lim, sweep_value(s, i))) die("a swept value outside its limits", arg);
        break;
    }
    case 3: {
        if (data[0] / 4 % 2) {
            range_item r;
            if (!parse_range(arg, r, why)) return one_line(why, arg), 0;
            if (r.dev < 1 || r.dev > max_devices) die("a range for no device", arg);
            // Written as a negated comparison so that a NaN at either end fails too.
            if (!(r.lo <= r.hi) || !within(lim_gain, r.lo) || !within(lim_gain, r.hi))
                die("a range outside the gain's limits", arg);
            break;
        }
        numbered<bool> keep;
        if (!parse_keep(arg, keep, why)) return one_line(why, arg), 0;
        // Testing for empty first keeps the index valid.
        if (keep.empty() || keep[0]) die("the input kept, or nothing", arg);
        // Slot 0 is the input, hence one more than the devices.
        if (keep.count() > max_devices + 1) die("a device past the last kept", arg);
        break;
    }
    }
    return 0;
}
