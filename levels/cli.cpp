// The command line, on CLI11: every option is defined once, here, and the
// help and the usage are made from those definitions.
#include "levels/cli.h"

#include "app/delvaron.h"
#include "app/version.h"
#include "kit/kit.h"
#include "levels/export.h"
#include "levels/live.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const char about[] = "A worksheet for setting up levels in an audio chain: type in the input\n"
                     "levels and up to five amplifiers, attenuators or pads, and see the\n"
                     "headroom, output level, noise level and dynamic range at every device.\n"
                     "Press ? inside for help, S to save the screen to a file, Q to quit.\n"
                     "FILE, a screen saved with S, opens again with its chain recalculated.\n"
                     "Needs a terminal of 80x24 or more.";

const char statuses[] = "Exit status: 0 on success, 1 when a file, an input or the terminal\n"
                        "will not do, 2 for a command line it does not take.";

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

// Standard output written and flushed, or the reason it could not be.
int finish_stdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "delvaron: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int put_stdout(const std::string &s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    return finish_stdout();
}

// The recalculated worksheet on the PC screen in memory, written as the
// capture writes it.
int print(const chain_file &f) {
    scr_reset();
    chain_reset();
    start_up(&f);
    scrn_to_file(stdout);
    return finish_stdout();
}

// Reads FILE into chain, or says why not.
bool read_input(const std::string &path, chain_file &chain) {
    char msg[256];
    if (!load_file(path.c_str(), chain, msg, sizeof msg)) {
        std::fprintf(stderr, "delvaron: %s: %s\n", path.c_str(), msg);
        return false;
    }
    return true;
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

struct options {
    std::string file;
    bool print = false;
    std::string diagram;
};

} // namespace

int command_line(int argc, char **argv, chain_file &chain, bool &has_chain) {
    hold_std_fds();
    CLI::App app{about, "delvaron"};
    auto form = std::make_shared<help_form>();
    form->label("Usage", "usage");
    form->column_width(24);
    app.formatter(form);
    app.footer(statuses);
    // A flag takes no value: --print=false is refused, not taken as no --print.
    app.option_defaults()->disable_flag_override();
    app.set_help_flag("--help", "print this help and exit")->disable_flag_override();
    app.set_version_flag("--version", VERSION_NOTICE, "print the version and exit")
        ->disable_flag_override();

    options o;
    CLI::Option *file =
        app.add_option("FILE", o.file, "a screen saved with S, opened in the worksheet")
            ->type_name("");
    app.add_flag("--print", o.print,
                 "write the recalculated screen of FILE to standard\n"
                 "output, as S would save it; no terminal needed")
        ->needs(file);
    app.add_option("--diagram", o.diagram,
                   "write the level diagram of FILE (- for standard\n"
                   "input) to OUT, a picture by its extension (.svg,\n"
                   ".png or .pdf), or - for a text chart on standard\n"
                   "output; no terminal needed")
        ->type_name("OUT")
        ->needs(file)
        ->excludes("--print");
    app.add_flag("--no-diagram", live_off,
                 "show no level diagram beside the worksheet on a\n"
                 "terminal with room for it");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        return put_stdout(app.help());
    } catch (const CLI::CallForVersion &) {
        return put_stdout(std::string(VERSION_NOTICE) + "\n");
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "delvaron: %s\n%sTry 'delvaron --help' for more.\n", e.what(),
                     form->make_usage(&app, "delvaron").c_str());
        return 2;
    }

    if (!o.diagram.empty()) return diagram_command(o.diagram.c_str(), o.file.c_str());
    if (!o.file.empty()) {
        if (!read_input(o.file, chain)) return 1;
        has_chain = true;
        if (o.print) return print(chain);
    }
    return run_worksheet;
}
