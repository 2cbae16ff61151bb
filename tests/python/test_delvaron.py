# The Python module against the program: the same figures, reports,
# trials and messages as `delvaron` gives for the same chain, and figures
# worked out here from the demonstration chain's values.
import json
import math
import os
import pathlib
import subprocess
import tempfile
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import delvaron

SOURCE = pathlib.Path(__file__).resolve().parents[2]
DEMO = str(SOURCE / "doc" / "demo.cap")
PROGRAM = os.environ.get("DELVARON_TEST_BIN", "delvaron")
DEMO_ID = "Demo of a typical input-to-output of a brdcst console"


def program(*args):
    """The program's status, standard output and standard error."""
    p = subprocess.run([PROGRAM, *args], capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode()


def said(stderr):
    """The program's one line, without its name."""
    line = stderr.splitlines()[0]
    assert line.startswith("delvaron: ")
    return line[len("delvaron: "):]


@pytest.fixture
def demo():
    return delvaron.load(DEMO)


def test_figures_worked_out(demo):
    # The signal through the gains; each device adds its own noise, minus
    # its S/N in dBm, to the noise carried through its gain.
    gains, clips, snrs = [60, -30, 30, -32, 32], [24, 40, 24, 40, 24], [86, 125, 88, 125, 88]
    out = -56 + np.cumsum(gains)
    noise, n = [], -124.0
    for g, s in zip(gains, snrs):
        n = 10 * math.log10(10 ** ((n + g) / 10) + 10 ** (-s / 10))
        noise.append(n)
    f = demo.compute()
    assert f["label"] == ["pre amp", "-attn1-", "mix amp", "-attn2-", "out amp"]
    np.testing.assert_allclose(f["output"], out, atol=1e-9)
    np.testing.assert_allclose(f["headroom"], np.array(clips) - out, atol=1e-9)
    np.testing.assert_allclose(f["noise"], noise, atol=1e-9)
    np.testing.assert_allclose(f["dr"], out - np.array(noise), atol=1e-9)


def test_figures_equal_the_programs_json(demo):
    status, out, _ = program("--print", "--format", "json", DEMO)
    assert status == 0
    # The report byte for byte, and every figure in it that compute() has.
    assert demo.report("json").encode() == out
    results = json.loads(out)["results"]
    f = demo.compute()
    names = {key: name for name, key, _ in delvaron.figures()}
    compared = 0
    for key in results[0]:
        for i, r in enumerate(results):
            assert round(f[names[key]][i], 2) == pytest.approx(r[key], abs=1e-9), (key, i)
            compared += 1
    assert compared >= 4 * 5


def test_to_json_is_the_programs_write(demo):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "c.json")
        assert program("--write", path, "--set", "d2.gain=-20", DEMO)[0] == 0
        written = pathlib.Path(path).read_text()
        demo.set("d2.gain", -20)
        assert demo.to_json() == written
        # A chain from its dict reads back as the same chain.
        assert delvaron.Chain(json.loads(written)).to_json() == written
        assert delvaron.load(path).to_json() == written


def test_set_changes_what_is_computed(demo):
    demo.set("d1.gain", 48)
    assert demo.get("d1.gain") == 48.0
    # 12 dB less gain at the first device: 12 dB more headroom everywhere.
    np.testing.assert_allclose(demo.compute()["headroom"], [32, 78, 32, 80, 32], atol=1e-9)


def test_a_bad_value_raises_the_programs_message(demo):
    with pytest.raises(delvaron.Error) as e:
        demo.set("d1.gain", 148)
    status, _, err = program("--set", "d1.gain=148", "--print", DEMO)
    assert status == 2
    assert str(e.value) == said(err)
    assert demo.get("d1.gain") == 60.0
    with pytest.raises(delvaron.Error) as e:
        delvaron.load("/nonexistent/chain.json")
    assert str(e.value) == said(program("--print", "/nonexistent/chain.json")[2])
    with pytest.raises(delvaron.Error) as e:
        delvaron.Chain({"devices": [{"gain": 140}]})
    assert "/devices/0/gain: 140 is outside the limits" in str(e.value)


