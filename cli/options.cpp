// The command line's options, on CLI11: every option is defined once, here,
// and the help, the usage and the request are made from those definitions.
#include "cli/cli.h"

#include "chain/fields.h"
#include "chain/outside.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/output.h"
#include "cli/values.h"
#include "version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

const char about[] = "A worksheet for setting up levels in an audio chain: type in the input\n"
                     "levels and up to five amplifiers, attenuators or pads, and see the\n"
                     "headroom, output level, noise level and dynamic range at every device.\n"
                     "Press ? inside for help, S to save the screen to a file, Q to quit.\n"
                     "FILE, a screen saved with S or a JSON chain, opens with its chain\n"
                     "recalculated; the options below work on it without a terminal.\n"
                     "Needs a terminal of 80x23 or more.";

const char statuses[] = "Exit status: 0 on success, 1 when a --check fails, 2 for anything\n"
                        "that will not do: an option or a value, a file or an input, a\n"
                        "write, or no terminal.";

// A descriptor left closed by the caller would be handed to the next file
// opened, and standard output would then write into it. /dev/null read-only
// in its place keeps the number taken and makes every write to it fail.
void hold_std_fds() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int n = open("/dev/null", O_RDONLY);
            if (n != fd && n >= 0) close(n);
        }
}

out_format format_of(const std::string &s) {
    const char *const names[] = {"text", "json", "csv", "md", "html"};
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i)
        if (s == names[i]) return static_cast<out_format>(i);
    return fmt_text;
}

level_unit unit_of(const std::string &s) {
    const char *const names[] = {"dBm", "dBu", "dBV", "V", "dBFS"};
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i)
        if (s == names[i]) return static_cast<unit_kind>(i);
    return u_dbm;
}

// The usage first, then what the program is, then the options, each with
// its value's name and nothing else: what an option needs or excludes is
// said in its description.
class help_form : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App *app, std::string name,
                          CLI::AppFormatMode mode) const override {
        return make_usage(app, name) + "\n" + make_description(app) + make_positionals(app) +
               make_groups(app, mode) + "\n" + make_footer(app);
    }
    std::string make_option_opts(const CLI::Option *opt) const override {
        if (!opt->get_option_text().empty()) return " " + opt->get_option_text();
        if (opt->get_type_size() == 0) return "";
        return " " + opt->get_type_name();
    }
};

// CLI11 puts an argument it will not take into its message as given. Each
// argument, and the value after the = of --name=value, is shown there as
// any outside text is, the longest first so that a piece of one is not met
// inside another; whatever else came from outside is escaped all the same.
std::string cli_message(std::string m, int argc, char **argv) {
    std::vector<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        given.push_back(a);
        if (std::size_t eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos)
            given.push_back(a.substr(eq + 1));
    }
    std::sort(given.begin(), given.end(),
              [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (std::string_view a : given) {
        const std::string e = excerpt(a);
        if (a.empty() || e == a) continue;
        for (std::size_t p = m.find(a); p != std::string::npos; p = m.find(a, p + e.size()))
            m.replace(p, a.size(), e);
    }
    return excerpt(m, std::string::npos);
}

struct options {
    std::string file;
    bool print = false, limits = false, solve = false;
    std::string format, units = "dBm";
    std::vector<std::string> sets, checks, joins, ranges;
    std::string sweep, keep, write, diagram;
    std::string full_scale, align;
    // Read with the editors' grammar, as every number on the line is.
    std::string headroom = "20", output, peaks;
    std::vector<std::string> tolerances;
    bool worst_case = false;
    std::string trials, seed, distribution = "uniform", threads;
    CLI::Option *output_opt = nullptr;
};

} // namespace

