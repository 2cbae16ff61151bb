// What varies, measured: Monte Carlo trials a second on one core and on
// What varies, measured: Monte Carlo trials a second on one core and on
// every core beside compute() on the same chain; a trial on one core beside
// its floor, a plain scalar loop of the same model and statistics written
// here, for 5 and 20 devices; the threads' efficiency at 1 to 12 threads
// over 10,000,000 trials; the yield solve beside one run of its trials,
// and the real binary's; the threads the real binary starts on one CPU;
// its peak memory at 10,000,000 trials of a 20-device chain beside a
// --print of it; and the long outputs, written as they are made, of a
// 99-device chain: the peak memory beside --version's, the time beside the
// same bytes written by a plain loop (head -c from /dev/zero) into the same
// reader.
//
// usage: bench_vary DELVARON
#include "chain/compute.h"
#include "chain/robust_solve.h"
#include "chain/solve.h"
#include "chain/vary.h"
#include "formats/json.h"
#include "run_quiet.h"
#include "tests/support/sheets.h"
#include "tests/support/vary_reference.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

double seconds_since(clk::time_point t) {
    return std::chrono::duration<double>(clk::now() - t).count();
}

// Runs argv, standard output to /dev/null, and gives its peak resident
// memory in MB and its wall time in s; -1 unless it exits 0.
double child_peak_mb(const std::vector<std::string> &argv, double &secs) {
    auto t0 = clk::now();
    quiet_run q = run_quiet(argv);
    if (!q.ok) return -1;
    secs = seconds_since(t0);
    return q.peak_mb;
}

// Runs argv, its standard output read and counted here; its peak resident
// memory in MB, wall time in s and bytes written; -1 unless it exits 0.
double piped_peak_mb(const std::vector<std::string> &argv, double &secs, long long &bytes) {
    std::vector<char *> a;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    auto t0 = clk::now();
    pid_t pid;
    const int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    bytes = 0;
    static char buf[1 << 16];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) != 0;)
        if (n > 0) bytes += n;
    close(fds[0]);
    int st = 0;
    rusage ru{};
    const bool ok =
        rc == 0 && wait4(pid, &st, 0, &ru) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    secs = seconds_since(t0);
    return ok ? static_cast<double>(ru.ru_maxrss) / 1024.0 : -1;
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The floor of a trial: the same model and the same statistics as a plain
// scalar loop, for a chain whose every device's gain and S/N stray
// uniformly (by xg and xs) and one condition on every device's headroom. A
// chunk of trials is taken device by device, as one would write it in C or
// numpy; the spans of the histograms are the worst case's.
struct floor_result {
    std::vector<double> sum, sq, mn, mx;
    std::vector<double> median;
    long passed = 0;
};

inline std::uint64_t floor_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

inline double floor_unit(std::uint64_t seed, std::uint64_t i) {
    return static_cast<double>(floor_mix(seed + (i + 1) * 0x9e3779b97f4a7c15ULL) >> 11) * 0x1.0p-53;
}

