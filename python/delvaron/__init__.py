"""delvaron's chain model for Python: an audio chain's levels, noise,
headroom and dynamic range at every device, computed by libdelvaron, the
same code as the delvaron program's.

    import delvaron
    c = delvaron.load("/usr/share/doc/delvaron/demo.cap")
    c.set("d1.gain", 48)
    c.compute()["headroom"]       # a numpy array, one figure a device
    c.monte_carlo(10**6, {"all.gain": 0.5}, checks=["headroom>=15"])

Figures are numpy arrays indexed by device (device n at [n - 1]), NaN
where a figure rests on an input level never entered. A failure raises
delvaron.Error with the program's own one-line message.
"""

import html as _html
import json as _json
import math as _math

import numpy as _np

from ._delvaron import Error, _Chain
from ._delvaron import figures as _figures
from ._delvaron import trial_figures as _trial_figures
from ._delvaron import values as _values
from ._delvaron import version as _version

__all__ = ["Chain", "Error", "load", "figures", "values", "__version__"]
__version__ = _version()
Error.__module__ = "delvaron"


def figures():
    """The figures compute() gives: (name, JSON key, unit) each."""
    return list(_figures())


def values():
    """The names set() and get() take: "id", "in.signal", "dN.gain" with dN
    for any device."""
    return list(_values())


def load(path):
    """The chain in a file: a JSON chain or a worksheet capture."""
    return Chain._of(_Chain.load(str(path)))


def _number(v):
    # The shortest text that reads back as v; the program reads it with a
    # decimal point whatever the locale.
    if isinstance(v, bool):
        raise TypeError("a number, not a bool")
    if isinstance(v, int):
        return str(v)
    return repr(float(v))


def _named(pairs, what):
    if pairs is None:
        return []
    if isinstance(pairs, dict):
        pairs = pairs.items()
    out = []
    for name, value in pairs:
        out += [what, "%s=%s" % (name, _number(value))]
    return out


def _devices(stats, key):
    """A list of per-device dicts turned into {figure: {key: array}}."""
    out = {}
    for d in stats:
        for fig, v in d.items():
            if not isinstance(v, dict):
                continue
            slot = out.setdefault(fig, {})
            for k, x in v.items():
                if isinstance(x, (int, float)) or x is None:
                    slot.setdefault(k, []).append(_math.nan if x is None else float(x))
    return {
        fig: {k: _np.array(v, dtype=float) for k, v in slot.items()} for fig, slot in out.items()
    }