// The options as the completions see them, in the order of the help: what
// each takes from its check (a set of names), its value's name (NAME=...
// for a field, OUT or FILE... for a file) or its count.
std::vector<completion_option> completions(CLI::App &app) {
    std::vector<completion_option> v;
    for (CLI::Option *opt : app.get_options()) {
        if (opt->get_lnames().empty() || opt->get_group().empty()) continue;
        completion_option c;
        c.name = "--" + opt->get_lnames().front();
        const std::string &d = opt->get_description();
        c.help = d.substr(0, d.find('\n'));
        const std::string &text = opt->get_option_text();
        if (opt->get_expected_max() == 0)
            c.takes = completion_option::flag;
        else if (text.rfind("NAME=", 0) == 0)
            c.takes = completion_option::fields;
        else if (text == "OUT" || text.rfind("FILE", 0) == 0)
            c.takes = completion_option::files;
        else
            c.takes = completion_option::any_value;
        c.repeats = opt->get_expected_max() > 1;
        try {
            std::string set = opt->get_validator()->get_description();
            if (set.size() > 2 && set.front() == '{' && set.back() == '}') {
                c.takes = completion_option::choice;
                set = set.substr(1, set.size() - 2) + ",";
                for (std::size_t at = 0, comma; (comma = set.find(',', at)) != std::string::npos;
                     at = comma + 1)
                    c.values.push_back(set.substr(at, comma - at));
            }
        } catch (const CLI::OptionNotFound &) {
        }
        v.push_back(c);
    }
    return v;
}