floor_result floor_trials(const chain &c, double xg, double xs, long trials, std::uint64_t seed,
                          const std::vector<extreme> &wc, double at_least) {
    constexpr int nbins = 8192;
    constexpr long chunk = 256;
    constexpr double k10 = 0.23025850929940458;
    const int nd = c.devices.count();
    const std::size_t nf = static_cast<std::size_t>(nd) * 5, ns = 2 * static_cast<std::size_t>(nd);
    std::vector<double> lo(nf), inv(nf);
    for (std::size_t k = 0; k < nf; ++k) {
        lo[k] = wc[k].lo;
        const double w = (wc[k].hi - wc[k].lo) / nbins;
        inv[k] = w > 1e-12 ? 1 / w : 0;
    }
    floor_result r;
    r.sum.assign(nf, 0), r.sq.assign(nf, 0), r.mn.assign(nf, HUGE_VAL), r.mx.assign(nf, -HUGE_VAL);
    std::vector<std::uint32_t> hist(nf * nbins, 0);
    double sig[chunk], noi[chunk], in_dr[chunk], fig[5][chunk];
    bool ok[chunk];
    for (long t0 = 0; t0 < trials; t0 += chunk) {
        const long n = std::min(chunk, trials - t0);
        for (long j = 0; j < n; ++j)
            sig[j] = c.signal, noi[j] = c.noise, in_dr[j] = c.signal - c.noise, ok[j] = true;
        for (int d = 0; d < nd; ++d) {
            const device &v = c.devices[d];
            for (long j = 0; j < n; ++j) {
                const std::uint64_t at =
                    static_cast<std::uint64_t>(t0 + j) * ns + 2 * static_cast<std::uint64_t>(d);
                const double g = v.gain + xg * (2 * floor_unit(seed, at) - 1);
                const double snr = v.snr + xs * (2 * floor_unit(seed, at + 1) - 1);
                sig[j] += g;
                const double a = noi[j] + g, b = -snr;
                const double hi = a > b ? a : b, lo_d = a > b ? b - a : a - b;
                noi[j] = hi + std::log1p(std::exp(lo_d * k10)) / k10;
                fig[0][j] = v.clip - sig[j];
                fig[1][j] = sig[j];
                fig[2][j] = noi[j];
                fig[3][j] = sig[j] - noi[j];
                fig[4][j] = in_dr[j] - (sig[j] - noi[j]);
            }
            for (long j = 0; j < n; ++j)
                for (std::size_t f = 0; f < 5; ++f) {
                    const std::size_t k = static_cast<std::size_t>(d) * 5 + f;
                    const double x = fig[f][j], dx = x - wc[k].nominal;
                    r.sum[k] += dx;
                    r.sq[k] += dx * dx;
                    r.mn[k] = std::min(r.mn[k], x);
                    r.mx[k] = std::max(r.mx[k], x);
                    const long bin =
                        std::clamp(static_cast<long>((x - lo[k]) * inv[k]), 0L, nbins - 1L);
                    ++hist[k * nbins + static_cast<std::size_t>(bin)];
                }
            for (long j = 0; j < n; ++j)
                ok[j] = ok[j] && meets_at_two_decimals(fig[0][j], false, at_least);
        }
        for (long j = 0; j < n; ++j)
            r.passed += ok[j];
    }
    // Each figure's median from its histogram, as the percentiles are read.
    for (std::size_t k = 0; k < nf; ++k) {
        long seen = 0, b = 0;
        while (b < nbins - 1 &&
               (seen += hist[k * nbins + static_cast<std::size_t>(b)]) < trials / 2)
            ++b;
        r.median.push_back(inv[k] > 0 ? lo[k] + (static_cast<double>(b) + 0.5) / inv[k] : lo[k]);
    }
    return r;
}

// The chain with every device's gain at +-0.5 dB and S/N at +-2 dB.
chain with_spreads(chain c) {
    for (device &d : c.devices)
        d.tol_gain = 0.5, d.tol_snr = 2;
    return c;
}

chain twenty_chain() {
    chain c;
    std::string why, j = R"({"input": {"signal": -20, "noise": -120}, "devices": [)";
    for (int i = 0; i < 20; ++i)
        j += std::string(i ? ", " : "") + R"({"gain": )" + (i % 2 ? "-10" : "10") +
             R"(, "clip": 24, "snr": 90})";
    json_to_chain(j + "]}", c, why);
    return with_spreads(c);
}

struct one_core_figures {
    double floor_ns, engine_ns, one_by_one_ns;
    bool agree;
};

// The fastest of several rounds of each, taken in turn on this one core:
// the floor, the engine on one thread, and the trials one at a time.
one_core_figures one_core(const chain &c, long trials, int rounds) {
    const vary_model m(c);
    const std::vector<extreme> wc = worst_case(m);
    trial_plan p;
    p.trials = trials;
    p.threads = 1;
    p.conds.push_back({0, vf_headroom, false, 19.5});
    one_core_figures f{HUGE_VAL, HUGE_VAL, HUGE_VAL, true};
    for (int i = 0; i < rounds; ++i) {
        auto t0 = clk::now();
        const floor_result fl = floor_trials(c, 0.5, 2, trials, p.seed, wc, 19.5);
        f.floor_ns = std::min(f.floor_ns, seconds_since(t0));
        t0 = clk::now();
        const trial_result r = monte_carlo(m, p);
        f.engine_ns = std::min(f.engine_ns, seconds_since(t0));
        if (i == 0) {
            t0 = clk::now();
            const trial_result old = monte_carlo_one_by_one(m, p);
            f.one_by_one_ns = seconds_since(t0);
            f.agree = f.agree && old.passed == r.passed;
        }
        // The floor works out what the engine does: the same trials passed,
        // the same extremes, the means to a billionth.
        f.agree = f.agree && fl.passed == r.passed;
        for (std::size_t k = 0; k < r.stats.size(); ++k)
            f.agree = f.agree && fl.mn[k] == r.stats[k].min && fl.mx[k] == r.stats[k].max &&
                      std::fabs(wc[k].nominal + fl.sum[k] / static_cast<double>(trials) -
                                r.stats[k].mean) < 1e-9 &&
                      std::fabs(fl.median[k] - r.stats[k].pct[2]) <= 2 * r.stats[k].error + 1e-12;
    }
    const double per = 1e9 / static_cast<double>(trials);
    f.floor_ns *= per, f.engine_ns *= per, f.one_by_one_ns *= per;
    return f;
}

