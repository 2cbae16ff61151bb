// The program's own work, in memory: one recalculation of the demonstration
// chain, and a whole scripted session typing that chain in.
#include "app/model.h"
#include "app/worksheet.h"
#include "chain/compute.h"
#include "tests/support/scenario.h"
#include "tests/support/script.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times three workloads with Google Benchmark and prints the results twice: as the usual console
// table, then as Markdown rows. BM_calc fills the shared the_sheet and recalculates it through
// calc(), while BM_compute hands the same figures to compute() in a chain of its own.
// BM_demo_session replays a list of keys through run_program(). The reporter that main passes in
// keeps a copy of every run, and turns them into rows once all have finished.
void BM_calc(benchmark::State &state) {
    script_start({});
    start_paint();
    chain &w = the_sheet.held;
    w.has_signal = w.has_noise = true;
    w.signal = -56;
    w.noise = -124;
    const double g[5] = {60, -30, 30, -32, 32}, c[5] = {24, 40, 24, 40, 24},
                 s[5] = {86, 125, 88, 125, 88};
    for (int i = 0; i < 5; ++i) {
        w.devices[i].gain = g[i];
        w.devices[i].clip = c[i];
        w.devices[i].snr = s[i];
    }
    for (auto _ : state) {
        calc();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_calc)->Unit(benchmark::kNanosecond);

// One evaluation of a five-device chain, as a sweep step or a solver's
// check makes it: no screen, the results' storage reused.
void BM_compute(benchmark::State &state) {
    chain c = wire_chain(5);
    c.has_signal = c.has_noise = true;
    c.signal = -56;
    c.noise = -124;
    const double g[5] = {60, -30, 30, -32, 32}, k[5] = {24, 40, 24, 40, 24},
                 s[5] = {86, 125, 88, 125, 88};
    for (int i = 0; i < 5; ++i)
        c.devices[i] = {"dev", g[i], k[i], s[i]};
    results r;
    for (auto _ : state) {
        compute(c, r);
        // Passing the pointer out makes the results count as observable, and the clobber then
        // forces their writes to memory, so the optimiser cannot drop the call.
        benchmark::DoNotOptimize(r.node.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_compute)->Unit(benchmark::kNanosecond);

void BM_demo_session(benchmark::State &state) {
    // The keys are built once, outside the timed loop, so only the session itself is measured.
    const std::vector<std::string> keys = demo_keys();
    for (auto _ : state) {
        bool quit = run_program(keys);
        benchmark::DoNotOptimize(quit);
    }
    state.counters["keys"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_demo_session)->Unit(benchmark::kMicrosecond);

// About three significant digits: 123.4 gives "123", 12.34 "12.3" and 1.234 "1.23". The format is
// chosen before rounding, so 99.96 comes out as "100.0".
std::string num(double v) {
    char s[32];
    std::snprintf(s, sizeof s, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
    return s;
}

// The console table as usual, then the same figures as rows that can be
// pasted under the table bench_term prints.
class markdown_reporter : public benchmark::ConsoleReporter {
  public:
    // Called as results come in, so the runs are copied to outlast the call.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            rows_.push_back(r);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const char *what[3][2] = {
            {"BM_calc", "calc() on the demonstration chain, in memory"},
            {"BM_compute", "compute() of the demonstration chain, no screen"},
            {"BM_demo_session", "scripted session typing in the demonstration chain, in memory"}};
        std::printf("\n| Measure | Figure |\n|---|---|\n");
        for (const Run &r : rows_) {
            // Only an exact name gets a description; one with a suffix, such as "BM_calc_mean"
            // from repetitions, keeps its own name as the label.
            std::string name = r.benchmark_name(), label = name;
            for (auto &w : what)
                if (name == w[0]) label = w[1];
            const char *unit = benchmark::GetTimeUnitString(r.time_unit);
            std::printf("| %s | %s %s (CPU %s %s) |\n", label.c_str(),
                        num(r.GetAdjustedRealTime()).c_str(), unit,
                        num(r.GetAdjustedCPUTime()).c_str(), unit);
        }
    }

  private:
    std::vector<Run> rows_;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever remains is an
    // error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    markdown_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