int read_request(int argc, char **argv, request &r) {
    hold_std_fds();
    CLI::App app{about, "delvaron"};
    auto form = std::make_shared<help_form>();
    form->label("Usage", "usage");
    form->column_width(25);
    app.formatter(form);
    app.footer(statuses);
    // A flag takes no value: --print=false is refused, not taken as no --print.
    app.option_defaults()->disable_flag_override();
    app.set_help_flag("--help", "print this help and exit")->disable_flag_override();
    app.set_version_flag("--version", VERSION_NOTICE, "print the version and exit")
        ->disable_flag_override();

    options o;
    CLI::Option *file = app.add_option("FILE", o.file,
                                       "a screen saved with S, a JSON chain, or - for standard\n"
                                       "input; opened in the worksheet unless an option below\n"
                                       "asks for something else")
                            ->type_name("");
    CLI::Option *print = app.add_flag("--print", o.print,
                                      "write FILE recalculated to standard output: the screen\n"
                                      "as S would save it, or in the --format given; no\n"
                                      "terminal needed");
    CLI::Option *limits = app.add_flag("--limits", o.limits,
                                       "the analysis alone: the device with the least\n"
                                       "headroom, the clipped ones, each source's share of\n"
                                       "the output noise, clip and noise at the input, the\n"
                                       "devices' equivalent input noise, the S/N lost,\n"
                                       "and which device to improve first");
    CLI::Option *check = app.add_option("--check", o.checks,
                                        "exit 1, with a line for each failing device, unless\n"
                                        "every device meets CONDITION: headroom>=X, peak>=X,\n"
                                        "dr>=X, noise<=X, output<=X or lost<=X (dB; levels in\n"
                                        "--units), dN. in front for one device; repeatable;\n"
                                        "with --monte-carlo, the yield's conditions; with\n"
                                        "--sweep --diagram, lines on its chart")
                             ->option_text("CONDITION")
                             ->expected(1)
                             ->allow_extra_args(false)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option *sweep = app.add_option("--sweep", o.sweep,
                                        "a row for each value of NAME from FROM to TO by STEP\n"
                                        "(at most 100000): every device's headroom, output,\n"
                                        "noise and dynamic range, then each one's S/N lost;\n"
                                        "csv, json or md")
                             ->option_text("NAME=FROM:TO:STEP");
    CLI::Option *solve_opt = app.add_flag("--solve", o.solve,
                                          "propose the gains that give the widest dynamic range\n"
                                          "at the output, every device keeping --headroom, the\n"
                                          "output held at --output, the --keep devices' gains\n"
                                          "kept");
    CLI::Option *headroom = app.add_option("--headroom", o.headroom,
                                           "with --solve: the headroom in dB every device keeps\n"
                                           "(0 or more; default 20)")
                                ->option_text("H");
    o.output_opt = app.add_option("--output", o.output,
                                  "with --solve: the output level of the last device in\n"
                                  "dBm, or in --units (default the chain's current\noutput)")
                       ->option_text("T");
    CLI::Option *keep =
        app.add_option("--keep", o.keep, "with --solve: the devices whose gains stay, as d1,d3")
            ->option_text("dN,...");
    CLI::Option *range = app.add_option("--range", o.ranges,
                                        "with --solve: the gains device N can be set to, LO to\n"
                                        "HI dB (else a loss stays a loss, a gain a gain, 0 dB\n"
                                        "stays); repeatable")
                             ->option_text("dN=LO:HI")
                             ->expected(1)
                             ->allow_extra_args(false)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option *peaks = app.add_option("--peaks", o.peaks,
                                        "the signal's peaks stand P dB above its level (0 to\n"
                                        "40): a peak headroom, the headroom less P, beside the\n"
                                        "headroom, a device whose peaks clip clipped, peak>=X\n"
                                        "checked, --solve's headroom kept by the peaks, and\n"
                                        "the peaks marked in --diagram")
                             ->option_text("P");
    CLI::Option *write = app.add_option("--write", o.write,
                                        "with --solve, save the proposed chain to OUT; with\n"
                                        "--set alone, the chain changed, and nothing on\n"
                                        "standard output: a capture, or JSON if OUT ends in\n"
                                        ".json")
                             ->option_text("OUT");
    CLI::Option *set = app.add_option("--set", o.sets,
                                      "change a value before anything else, as if typed:\n"
                                      "id, in.signal, in.noise, dN.label, dN.gain, dN.clip,\n"
                                      "dN.snr; dN.ein (dBu at the input) or dN.bits (a\n"
                                      "converter, full scale at the clip level) give the S/N\n"
                                      "instead; in.noise down to -150 dBm; repeatable")
                           ->option_text("NAME=VALUE")
                           ->expected(1)
                           ->allow_extra_args(false)
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option *join = app.add_option("--join", o.joins,
                                       "append the devices of FILE2 (a screen or a JSON\n"
                                       "chain, each as it reads alone) after FILE's, fed by\n"
                                       "their output; FILE2's own input levels are ignored,\n"
                                       "the IDs joined by \" + \"; repeatable")
                            ->option_text("FILE2")
                            ->expected(1)
                            ->allow_extra_args(false)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option *format = app.add_option("--format", o.format,
                                         "text (the default: the screen), json, csv, md or html;\n"
                                         "for --sweep csv (the default), json or md")
                              ->check(CLI::IsMember({"text", "json", "csv", "md", "html"}))
                              ->option_text("FORMAT");
    CLI::Option *units = app.add_option("--units", o.units,
                                        "the levels of every format but text, of --check\n"
                                        "and of --solve in dBm (the default), dBu, dBV, V or\n"
                                        "dBFS (with --full-scale or --align)")
                             ->check(CLI::IsMember({"dBm", "dBu", "dBV", "V", "dBFS"}))
                             ->option_text("UNIT");
    CLI::Option *full_scale = app.add_option("--full-scale", o.full_scale,
                                             "with --units dBFS: the level in dBu that is 0 dBFS\n"
                                             "(dBu has the worksheet's dBm numbers)")
                                  ->option_text("LEVEL");
    std::vector<std::string> aligned;
    for (const alignment &a : alignments)
        aligned.push_back(a.name);
    CLI::Option *align = app.add_option("--align", o.align,
                                        "with --units dBFS, the converters' full scale by\n"
                                        "name: ebu-r68 (+18 dBu) or smpte-rp155 (+24 dBu)")
                             ->check(CLI::IsMember(aligned))
                             ->option_text("NAME");
    full_scale->excludes(align);
    CLI::Option *diagram = app.add_option("--diagram", o.diagram,
                                          "write the level diagram of FILE to OUT, a picture by\n"
                                          "its extension (.svg, .png or .pdf), or - for a text\n"
                                          "chart on standard output; no terminal needed; with\n"
                                          "--sweep: each device's headroom, dynamic range\n"
                                          "and S/N lost against the swept value, --check's\n"
                                          "thresholds as lines; with --worst-case or\n"
                                          "--monte-carlo: the bands of the signal and the\n"
                                          "noise at every node")
                               ->option_text("OUT");
    CLI::Option *worst = app.add_flag("--worst-case", o.worst_case,
                                      "every device's headroom, output, noise, dynamic range\n"
                                      "and S/N lost (and peak headroom with --peaks) at their\n"
                                      "lowest and highest over the --tolerance box, exactly,\n"
                                      "with the corner giving each; text, json, csv or md");
    CLI::Option *mc = app.add_option("--monte-carlo", o.trials,
                                     "N random trials (1 to 10000000) over the tolerances:\n"
                                     "each figure's mean, sigma, p1, p5, p50, p95, p99, min\n"
                                     "and max, and with --check the yield, the share of\n"
                                     "trials meeting every condition; text, json, csv or md")
                          ->option_text("N");
    CLI::Option *tolerance = app.add_option("--tolerance", o.tolerances,
                                            "with --worst-case or --monte-carlo: NAME (as for\n"
                                            "--set: in.signal, in.noise, dN.gain, dN.clip,\n"
                                            "dN.snr; or all.gain, all.clip, all.snr) strays up\n"
                                            "to X dB either way; over a JSON chain's own\n"
                                            "\"tolerance\"; repeatable")
                                 ->option_text("NAME=X")
                                 ->expected(1)
                                 ->allow_extra_args(false)
                                 ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option *seed = app.add_option("--seed", o.seed,
                                       "with --monte-carlo: the trials' seed, a whole number\n"
                                       "(default 20260101); the same seed gives the same\n"
                                       "figures on any number of threads")
                            ->option_text("S");
    CLI::Option *distribution =
        app.add_option("--distribution", o.distribution,
                       "with --monte-carlo: uniform over +-X (the default), or\n"
                       "normal with X as 3 sigma, cut off at +-X")
            ->check(CLI::IsMember({"uniform", "normal"}))
            ->option_text("SHAPE");
    CLI::Option *threads = app.add_option("--threads", o.threads,
                                          "with --monte-carlo: run on T threads (default one\n"
                                          "for each core)")
                               ->option_text("T");
    app.add_flag("--no-diagram", r.no_diagram,
                 "show no level diagram beside the worksheet on a\n"
                 "terminal with room for it");
    (void)set;
    // Hidden: the packaging and the install write the shell completions
    // with it, from the options defined above.
    std::string completion_shell;
    CLI::Option *completion =
        app.add_option("--completion", completion_shell, "write the completion script for SHELL")
            ->check(CLI::IsMember({"bash", "zsh", "fish"}))
            ->group("");

    // One thing to do at a time; each of them reads FILE.
    // --monte-carlo takes --check's conditions for its yield; --sweep is
    // drawn by --diagram -, with --check's thresholds as lines.
    auto together = [&](CLI::Option *a, CLI::Option *b) {
        return (a == check && b == mc) || (a == sweep && b == diagram) ||
               (a == check && b == sweep) || (a == check && b == diagram) ||
               (a == worst && b == diagram) || (a == mc && b == diagram);
    };
    CLI::Option *modes[] = {print, limits, check, sweep, solve_opt, diagram, worst, mc};
    for (CLI::Option *a : modes) {
        a->needs(file);
        for (CLI::Option *b : modes)
            if (a != b && !together(a, b) && !together(b, a)) a->excludes(b);
    }
    for (CLI::Option *a : {seed, distribution, threads})
        a->needs(mc);
    for (CLI::Option *a : {headroom, o.output_opt, keep, range})
        a->needs(solve_opt);
    join->needs(file);
    for (CLI::Option *a : {print, limits, check, sweep, diagram})
        write->excludes(a);

    auto usage_error = [&](const std::string &what) {
        std::fprintf(stderr, "delvaron: %s\n%sTry 'delvaron --help' for more.\n", what.c_str(),
                     form->make_usage(&app, "delvaron").c_str());
        return 2;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        return put_stdout(app.help());
    } catch (const CLI::CallForVersion &) {
        return put_stdout(std::string(VERSION_NOTICE) + "\n");
    } catch (const CLI::ParseError &e) {
        return usage_error(cli_message(e.what(), argc, argv));
    }

    if (completion->count())
        return put_stdout(completion_script(completion_shell, completions(app)));

    // What each option's value says, before any file is read.
    if (write->count() && o.write.empty()) return usage_error("--write needs a file name");
    if (write->count() && !o.solve && o.sets.empty())
        return usage_error("--write needs --solve or --set");
    if (diagram->count() && o.diagram.empty()) return usage_error("--diagram needs a file name");
    for (const std::string &j : o.joins)
        if (j.empty()) return usage_error("--join needs a file name");
    const bool varies = o.worst_case || mc->count();
    bool batch = o.print || o.limits || o.solve || !o.checks.empty() || !o.sweep.empty() ||
                 !o.diagram.empty() || varies;
    if (!o.checks.empty() && diagram->count() && o.sweep.empty() && !mc->count())
        return usage_error("--check excludes --diagram, but with --sweep or --monte-carlo");
    if ((o.worst_case || mc->count()) && diagram->count() && format->count())
        return usage_error("--diagram draws a chart or a picture, in no --format");
    if (!o.sweep.empty() && !o.checks.empty() && !diagram->count())
        return usage_error("--check with --sweep needs --diagram, which draws the thresholds");
    if (!o.sweep.empty() && diagram->count() && format->count())
        return usage_error("--sweep with --diagram draws a chart or a picture, in no --format");
    if (tolerance->count() && !varies)
        return usage_error("--tolerance needs --worst-case or --monte-carlo");
    if (format->count() && !(o.print || o.limits || o.solve || !o.sweep.empty() || varies))
        return usage_error(
            "--format needs --print, --limits, --sweep, --solve, --worst-case or --monte-carlo");
    if (units->count() &&
        !(o.print || o.limits || o.solve || !o.sweep.empty() || !o.checks.empty() || varies))
        return usage_error("--units needs --print, --limits, --sweep, --check, --solve, "
                           "--worst-case or --monte-carlo");
    out_format f = format_of(o.format);
    r.format = f;
    r.format_given = format->count() > 0;
    r.units = unit_of(o.units);
    // dBFS counts from a full scale, given as a level or by its name.
    const bool scaled = full_scale->count() || align->count();
    if (r.units == u_dbfs && !scaled)
        return usage_error("--units dBFS needs --full-scale or --align");
    if (scaled && r.units != u_dbfs)
        return usage_error(std::string(full_scale->count() ? "--full-scale" : "--align") +
                           " needs --units dBFS");
    for (const alignment &a : alignments)
        if (align->count() && o.align == a.name) r.units.full_scale = a.full_scale;
    if (full_scale->count() && !read_number(o.full_scale, r.units.full_scale))
        return usage_error("--full-scale " + in_quotes(o.full_scale) + " is not a number");
    if (!o.sweep.empty() && format->count() && (f == fmt_text || f == fmt_html))
        return usage_error("--sweep writes csv, json or md, not " + o.format);
    if (o.solve && format->count() && f != fmt_text && f != fmt_json)
        return usage_error("--solve writes text or json, not " + o.format);
    if (varies && f == fmt_html)
        return usage_error(std::string(o.worst_case ? "--worst-case" : "--monte-carlo") +
                           " writes text, json, csv or md, not html");
    // A level's mean and sigma in volts are not its dB figures' in volts.
    if (mc->count() && r.units == u_v)
        return usage_error("--monte-carlo: the statistics of a level are in a dB unit, not V");
    if (o.limits && f == fmt_html)
        return usage_error("--limits writes text, json, csv or md; the html page is --print's");
    std::string why;
    for (const std::string &a : o.sets) {
        set_item it;
        if (!parse_set(a, it, why)) return usage_error("--set " + why);
        r.sets.push_back(it);
    }
    for (const std::string &a : o.checks) {
        condition c;
        if (!parse_check(a, c, why)) return usage_error("--check " + why);
        r.checks.push_back(c);
    }
    if (!o.sweep.empty()) {
        if (o.sweep.find('=') != std::string::npos) {
            field fl;
            if (!field_by_name(std::string_view(o.sweep).substr(0, o.sweep.find('=')), fl))
                return usage_error("--sweep " + in_quotes(o.sweep) + ": not a name");
        }
        if (!parse_sweep(o.sweep, r.sweep, why)) return refuse("--sweep " + why);
    }
    if (!read_number(o.headroom, r.goal.headroom))
        return usage_error("--headroom " + in_quotes(o.headroom) + " is not a number");
    // Less than none would plan a device past its clip level.
    if (!(r.goal.headroom >= 0))
        return usage_error("--headroom " + in_quotes(o.headroom) + ": a headroom is 0 dB or more");
    r.goal.has_output = o.output_opt->count() > 0;
    if (r.goal.has_output && !read_number(o.output, r.goal.output))
        return usage_error("--output " + in_quotes(o.output) + " is not a number");
    // Read in the unit of --units, as the proposal shows it.
    if (r.goal.has_output && !from_unit(r.goal.output, r.units, r.goal.output))
        return usage_error("--output " + in_quotes(o.output) + ": a level in V is more than 0");
    if (!o.keep.empty() && !parse_keep(o.keep, r.goal.keep, why))
        return usage_error("--keep " + why);
    for (const std::string &a : o.ranges) {
        range_item it;
        if (!parse_range(a, it, why)) return usage_error("--range " + why);
        r.ranges.push_back(it);
    }
    for (const std::string &a : o.tolerances) {
        tolerance_item it;
        if (!parse_tolerance(a, it, why)) return usage_error("--tolerance " + why);
        r.tolerances.push_back(it);
    }
    if (mc->count()) {
        double n;
        if (!read_number(o.trials, n) || n != std::floor(n) || !(n >= 1 && n <= 10000000))
            return usage_error("--monte-carlo " + in_quotes(o.trials) +
                               ": the trials are a whole number from 1 to 10000000");
        r.trials = static_cast<long>(n);
    }
    if (seed->count()) {
        const char *b = o.seed.data(), *e = b + o.seed.size();
        auto [end, ec] = std::from_chars(b, e, r.seed);
        if (o.seed.empty() || ec != std::errc() || end != e)
            return usage_error("--seed " + in_quotes(o.seed) +
                               " is not a whole number from 0 to 18446744073709551615");
    }
    r.normal = o.distribution == "normal";
    if (threads->count()) {
        double n;
        if (!read_number(o.threads, n) || n != std::floor(n) || !(n >= 1 && n <= 1024))
            return usage_error("--threads " + in_quotes(o.threads) +
                               ": a whole number from 1 to 1024");
        r.threads = static_cast<int>(n);
    }
    if (peaks->count()) {
        double p;
        if (!read_number(o.peaks, p))
            return usage_error("--peaks " + in_quotes(o.peaks) + " is not a number");
        if (!(p >= 0 && p <= 40))
            return usage_error("--peaks " + in_quotes(o.peaks) +
                               ": peaks stand 0 to 40 dB above the level");
        if (!(o.print || o.limits || o.solve || !o.checks.empty() || !o.diagram.empty() || varies))
            return usage_error("--peaks needs --print, --limits, --check, --solve, --diagram, "
                               "--worst-case or --monte-carlo");
        if (o.print && f == fmt_text)
            return usage_error("--peaks: the text print is the worksheet's screen, which shows "
                               "no peak headroom; use --format json, csv, md or html");
        r.peaks = p;
        r.goal.peaks = p;
    }
    if (!o.diagram.empty())
        if (int st = diagram_target(o.diagram.c_str())) return st;

    r.file = o.file;
    r.joins = o.joins;
    r.write = o.write;
    r.diagram = o.diagram;
    if (!o.write.empty() && !o.solve)
        r.what = task::write;
    else if (!batch)
        r.what = task::worksheet;
    else if (!o.diagram.empty() && o.sweep.empty() && !o.worst_case && !mc->count())
        r.what = task::diagram;
    else if (o.worst_case)
        r.what = task::worst_case;
    else if (mc->count())
        r.what = task::monte_carlo;
    else if (!o.checks.empty() && o.sweep.empty())
        r.what = task::check;
    else if (!o.sweep.empty())
        r.what = task::sweep;
    else if (o.solve)
        r.what = task::solve;
    else if (o.limits)
        r.what = task::limits;
    else
        r.what = task::print;
    return run_worksheet;
}