// The most threads seen at once in the real binary, polled as it runs.
int most_threads(const std::vector<std::string> &argv) {
    std::vector<char *> a;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int most = 0, st = 0;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    while (waitpid(pid, &st, WNOHANG) == 0) {
        std::ifstream f(status);
        for (std::string line; std::getline(f, line);)
            if (line.rfind("Threads:", 0) == 0) most = std::max(most, std::stoi(line.substr(8)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? most : -1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_vary DELVARON\n");
        return 2;
    }
    const std::string bin = argv[1];
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("bench_vary." + std::to_string(getpid()));
    fs::create_directories(dir);
    // The long outputs of a 99-device chain, amplifiers and pads by turns,
    // first, while this process is small: a child shares its memory until
    // it execs, and its peak counts that.
    const std::string chain99 = (dir / "ninety-nine.json").string();
    {
        std::ofstream f(chain99);
        f << R"({"input": {"signal": -40, "noise": -124}, "devices": [)";
        for (int i = 0; i < 99; ++i)
            f << (i ? ", " : "")
              << (i % 2 ? R"({"gain": -10, "clip": 40, "snr": 125})"
                        : R"({"gain": 10, "clip": 24, "snr": 100})");
        f << "]}";
    }
    struct long_output {
        const char *what;
        std::vector<std::string> args;
        double mb = 0, s = 0, yard_s = 0;
        long long bytes = 0;
    };
    std::vector<long_output> outs = {
        {"`--sweep d1.gain=-50:49.999:0.001 --format json`, 100,000 rows",
         {"--sweep", "d1.gain=-50:49.999:0.001", "--format", "json"}},
        {"the same `--format csv`", {"--sweep", "d1.gain=-50:49.999:0.001", "--format", "csv"}},
        {"`--worst-case --format json` over every gain",
         {"--worst-case", "--tolerance", "all.gain=0.5", "--format", "json"}},
        {"`--monte-carlo 100000 --format json` over every gain",
         {"--monte-carlo", "100000", "--tolerance", "all.gain=0.5", "--format", "json"}},
    };
    for (long_output &o : outs) {
        std::vector<std::string> a = {bin, chain99};
        a.insert(a.end(), o.args.begin(), o.args.end());
        o.mb = piped_peak_mb(a, o.s, o.bytes);
        long long same = 0;
        piped_peak_mb({"head", "-c", std::to_string(o.bytes), "/dev/zero"}, o.yard_s, same);
        if (o.mb < 0 || same != o.bytes) return 1;
    }
    double version_s = 0;
    long long version_bytes = 0;
    const double version_mb = piped_peak_mb({bin, "--version"}, version_s, version_bytes);
    if (version_mb <= 0) return 1;
    chain c;
    std::string why;
    if (!json_to_chain(picture::demo_json, c, why)) return 1;
    for (device &d : c.devices)
        d.tol_gain = 0.5, d.tol_snr = 2;
    const vary_model m(c);
    const long trials = 1000000;
    cpu_set_t all_cpus;
    if (sched_getaffinity(0, sizeof all_cpus, &all_cpus) != 0) return 1;
    const int cores = std::max(1, CPU_COUNT(&all_cpus));
    // The measures of one core on this one, the others' work aside.
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(std::max(0, sched_getcpu()), &here);
    sched_setaffinity(0, sizeof here, &here);

    // The yardstick: compute() of the same chain as many times, one core.
    results r;
    auto t0 = clk::now();
    double sink = 0;
    for (long i = 0; i < trials; ++i) {
        c.signal = -56 + static_cast<double>(i % 7) * 1e-3;
        compute(c, r);
        sink += r.node[c.devices.count()].headroom;
    }
    const double yard = seconds_since(t0);

    trial_plan p;
    p.trials = trials;
    p.conds.push_back({0, vf_headroom, false, 19.5});
    p.threads = 1;
    t0 = clk::now();
    trial_result one = monte_carlo(m, p);
    const double one_s = seconds_since(t0);

    // A trial beside its floor, the fastest of five rounds of each.
    chain demo;
    json_to_chain(picture::demo_json, demo, why);
    const one_core_figures five = one_core(with_spreads(demo), 1000000, 5);
    const one_core_figures twenty = one_core(twenty_chain(), 250000, 5);
    if (!five.agree || !twenty.agree) {
        std::fprintf(stderr, "bench_vary: the floor and the trials disagree\n");
        return 1;
    }

    sched_setaffinity(0, sizeof all_cpus, &all_cpus);
    p.threads = cores;
    t0 = clk::now();
    trial_result all = monte_carlo(m, p);
    const double all_s = seconds_since(t0);
    if (one.passed != all.passed || sink == 0) return 1;

    // The threads' efficiency over 10,000,000 trials: the processor time on
    // one thread over that on T (the work each thread adds for sharing it),
    // and the time on one over T times that on T; the fastest of five
    // rounds of each.
    const int counts[] = {1, 2, 4, 8, 12};
    double cpu_at[5], wall_at[5];
    p.trials = 10000000;
    for (int i = 0; i < 5; ++i) {
        cpu_at[i] = wall_at[i] = HUGE_VAL;
        p.threads = counts[i];
        for (int round = 0; round < 5 && counts[i] <= cores; ++round) {
            const double c0 = cpu_seconds();
            t0 = clk::now();
            trial_result many = monte_carlo(m, p);
            wall_at[i] = std::min(wall_at[i], seconds_since(t0));
            cpu_at[i] = std::min(cpu_at[i], cpu_seconds() - c0);
            if (many.trials != p.trials) return 1;
        }
    }

    // The yield solve, on every core: its trials run once for each margin
    // its halving tries, beside one run of as many trials (yardstick); the
    // fastest of five rounds of each.
    chain robust;
    json_to_chain(picture::demo_json, robust, why);
    for (device &d : robust.devices)
        d.tol_gain = 0.5;
    solve_goal goal;
    goal.has_output = true;
    goal.output = 1.5;
    trial_plan yp;
    yp.trials = 100000;
    yp.threads = cores;
    yp.conds = goal_conditions(goal);
    double once_s = HUGE_VAL, yield_s = HUGE_VAL;
    yield_solve ys;
    for (int round = 0; round < 5; ++round) {
        t0 = clk::now();
        const solve_result nominal = solve(robust, goal);
        const trial_result once = monte_carlo(vary_model(nominal.proposed), yp);
        once_s = std::min(once_s, seconds_since(t0));
        t0 = clk::now();
        ys = solve_for_yield(robust, goal, yp, 0.99);
        yield_s = std::min(yield_s, seconds_since(t0));
        if (!ys.r.ok || once.trials != yp.trials) return 1;
    }
    const std::string demo_file = (dir / "demo.json").string();
    std::ofstream(demo_file) << picture::demo_json;
    double solve_s = 0;
    const double solve_mb =
        child_peak_mb({bin, demo_file, "--solve", "--monte-carlo", "1000000", "--yield", "99%",
                       "--tolerance", "all.gain=0.5", "--output", "1.5"},
                      solve_s);
    if (solve_mb < 0) return 1;

    // The real binary on a 20-device chain: 10,000,000 trials, and --print.
    const std::string long_chain = (dir / "twenty.json").string();
    {
        std::ofstream f(long_chain);
        f << R"({"input": {"signal": -20, "noise": -120}, "devices": [)";
        for (int i = 0; i < 20; ++i)
            f << (i ? ", " : "") << R"({"gain": )" << (i % 2 ? -10 : 10)
              << R"(, "clip": 24, "snr": 90})";
        f << "]}";
    }
    double mc_s = 0, print_s = 0;
    const double mc_mb =
        child_peak_mb({bin, long_chain, "--monte-carlo", "10000000", "--tolerance", "all.gain=0.5",
                       "--tolerance", "all.snr=2", "--check", "headroom>=20"},
                      mc_s);
    const double print_mb =
        child_peak_mb({bin, long_chain, "--print", "--format", "json"}, print_s);
    // Started on one CPU, the trials take that one alone.
    int one_cpu_threads = -1;
    {
        cpu_set_t last;
        CPU_ZERO(&last);
        int top = 0;
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &all_cpus)) top = i;
        CPU_SET(top, &last);
        sched_setaffinity(0, sizeof last, &last);
        one_cpu_threads = most_threads(
            {bin, long_chain, "--monte-carlo", "2000000", "--tolerance", "all.gain=0.5"});
        sched_setaffinity(0, sizeof all_cpus, &all_cpus);
    }
    fs::remove_all(dir);
    if (mc_mb < 0 || print_mb < 0 || one_cpu_threads < 0) return 1;

    std::printf("| Measure | Figure |\n|---|---|\n");
    std::printf("| `compute()` of the demonstration chain, 1,000,000 times, one core (yardstick) "
                "| %.3f s (%.2f M a second) |\n",
                yard, trials / yard / 1e6);
    std::printf("| Monte Carlo, 1,000,000 trials of it (10 tolerances, one check), one core | "
                "%.3f s (%.2f M trials a second) |\n",
                one_s, trials / one_s / 1e6);
    std::printf("| The same on all %d cores | %.3f s (%.2f M trials a second) |\n", cores, all_s,
                trials / all_s / 1e6);
    auto floor_row = [](const char *what, const one_core_figures &f) {
        std::printf("| A trial of %s, one core: the floor, a scalar loop of the same model "
                    "and statistics (yardstick) | %.1f ns |\n",
                    what, f.floor_ns);
        std::printf("| The same, `monte_carlo` on one thread | %.1f ns (%.2fx the floor) |\n",
                    f.engine_ns, f.engine_ns / f.floor_ns);
        std::printf("| The same, one trial at a time, the figures device after device | %.1f ns "
                    "(%.2fx the floor) |\n",
                    f.one_by_one_ns, f.one_by_one_ns / f.floor_ns);
    };
    floor_row("the demonstration chain (5 devices, 10 tolerances, one check)", five);
    floor_row("a 20-device chain (40 tolerances, one check)", twenty);
    for (int i = 0; i < 5; ++i) {
        if (counts[i] > cores) {
            std::printf("| 10,000,000 trials of the demonstration chain on %d threads | (%d CPUs "
                        "here) |\n",
                        counts[i], cores);
            continue;
        }
        std::printf("| 10,000,000 trials of the demonstration chain on %d thread%s | %.3f s, "
                    "%.3f s of processor (%.0f%% efficiency; %.0f%% of %dx the speed) |\n",
                    counts[i], counts[i] > 1 ? "s" : "", wall_at[i], cpu_at[i],
                    100 * cpu_at[0] / cpu_at[i], 100 * wall_at[0] / (counts[i] * wall_at[i]),
                    counts[i]);
    }
    if (one_cpu_threads > 0)
        std::printf("| `--monte-carlo 2000000` started on one CPU: its threads | %d |\n",
                    one_cpu_threads);
    else
        std::printf("| `--monte-carlo 2000000` started on one CPU: its threads | (ended before "
                    "it was seen) |\n");
    std::printf("| One run of 100,000 trials of the demonstration chain, every gain at +-0.5 dB, "
                "and its nominal solve, all %d cores (yardstick) | %.2f ms |\n",
                cores, once_s * 1e3);
    std::printf("| The yield solve of it, 99%% of those trials (its margin %.2f dB), same cores | "
                "%.2f ms (%.1fx one run) |\n",
                ys.margin, yield_s * 1e3, yield_s / once_s);
    std::printf("| `--solve --monte-carlo 1000000 --yield 99%%` of it, whole process | %.2f s, "
                "%.1f MB peak |\n",
                solve_s, solve_mb);
    std::printf("| `--monte-carlo 10000000` of a 20-device chain, whole process | %.2f s, "
                "%.1f MB peak |\n",
                mc_s, mc_mb);
    std::printf("| `--print --format json` of the same chain (yardstick) | %.3f s, %.1f MB "
                "peak |\n",
                print_s, print_mb);
    std::printf("\n| Long output of a 99-device chain | Bytes | Peak | Beside --version's "
                "%.1f MB | Time | Beside a plain loop's |\n|---|---|---|---|---|---|\n",
                version_mb);
    for (const long_output &o : outs)
        std::printf("| %s | %.1f MB | %.1f MB | %.2fx | %.2f s | %.1fx |\n", o.what,
                    static_cast<double>(o.bytes) / 1e6, o.mb, o.mb / version_mb, o.s,
                    o.s / std::max(o.yard_s, 1e-3));
    return 0;
}
