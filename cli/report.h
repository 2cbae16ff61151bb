// The chain and its calculation written out for scripts and for the
// record: JSON, CSV, Markdown and a printable HTML page, levels in the unit
// asked for.
#pragma once

#include "chain/chain.h"
#include "chain/compute.h"
#include "formats/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum out_format { fmt_text, fmt_json, fmt_csv, fmt_md, fmt_html };
enum unit_kind { u_dbm, u_dbu, u_dbv, u_v, u_dbfs, u_spl };
// The unit levels are written in: dBFS counts from a converter's full
// scale, which it carries, so that every writer of a level has it.
struct level_unit {
    unit_kind kind = u_dbm;
    double full_scale = 0.0; // dBu at 0 dBFS (the same number in dBm here)
    constexpr level_unit(unit_kind k = u_dbm, double fs = 0.0) : kind(k), full_scale(fs) {}
    constexpr bool operator==(unit_kind k) const { return kind == k; }
};
// The converters' alignments by name: 0 dBFS at +18 dBu (EBU R68) and at
// +24 dBu (SMPTE RP155).
struct alignment {
    const char *name;
    double full_scale; // dBu
};
inline constexpr alignment alignments[] = {{"ebu-r68", 18.0}, {"smpte-rp155", 24.0}};

// How an output is to look, whatever the command: its format, the unit of
// its levels, and with --peaks the dB the signal's peaks stand above it.
struct presentation {
    out_format format = fmt_text;
    level_unit units = u_dbm;
    std::optional<double> peaks;
    // Whether the chain's nodes are in more than the analog domain, each
    // then shown in its own unit.
    bool domains = false;
};

// The unit node d is shown in: the analog unit u; dBFS as the digital
// domain counts it; dB SPL.
level_unit node_unit(const node_result &d, level_unit u);

const char *unit_name(level_unit u);
// A level in dBm in unit u.
double in_unit(double dbm, level_unit u);
// A level v given in unit u, in dBm; false for volts not above 0.
bool from_unit(double v, level_unit u, double &dbm);
// A level as every format writes it: two decimals in dB, six significant
// digits in volts.
std::string level_text(double dbm, level_unit u);
// The same written at out, which has room for fixed_room bytes; its end.
char *put_level(char *out, double dbm, level_unit u);
// The same figures as numbers, for JSON: what the texts show.
double shown_db(double db);
double shown_level(double dbm, level_unit u);

// The table and the analysis of model m of chain c as p asks (not the
// text format). html_svg is the level diagram to put in the page, or
// empty. With peaks, the dB the signal's peaks stand above its level, each
// device's peak headroom (its headroom less peaks) is shown beside its
// headroom, and a device whose peaks show past its clip level is clipped.
std::string report(const chain &c, const results &m, const presentation &p,
                   const std::string &html_svg = "");
// A page of another report in the page's own look: its head and title,
// the unit its levels are in and when it was made; then its end.
std::string html_page_start(const std::string &title, level_unit u, bool domains = false);
std::string html_page_end();
// The analysis alone: text lines, or in p's format.
std::string analysis_report(const results &m, const presentation &p);
// The same with the presentation given in its parts.
inline std::string report(const chain &c, const results &m, out_format f, level_unit u,
                          const std::string &html_svg = "",
                          const std::optional<double> &peaks = {}) {
    return report(c, m, presentation{f, u, peaks}, html_svg);
}
inline std::string analysis_report(const results &m, out_format f, level_unit u,
                                   const std::optional<double> &peaks = {}) {
    return analysis_report(m, presentation{f, u, peaks});
}

// When a report was made: SOURCE_DATE_EPOCH, for a build that must come
// out the same, else now.
std::string report_date();
// How a page or a table says what the unit is: "0 dBm = 0.775 V".
std::string unit_said(level_unit u);
// An HTML page up to its <body>: its title, and the reports' style with
// more_css after it.
std::string page_open(const std::string &title, const std::string &more_css = "");
// The band a chain's noise is in, as a report says it where it does
// (band_stated): "Noise in 20 Hz to 20 kHz, A-weighted: ...", and as JSON.
std::string band_line(const noise_band &b);
json_value band_json(const noise_band &b);

// Text made safe for each format.
std::string md_escaped(const std::string &s);
std::string csv_field(const std::string &s);
// A text cell of CSV that a spreadsheet would take for a formula, as it
// starts with = + - @, a tab or a CR, with a ' in front, so that it stays
// text (OWASP's rule for CSV). Not for a number: -20.00 is one. Markdown
// is never opened as a spreadsheet, so it shows the text as it is.
bool formula_like(std::string_view s);
std::string inert(const std::string &s);
// The same put at the end of out; a csv field of a text made inert first.
void put_md_escaped(std::string &out, std::string_view s);
void put_csv_field(std::string &out, std::string_view s, bool text);
