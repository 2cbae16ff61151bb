# The Python module beside the command line: a Monte Carlo of a million
# trials from Python against the same trials of the program, as a ratio of
# their times, and the same yield from both.
#
# usage: PYTHONPATH=build/python python3 bench/bench_python.py build/delvaron [RUNS]
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time

import delvaron

program = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
demo = str(pathlib.Path(__file__).resolve().parents[1] / "doc" / "demo.cap")
n, seed = 10**6, 20260101
tol = {"all.gain": 0.5, "all.clip": 0.5, "in.signal": 1}
checks = ["headroom>=19", "d5.dr>=67.9"]
args = [program, "--monte-carlo", str(n), "--seed", str(seed), "--format", "json"]
for k, v in tol.items():
    args += ["--tolerance", "%s=%s" % (k, v)]
for k in checks:
    args += ["--check", k]
args.append(demo)


def timed(f):
    t = time.perf_counter()
    r = f()
    return time.perf_counter() - t, r


def cli():
    out = subprocess.run(args, capture_output=True, check=True).stdout
    return json.loads(out)["monte_carlo"]["yield"]["share"]


def python():
    # The chain read each time, as the program reads its FILE.
    return delvaron.load(demo).monte_carlo(n, tol, seed=seed, checks=checks)["yield"]


# In turn, so that the rest of the machine moves both alike.
ratios, t_cli, t_py, yields = [], [], [], set()
for _ in range(runs):
    a, ya = timed(cli)
    b, yb = timed(python)
    t_cli.append(a)
    t_py.append(b)
    ratios.append(b / a)
    yields.update([ya, yb])
print("Monte Carlo, %d trials of the demonstration chain on %d CPUs, median of %d:" %
      (n, len(os.sched_getaffinity(0)), runs))
row = "  %-38s %s"
print(row % ("command line (whole process)", "%.1f ms" % (1000 * statistics.median(t_cli))))
print(row % ("Python (delvaron.load + monte_carlo)", "%.1f ms" % (1000 * statistics.median(t_py))))
print(row % ("ratio Python / command line", "%.2fx (%.2fx to %.2fx)" %
             (statistics.median(ratios), min(ratios), max(ratios))))
same = len(yields) == 1
print(row % ("yield", "the same, %r" % yields.pop() if same else "DIFFERS: %r" % sorted(yields)))
sys.exit(0 if same else 1)
