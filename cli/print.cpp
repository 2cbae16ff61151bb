// --print: the chain recalculated, as the screen S saves or in a report's
// format.
#include "cli/commands.h"

#include "chain/sheet.h"
#include "cli/output.h"
#include "views/picture.h"

// The recalculated worksheet, as S would save it.
int print_capture(const chain &c) {
    results r = compute(c);
    return put_stdout(capture_of(c, &r));
}

int print_chain(const chain &c, out_format f, level_unit u, const std::optional<double> &peaks,
                const diagram_look &look) {
    if (f == fmt_text) return print_capture(c);
    const presentation p{f, u, peaks};
    results m = compute(c);
    return put_stdout(report(c, m, p, f == fmt_html ? diagram_svg(m, peaks, look) : ""));
}
