// What the install ships beside the program: the shell completions, run in
// each shell; the manual, against the options; and the plug-ins,
// missing or broken.
#include "needs.h"
#include "pty_term.h"
#include "sheets.h"
#include "steps.h"
#include "util.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// The script the program writes for shell, in a file of tmp.
std::string shipping_script(const temp_dir &tmp, const std::string &shell) {
    run_result r = run({bin, "--completion", shell});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return tmp.put("completion." + shell, r.out);
}

// The words of each candidate line, sorted, as one string.
std::string shipping_sorted(const std::string &lines) {
    std::vector<std::string> v;
    std::istringstream in(lines);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) v.push_back(l.substr(0, l.find('\t')));
    std::sort(v.begin(), v.end());
    std::string s;
    for (const std::string &w : v)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

// A command line typed so far, and the candidates for its last word.
struct shipping_case {
    std::vector<std::string> words;
    const char *candidates;
};

const shipping_case shipping_cases[] = {
    {{"--form"}, "--format"},
    {{"--format", ""}, "csv html json md text"},
    {{"--units", "dB"}, "dBFS dBV dBm dBu"},
    {{"--align", ""}, "ebu-r68 smpte-rp155"},
    {{"--set", "d2.c"}, "d2.clip="},
    {{"--sweep", "in."}, "in.max_spl= in.noise= in.self_noise= in.sensitivity= in.signal= in.spl="},
    // Each option's own names: no text or bits to sweep, no ID or label
    // to vary, and all. for every device.
    {{"--sweep", "i"}, "in.max_spl= in.noise= in.self_noise= in.sensitivity= in.signal= in.spl="},
    {{"--sweep", "d1."},
     "d1.clip= d1.distance= d1.ein= d1.full_scale= d1.gain= d1.load= d1.max_spl= d1.power= "
     "d1.sensitivity= d1.snr="},
    {{"--tolerance", ""},
     "all.clip= all.gain= all.snr= d1.clip= d1.gain= d1.snr= d2.clip= d2.gain= d2.snr= "
     "d3.clip= d3.gain= d3.snr= d4.clip= d4.gain= d4.snr= d5.clip= d5.gain= d5.snr= "
     "in.noise= in.signal="},
    {{"--set", "i"}, "id= in.max_spl= in.noise= in.self_noise= in.sensitivity= in.signal= in.spl="},
    {{"--completion", ""}, "bash fish zsh"},
    {{"--diagram", "ch"}, "chain.json"},
    {{"ch"}, "chain.json"},
};

class Shipping : public ::testing::Test {
  protected:
    temp_dir tmp{true};
    const std::string dir = tmp.path();
};

TEST_F(Shipping, BashCompletesOptionsValuesFieldsAndFiles) {
    SKIP_WITHOUT(on_path("bash"), "bash");
    std::string script = shipping_script(tmp, "bash");
    tmp.put("chain.json", "{}");
    run_result r = run({"bash", "--norc", "-c", "source '" + script + "' && complete -p delvaron"});
    EXPECT_EQ(r.out, "complete -F _delvaron delvaron\n") << r.err;
    for (const shipping_case &c : shipping_cases) {
        // bash splits --name=value at the =, as it would for the line typed.
        std::string words = "delvaron";
        for (const std::string &w : c.words)
            words += " '" + w + "'";
        r = run({"bash", "--norc", "-c",
                 "cd '" + dir + "' && source '" + script + "' && COMP_WORDS=(" + words +
                     ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _delvaron && "
                     "printf '%s\\n' \"${COMPREPLY[@]}\""});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(shipping_sorted(r.out), c.candidates) << words;
    }
    // The value after an = of its own.
    r = run({"bash", "--norc", "-c",
             "source '" + script +
                 "' && COMP_WORDS=(delvaron --format = j) && COMP_CWORD=3 && _delvaron && "
                 "printf '%s\\n' \"${COMPREPLY[@]}\""});
    EXPECT_EQ(r.out, "json\n") << r.err;
}

