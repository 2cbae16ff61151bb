// The command line's cost, with the real binary: --print on 1,000 files
// and --version against as many bare process starts in the same rounds, a
// 10,000-step sweep, and --solve; then the solver alone in memory.
//
// usage: bench_cli DELVARON [bench_floor]
#include "chain/fields.h"
#include "chain/sheet.h"
#include "chain/solve.h"
#include "one_core.h"
#include "run_quiet.h"
#include "tests/support/sheets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

// Runs argv with standard output to /dev/null; false unless it exits 0.
bool spawn(const std::vector<std::string> &argv) {
    return run_quiet(argv).ok;
}

double ms_since(clk::time_point t) {
    return std::chrono::duration<double, std::milli>(clk::now() - t).count();
}

// The median of n runs of argv, in ms.
double median_ms(const std::vector<std::string> &argv, int n) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        auto t0 = clk::now();
        if (!spawn(argv)) {
            std::fprintf(stderr, "bench_cli: %s failed\n", argv[1].c_str());
            std::exit(1);
        }
        t.push_back(ms_since(t0));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bench_cli DELVARON [bench_floor]\n");
        return 2;
    }
    stay_on_this_core();
    std::string bin = argv[1];
    namespace fs = std::filesystem;
    std::string floor_bin =
        argc > 2 ? argv[2] : (fs::path(argv[0]).parent_path() / "bench_floor").string();
    fs::path dir = fs::temp_directory_path() / ("bench_cli." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string json = (dir / "demo.json").string(), txt = (dir / "demo.txt").string();
    std::ofstream(json) << picture::demo_json;
    // The capture of the chain, and 1,000 files of it, each a little
    // different so that nothing is cached by name.
    {
        std::string cmd = "'" + bin + "' --print '" + json + "' > '" + txt + "'";
        if (std::system(cmd.c_str()) != 0) return 1;
    }
    const int files = 1000;
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        std::string p = (dir / ("c" + std::to_string(i) + ".txt")).string();
        fs::copy_file(txt, p);
        paths.push_back(p);
    }

    // The starts are of copies, written whole as an install writes a file.
    // The file the linker wrote sits in the page cache in small pieces, so
    // that a start faults its pages in a few at a time: that one's
    // --version is timed too.
    const std::string built = bin, floor_built = floor_bin;
    bin = (dir / "delvaron").string();
    floor_bin = (dir / "bench_floor").string();
    fs::copy_file(built, bin);
    fs::copy_file(floor_built, floor_bin);

    // Bare starts, the floor's, --print and --version, interleaved in rounds
    // so that all of them see the same machine; each figure is of its
    // fastest round, the one that the machine's other work disturbed least.
    const int rounds = 10, per_round = files / rounds;
    double bare = 1e300, least = 1e300, print = 1e300, version = 1e300, version_built = 1e300;
    auto time_round = [&](double &fastest, auto &&start_one) {
        auto t0 = clk::now();
        for (int i = 0; i < per_round; ++i)
            if (!start_one(i)) return false;
        fastest = std::min(fastest, ms_since(t0) / per_round);
        return true;
    };
    const std::string true_bin = fs::exists("/bin/true") ? "/bin/true" : "/usr/bin/true";
    for (int round = 0; round < rounds; ++round) {
        const int first = round * per_round;
        bool ok = time_round(bare, [&](int) { return spawn({true_bin}), true; }) &&
                  time_round(least,
                             [&](int) {
                                 return spawn({floor_bin, "20"});
                             }) &&
                  time_round(print,
                             [&](int i) {
                                 return spawn({bin, "--print", paths[first + i]});
                             }) &&
                  time_round(version,
                             [&](int) {
                                 return spawn({bin, "--version"});
                             }) &&
                  time_round(version_built, [&](int) {
                      return spawn({built, "--version"});
                  });
        if (!ok) return 1;
    }
    double sweep = median_ms({bin, "--sweep", "d1.gain=-50:49.99:0.01", txt}, 7);
    double solve_run = median_ms({bin, "--solve", txt}, 21);
    double start = median_ms({bin, "--version"}, 21);

    // The solver alone.
    chain c;
    std::string why;
    c = wire_chain(sheet_devices);
    const double g[] = {60, -30, 30, -32, 32}, cl[] = {24, 40, 24, 40, 24},
                 s[] = {86, 125, 88, 125, 88};
    set_number(c, {v_signal, 0}, -56, why);
    set_number(c, {v_noise, 0}, -124, why);
    for (int i = 1; i <= sheet_devices; ++i) {
        set_number(c, {v_gain, i}, g[i - 1], why);
        set_number(c, {v_clip, i}, cl[i - 1], why);
        set_number(c, {v_snr, i}, s[i - 1], why);
    }
    const int reps = 100000;
    auto t0 = clk::now();
    int ok = 0;
    for (int i = 0; i < reps; ++i)
        ok += solve(c, solve_goal{}).ok;
    double solve_us = ms_since(t0) * 1000.0 / reps;
    fs::remove_all(dir);
    if (ok != reps) return 1;

    // What the loader maps at every start, as ldd lists it.
    int libraries = 0;
    if (FILE *p = popen(("ldd '" + built + "' 2>/dev/null").c_str(), "r")) {
        for (int ch; (ch = std::fgetc(p)) != EOF;)
            libraries += ch == '\n';
        pclose(p);
    }

    std::printf("| Measure | Figure |\n|---|---|\n");
    std::printf("| `ldd` on the program | %d entries |\n", libraries);
    std::printf("| A bare process start (`true`), the fastest of %d rounds of %d | %.3f ms |\n",
                rounds, per_round, bare);
    std::printf("| The floor (`bench_floor`: a C++ program linked as the program is, printing one "
                "number through libm), same rounds | %.3f ms, %.2fx `true` |\n",
                least, least / bare);
    std::printf("| `--print` of a capture, a new file each time, same rounds | %.3f ms, %.2fx "
                "`true` |\n",
                print, print / bare);
    std::printf("| `--version`, same rounds | %.3f ms, %.2fx `true` |\n", version, version / bare);
    std::printf("| `--version` of the build tree's file, as the linker wrote it, same rounds | "
                "%.3f ms, %.2fx `true` |\n",
                version_built, version_built / bare);
    std::printf("| `--sweep` of 10,000 steps, whole process, median | %.1f ms (%.1f ms over "
                "`--version`) |\n",
                sweep, sweep - start);
    std::printf("| `--solve` of the demonstration chain, whole process, median | %.2f ms (%.2f ms "
                "over `--version`) |\n",
                solve_run, solve_run - start);
    std::printf("| `solve()` alone, in memory | %.2f µs |\n", solve_us);
    return 0;
}