def test_solve(demo):
    ranges, keep = {"d1": (40, 50)}, ["d5"]
    r = demo.solve(headroom=22, ranges=ranges, keep=keep, output=2)
    status, out, _ = program("--solve", "--headroom", "22", "--range", "d1=40:50", "--keep", "d5",
                             "--output", "2", "--format", "json", DEMO)
    assert status == 0
    want = json.loads(out)
    assert r["proposed"].to_dict() == want["proposed"]
    assert r["devices"] == want["devices"]
    p = r["proposed"]
    # What it proposes keeps the headroom everywhere, d1 in its range, d5
    # as it was.
    assert (p.compute()["headroom"] >= 22 - 0.005).all()
    assert p.compute()["output"][4] == pytest.approx(2, abs=0.005)
    assert 40 <= p.get("d1.gain") <= 50
    assert p.get("d5.gain") == 32
    with pytest.raises(delvaron.Error) as e:
        demo.solve(headroom=90)
    assert str(e.value) == said(program("--solve", "--headroom", "90", DEMO)[2])


def test_worst_case(demo):
    w = demo.worst_case({"d1.gain": 1, "all.clip": 0.5})
    # The output moves with device 1's gain alone, one dB either way; the
    # headroom also with each clip level, half a dB.
    out = -56 + np.cumsum([60, -30, 30, -32, 32])
    np.testing.assert_allclose(w["output"]["lowest"], out - 1, atol=0.006)
    np.testing.assert_allclose(w["output"]["highest"], out + 1, atol=0.006)
    np.testing.assert_allclose(w["headroom"]["lowest"], [18.5, 64.5, 18.5, 66.5, 18.5], atol=0.006)
    status, out_json, _ = program("--worst-case", "--tolerance", "d1.gain=1", "--tolerance",
                                  "all.clip=0.5", "--format", "json", DEMO)
    assert status == 0
    assert w["devices"] == json.loads(out_json)["worst_case"]["devices"]


def test_monte_carlo_is_the_programs(demo):
    # The same trials as the command line: the same seed gives the same
    # statistics and the same yield.
    n, seed = 10**6, 42
    tol = {"all.gain": 0.5, "in.signal": 1}
    checks = ["headroom>=19", "d5.dr>=67.9"]
    r = demo.monte_carlo(n, tol, seed=seed, checks=checks)
    args = ["--monte-carlo", str(n), "--seed", str(seed), "--tolerance", "all.gain=0.5",
            "--tolerance", "in.signal=1", "--check", checks[0], "--check", checks[1],
            "--format", "json", DEMO]
    status, out, _ = program(*args)
    assert status == 0
    want = json.loads(out)["monte_carlo"]
    assert r["trials"] == want["trials"] == n
    assert r["yield"] == want["yield"]["share"]
    assert r["passed"] == want["yield"]["passed"]
    assert 0 < r["passed"] < n
    for d, dev in enumerate(want["devices"]):
        for fig in ("headroom", "output", "noise", "dr", "lost"):
            for stat in ("mean", "sigma", "min", "max", "p1", "p50", "p99"):
                assert r[fig][stat][d] == dev[fig][stat], (fig, stat, d)
    # Device 1's output: -56 + 60, moved by up to 1.5 dB.
    assert abs(r["output"]["mean"][0] - 4) < 0.01
    assert 2.5 - 1e-9 <= r["output"]["min"][0] < r["output"]["max"][0] <= 5.5 + 1e-9


def test_limits(demo):
    lim = demo.limits()
    assert lim["limit"] == 1
    # The clip point at the input: device 1 clips at 24 dBm after 60 dB.
    assert lim["chain_clip"] == pytest.approx(24 - 60)
    assert sum(lim["noise_share"]) == pytest.approx(100, abs=0.05)