TEST_F(Shipping, FishCompletesOptionsValuesFieldsAndFiles) {
    SKIP_WITHOUT(on_path("fish"), "fish");
    std::string script = shipping_script(tmp, "fish");
    tmp.put("chain.json", "{}");
    for (const shipping_case &c : shipping_cases) {
        std::string line = "delvaron";
        for (const std::string &w : c.words)
            line += " " + w;
        run_result r =
            run({"fish", "--no-config", "-c",
                 "cd '" + dir + "'; source '" + script + "'; complete -C '" + line + "'"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(shipping_sorted(r.out), c.candidates) << line;
    }
}

// zsh completes only inside its line editor: an interactive zsh on a
// pseudo-terminal (zpty), with compadd wrapped to write down what each Tab
// offers.
const char shipping_zsh_driver[] = R"(dir=$1; shift
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1=''; cd $dir; fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -d $dir/zcd"
zpty -w z "compadd() { builtin compadd -O __hits \"\$@\"; print -r -l -- \$__hits >> \$hf; }"
# Each step waits for the inner shell's own mark that it is done, however
# long a loaded machine takes, and fails if it never comes.
await() {
    for i in {1..2400}; do [[ -e $1 ]] && return 0; sleep 0.05; done
    print -u2 "the inner zsh never wrote $1"; zpty -d z; exit 3
}
zpty -w z "print > $dir/ready"
await $dir/ready
k=0
for line in "$@"; do
    k=$((k + 1))
    zpty -w z "hf=$dir/hits.$k"
    zpty -w -n z "$line"$'\t'$'\x15'
    zpty -w z "print > $dir/done.$k"
    await $dir/done.$k
done
zpty -d z
)";

TEST_F(Shipping, ZshCompletesOptionsValuesFieldsAndFiles) {
    SKIP_WITHOUT(on_path("zsh"), "zsh");
    std::string script = shipping_script(tmp, "zsh");
    fs::rename(script, dir + "/_delvaron");
    tmp.put("chain.json", "{}");
    std::string driver = tmp.put("driver.zsh", shipping_zsh_driver);
    std::vector<std::string> argv = {"zsh", "-f", driver, dir};
    for (const shipping_case &c : shipping_cases) {
        std::string line = "delvaron";
        for (const std::string &w : c.words)
            line += " " + w;
        argv.push_back(line);
    }
    argv.push_back("delvaron --format=j");
    run_result r = run(argv);
    ASSERT_EQ(r.status, 0) << r.err;
    auto offered = [&](int k) {
        std::string s = shipping_sorted(slurp(dir + "/hits." + std::to_string(k)));
        std::string once;
        std::istringstream in(s);
        for (std::string w, last; in >> w; last = w)
            if (w != last) once += (once.empty() ? "" : " ") + w;
        return once;
    };
    int k = 0;
    for (const shipping_case &c : shipping_cases) {
        // zsh puts the = after a field name itself, as a suffix.
        std::string want = std::regex_replace(c.candidates, std::regex("="), "");
        EXPECT_EQ(offered(++k), want) << argv[3 + k - 1];
    }
    EXPECT_EQ(offered(++k), "json");
}

// Every option of the help has its entry in the manual, as .TP then the
// option in bold.
TEST_F(Shipping, TheManualHasAnEntryForEveryOption) {
    run_result help = run({bin, "--help"});
    ASSERT_EQ(help.status, 0);
    std::string page = slurp(DELVARON_SOURCE "/doc/delvaron.1.in");
    std::regex option(R"(^\s+(--[a-z-]+))");
    std::istringstream in(help.out);
    int seen = 0;
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, option)) continue;
        std::string roff;
        for (char ch : m[1].str())
            roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
        ++seen;
        EXPECT_TRUE(page.find(".TP\n.B " + roff + "\n") != std::string::npos ||
                    page.find(".TP\n.BI " + roff + " ") != std::string::npos)
            << m[1] << " has no entry in doc/delvaron.1.in";
    }
    EXPECT_GT(seen, 10) << help.out;
    // --completion among them.
    EXPECT_NE(help.out.find("\n  --completion SHELL "), std::string::npos) << help.out;
}

// A copy of the program with no plug-in beside it or where the install
// puts it, and with one that is not a plug-in: pictures are refused with
// the file and the reason, and the rest works.
TEST_F(Shipping, APictureWithoutItsPlugInIsOneLineAndStatusTwo) {
    std::string copy = dir + "/delvaron";
    fs::copy_file(bin, copy);
    std::string demo = tmp.put("demo.txt", picture::capture(picture::demo));
    for (bool junk : {false, true}) {
        if (junk) tmp.put("delvaron-pictures.so", "not a shared object\n");
        for (const char *out : {"x.png", "x.svg", "x.pdf"}) {
            run_result r = run({copy, "--diagram", out, demo});
            EXPECT_EQ(r.status, 2) << out;
            EXPECT_EQ(r.out, "");
            std::regex line(
                std::string("delvaron: ") + out +
                ": the pictures' plug-in will not load: [^\n]*delvaron-pictures\\.so: " +
                (junk ? "[^\n]+" : "cannot open shared object file[^\n]*") + "\n");
            EXPECT_TRUE(std::regex_match(r.err, line)) << r.err;
            EXPECT_FALSE(fs::exists(dir + "/" + out));
        }
        run_result chart = run({copy, "--diagram", "-", demo});
        EXPECT_EQ(chart.status, 0) << chart.err;
        EXPECT_EQ(chart.out, run({bin, "--diagram", "-", demo}).out);
        run_result print = run({copy, "--print", demo});
        EXPECT_EQ(print.status, 0) << print.err;
        EXPECT_EQ(print.out, picture::capture(picture::demo));
    }
    // Where it is, the same program draws.
    run_result drawn = run({bin, "--diagram", dir + "/y.png", demo});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(slurp(dir + "/y.png").substr(1, 3), "PNG");
}

// The same for the terminal's plug-in: the worksheet is refused in one line
// before the terminal is touched, and a script's run needs no plug-in.
TEST_F(Shipping, AWorksheetWithoutItsTerminalPlugInIsOneLineAndStatusTwo) {
    std::string copy = dir + "/delvaron";
    fs::copy_file(bin, copy);
    std::string demo = tmp.put("demo.txt", picture::capture(picture::demo));
    for (bool junk : {false, true}) {
        SCOPED_TRACE(junk ? "not a shared object" : "none");
        if (junk) tmp.put("delvaron-terminal.so", "not a shared object\n");
        pty_options o;
        o.program = copy;
        pty_term t(o);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), 2);
        std::regex line(std::string("delvaron: the terminal's plug-in will not load: [^\r\n]*") +
                        "delvaron-terminal\\.so: " +
                        (junk ? "[^\r\n]+" : "cannot open shared object file[^\r\n]*") + "\r\n");
        EXPECT_TRUE(std::regex_match(t.output(), line)) << t.output();
        EXPECT_EQ(t.modes(), t.modes_before());
        run_result print = run({copy, "--print", demo});
        EXPECT_EQ(print.status, 0) << print.err;
        EXPECT_EQ(print.out, picture::capture(picture::demo));
    }
}

} // namespace