class Chain:
    """A chain: Chain(dict) from a JSON chain's fields, Chain(text) from a
    JSON chain or a capture's text, Chain(n) of n straight wires."""

    def __init__(self, chain=5):
        if isinstance(chain, dict):
            self._c = _Chain.read(_json.dumps(chain), "the chain")
        elif isinstance(chain, (str, bytes)):
            text = chain.decode() if isinstance(chain, bytes) else chain
            self._c = _Chain.read(text, "the chain")
        elif isinstance(chain, int) and not isinstance(chain, bool):
            self._c = _Chain.wires(chain)
        else:
            raise TypeError("Chain(dict), Chain(text) or Chain(number of devices)")

    @classmethod
    def _of(cls, c):
        self = cls.__new__(cls)
        self._c = c
        return self

    def copy(self):
        return Chain._of(self._c.copy())

    def __len__(self):
        return self._c.devices()

    def set(self, name, value):
        """A value by its --set name ("d1.gain", "in.signal", "id"), checked
        as --set checks it; returns the chain."""
        self._c.set(name, value if isinstance(value, str) else _number(value))
        return self

    def get(self, name):
        """A value by the same names: a float, a text, or None for an input
        level never entered."""
        v = self._c.get(name)
        if v is None:
            return None
        try:
            return float(v)
        except ValueError:
            return v

    def to_json(self):
        """The chain as `delvaron --write OUT.json` writes it."""
        return self._c.to_json()

    def to_dict(self):
        return _json.loads(self.to_json())

    def to_capture(self):
        """The worksheet's capture, as `delvaron --print` writes it."""
        return self._c.to_capture()

    def run(self, *options):
        """A command of the program on this chain, by its options but for
        FILE: (status, standard output). Status 1 is a condition unmet."""
        status, out = self._c.run([str(o) for o in options])
        return status, out.decode()

    def _json(self, *options):
        return _json.loads(self.run(*options, "--format", "json")[1])

    def compute(self):
        """The figures at every device, unrounded: {name: array}, named as
        --check names them, levels in dBm; "label" is the devices' labels."""
        out = {"label": [self.get("d%d.label" % n) for n in range(1, len(self) + 1)]}
        for name, _, _ in _figures():
            out[name] = self._c.figure(name)
        return out

    def report(self, format="json", units=None, peaks=None):
        """`delvaron --print --format FORMAT` on the chain, byte for byte."""
        opts = ["--print", "--format", format]
        opts += ["--units", units] if units else []
        opts += ["--peaks", _number(peaks)] if peaks is not None else []
        return self.run(*opts)[1]

    def limits(self, units=None):
        """The analysis of --limits: the limit, the clip point, the noise
        referred to the input, each source's noise share."""
        return self._json("--limits", *(["--units", units] if units else []))["analysis"]

    def solve(self, headroom=20, ranges=None, keep=None, output=None, peaks=None, options=()):
        """The gains --solve proposes: its JSON, with "proposed" a Chain.
        ranges {"d1": (lo, hi)}; keep ["d2", ...]; options, more of the
        command line's ("--units", "dBu")."""
        opts = ["--solve", "--headroom", _number(headroom)] + list(options)
        for dev, (lo, hi) in (ranges or {}).items():
            opts += ["--range", "%s=%s:%s" % (dev, _number(lo), _number(hi))]
        if keep:
            opts += ["--keep", ",".join(keep)]
        if output is not None:
            opts += ["--output", _number(output)]
        if peaks is not None:
            opts += ["--peaks", _number(peaks)]
        r = self._json(*opts)
        r["proposed"] = Chain(r["proposed"])
        return r

    def worst_case(self, tolerances, options=()):
        """--worst-case over tolerances {"d1.gain": 0.5, "all.clip": 1}:
        {figure: {"lowest", "nominal", "highest": array}}, and the JSON's
        devices (the corners) under "devices"; options, more of the command
        line's."""
        r = self._json("--worst-case", *_named(tolerances, "--tolerance"),
                       *options)["worst_case"]
        out = _devices(r["devices"], None)
        out["devices"] = r["devices"]
        out["tolerances"] = r["tolerances"]
        return out

    def monte_carlo(self, n, tolerances, seed=None, checks=None, distribution=None, threads=None,
                    options=()):
        """--monte-carlo N: the trials' figures as {figure: {"mean", "sigma",
        "min", "max", "p1" ... "p99": array}} by device, and "yield" (the
        share of the trials meeting every check, None without checks); the
        trials' statistics, as the command line gives them: trials() gives
        each trial's own. options, more of the command line's ("--peaks",
        "10"). The GIL is released while the trials run."""
        opts = ["--monte-carlo", str(int(n))] + _named(tolerances, "--tolerance") + list(options)
        if seed is not None:
            opts += ["--seed", str(int(seed))]
        for k in checks or []:
            opts += ["--check", k]
        if distribution:
            opts += ["--distribution", distribution]
        if threads:
            opts += ["--threads", str(int(threads))]
        r = self._json(*opts)["monte_carlo"]
        out = _devices(r["devices"], None)
        out["trials"] = r["trials"]
        out["seed"] = int(r["seed"])
        y = r.get("yield")
        out["yield"] = y["share"] if y else None
        out["passed"] = y["passed"] if y else None
        out["yield_detail"] = y
        return out

    def trials(self, n, tolerances, seed=None, distribution=None, first=0, count=None):
        """Each trial's own figures, of trials first to first + count - 1
        of monte_carlo(n, tolerances, seed, distribution=...): the same
        trials, drawn one at a time on this thread with the GIL released.
        {figure: array of shape (count, devices)}, levels in dBm."""
        count = int(n) - first if count is None else int(count)
        opts = ["--monte-carlo", str(int(n))] + _named(tolerances, "--tolerance")
        if seed is not None:
            opts += ["--seed", str(int(seed))]
        if distribution:
            opts += ["--distribution", distribution]
        a = self._c.trials(opts, int(first), count)
        return {name: a[:, :, i] for i, name in enumerate(_trial_figures())}

    def picture(self, format="svg"):
        """The level diagram as the program draws it: svg, png or pdf
        bytes, or "svg-inline" for the <svg> element alone."""
        return self._c.picture(format)

    def _repr_svg_(self):
        try:
            return self._c.picture("svg-inline").decode()
        except Error:
            return None

    def _repr_html_(self):
        f = self.compute()
        cols = [("label", "", None), ("gain", "dB", "gain"), ("clip", "dBm", "clip"),
                ("S/N", "dB", "snr"), ("output", "dBm", "output"), ("noise", "dBm", "noise"),
                ("headroom", "dB", "headroom"), ("dynamic range", "dB", "dr")]
        esc = _html.escape
        title = self.get("id") or ""
        rows = ["<table>"]
        if title:
            rows.append("<caption>%s</caption>" % esc(str(title)))
        rows.append("<tr><th>device</th>" + "".join(
            "<th>%s%s</th>" % (esc(n), " " + esc(u) if u else "") for n, u, _ in cols) + "</tr>")
        for i in range(len(self)):
            cells = [esc(str(f["label"][i]))]
            for _, _, key in cols[1:]:
                v = f[key][i] if key in f else self.get("d%d.%s" % (i + 1, key))
                cells.append("" if v is None or _math.isnan(v) else "%.2f" % v)
            rows.append("<tr><td>%d</td>" % (i + 1) + "".join(
                "<td>%s</td>" % c for c in cells) + "</tr>")
        rows.append("</table>")
        return "\n".join(rows)

    def __repr__(self):
        return "<delvaron.Chain %r, %d devices>" % (self.get("id") or "", len(self))