def test_repr_svg_is_the_diagram(demo):
    svg = demo._repr_svg_()
    assert svg is not None
    root = ET.fromstring(svg)
    assert root.tag == "{http://www.w3.org/2000/svg}svg"
    assert DEMO_ID in svg
    assert delvaron.Chain(2)._repr_svg_() is not None


def test_repr_html_is_a_table(demo):
    h = demo._repr_html_()
    root = ET.fromstring(h)
    assert root.tag == "table"
    rows = root.findall("tr")
    assert len(rows) == 1 + 5
    cells = [c.text for c in rows[1].findall("td")]
    assert cells[:4] == ["1", "pre amp", "60.00", "24.00"]
    assert "20.00" in cells


def test_trials_are_the_monte_carlos(demo):
    # Each trial's own figures, counted against a condition at two decimals
    # as --check compares, pass exactly as many as the run's yield says.
    n, seed, tol = 100000, 5, {"all.gain": 0.5, "in.signal": 1}
    tr = demo.trials(n, tol, seed=seed)
    assert tr["headroom"].shape == (n, 5)

    def meets(v, x=19.8):
        return (float("%.2f" % v) if abs(v - x) < 0.01 else v) >= x

    passed = sum(meets(v) for v in tr["headroom"][:, 0])
    mc = demo.monte_carlo(n, tol, seed=seed, checks=["d1.headroom>=19.8"])
    assert 0 < passed < n
    assert passed == mc["passed"]
    for fig in tr:
        np.testing.assert_allclose(tr[fig].mean(axis=0), mc[fig]["mean"], atol=0.005 + 1e-9)
    # A slice is those same trials.
    part = demo.trials(n, tol, seed=seed, first=1234, count=10)
    np.testing.assert_array_equal(part["dr"], tr["dr"][1234:1244])
    with pytest.raises(delvaron.Error):
        demo.trials(n, tol, seed=seed, first=n - 5, count=10)


def test_the_trials_let_other_threads_run(demo):
    # While one thread is in the trials another runs Python: its own short
    # work ends within the first half of their time. With the GIL held it
    # could not start before they were over.
    import threading
    import time

    started, marks = threading.Event(), {}

    def trials():
        marks["start"] = time.perf_counter()
        started.set()
        marks["trials"] = demo.monte_carlo(10**6, {"all.gain": 0.5}, threads=1)["trials"]
        marks["end"] = time.perf_counter()

    t = threading.Thread(target=trials)
    t.start()
    assert started.wait(60)
    total = sum(i * i for i in range(20000))
    beside = time.perf_counter()
    t.join(60)
    assert total == 19999 * 20000 * 39999 // 6
    assert marks["trials"] == 10**6
    assert beside < marks["start"] + (marks["end"] - marks["start"]) / 2


def test_values_are_the_names_set_takes(demo):
    names = delvaron.values()
    assert {"id", "in.signal", "dN.gain", "dN.snr"} <= set(names)
    for name in names:
        n = name.replace("dN.", "d4.")
        v = demo.get(n)
        assert v is None or isinstance(v, (float, str)), n
    assert demo.get("d4.gain") == -32.0
    assert demo.get("id") == DEMO_ID


def test_more_options_go_through(demo):
    # Levels in dBV: 0 dBm is 0.775 V across 600 ohms, 20 log10(0.775) dB
    # from a volt, as the command line gives them too.
    w = demo.worst_case({"d1.gain": 1}, options=["--units", "dBV"])
    status, out, _ = program("--worst-case", "--tolerance", "d1.gain=1", "--units", "dBV",
                             "--format", "json", DEMO)
    assert status == 0
    assert w["devices"] == json.loads(out)["worst_case"]["devices"]
    volt = 20 * math.log10(0.775)
    np.testing.assert_allclose(w["output"]["nominal"], demo.compute()["output"] + volt,
                               atol=0.005 + 1e-9)
    with pytest.raises(delvaron.Error) as e:
        demo.worst_case({"d1.gain": 1}, options=["--units", "furlongs"])
    assert "furlongs" in str(e.value)
