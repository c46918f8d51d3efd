#!/usr/bin/env python3
"""Runs each standard method of bench/reference and the matching Powerhunt item alternately on the
same bound, several times, prints the medians and their ratio (Powerhunt / reference, lower is
better) with the spread of the per-round ratios, and checks that Powerhunt reports exactly the
reference's solutions that its own rules admit.

Usage: compare.py [--build DIR] [--cli PROGRAM] [--runs N] [--folder DIR] [--peer] [ROW[=BOUND] ...]
Rows: heap3, heap4, heap3x4, heap4x4, loops5, mitm5 (all by default); =BOUND replaces the row's bound.
Growth rows: grow5, grow4, grow3x2 run one Powerhunt item at four bounds, each twice the last, and
print how much each doubling costs (at most 10 times is the aim); =FIRST:LAST sets the bounds;
--peer also runs the row's reference at each bound (slow: the meet in the middle grows as N^3).
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# name: (reference command, Powerhunt queue line, default bound); {n} is the bound.
ROWS = {
    "heap3": (["ref_heap_pairs", "3", "{n}"], "ADD=3,1,{n},2,64", 11700),
    "heap4": (["ref_heap_pairs", "4", "{n}"], "ADD=4,1,{n},2,64", 2200),
    # The same two items at four times the bound: how the cost grows.
    "heap3x4": (["ref_heap_pairs", "3", "{n}"], "ADD=3,1,{n},2,64", 46800),
    "heap4x4": (["ref_heap_pairs", "4", "{n}"], "ADD=4,1,{n},2,64", 8800),
    "loops5": (["ref_loops5", "{n}"], "SUM=5,2,{n},1,4,2,2,0", 500),
    "mitm5": (["ref_mitm5", "{n}"], "SUM=5,2,{n},1,4,2,2,0", 1024),
}

# name: (Powerhunt queue line, default bounds, the row whose reference is the peer, or None).
GROWTH = {
    "grow5": ("SUM=5,2,{n},1,4,2,2,0", [1024, 2048, 4096, 8192], "mitm5"),
    "grow4": ("SUM=4,2,{n},1,3,2,2,0", [1024, 2048, 4096, 8192], None),
    "grow3x2": ("SUM=3,2,{n},2,3,2,2,0", [256, 512, 1024, 2048], None),
}

# Priority 9 is the ordinary scheduling of the reference (nice 0): the program's default, idle, would
# measure the other load of the machine instead. CpuNumber 0 leaves the compute thread unpinned, as
# the reference is; the first start would pin it to the last processor of the process's mask.
SETTINGS = {"Priority": "9", "CpuNumber": "0"}


def run_timed(argv, cwd=None, stdout=None):
    """Runs argv to its end; returns (wall seconds, cpu seconds of the child)."""
    started = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def expand(words, bound):
    return [w.replace("{n}", str(bound)) for w in words]


# --- the solutions each side reports -------------------------------------------------------------


def terms_of(text):
    """'133+110+84+27' or '5*2+1' -> sorted tuple of terms."""
    terms = []
    for run in text.split("+"):
        value, _, count = run.partition("*")
        terms += [int(value)] * (int(count) if count else 1)
    return tuple(sorted(terms))


def reference_pairs(text):
    """ref_heap_pairs: {sum: set of (a, b)} of every coincidence listed."""
    found = {}
    pattern = re.compile(r"^(\d+) = (\d+)\^\d+ \+ (\d+)\^\d+ = (\d+)\^\d+ \+ (\d+)\^\d+$")
    for line in text.splitlines():
        m = pattern.match(line)
        if m:
            s, a, b, c, d = map(int, m.groups())
            found.setdefault(s, set()).update({(a, b), (c, d)})
    return found


def reference_fifths(text):
    """ref_loops5 and ref_mitm5: the set of (x, (a, b, c, d))."""
    pattern = re.compile(r"^(\d+)\^5 = (\d+)\^5 \+ (\d+)\^5 \+ (\d+)\^5 \+ (\d+)\^5$")
    found = set()
    for line in text.splitlines():
        m = pattern.match(line)
        if m:
            x, *rest = map(int, m.groups())
            found.add((x, tuple(sorted(rest))))
    return found


def powerhunt_coincidences(results):
    """Values of the "(k,a,b) at V" lines of an Add item."""
    return {int(m.group(1)) for m in re.finditer(r"^\(\d+,\d+,\d+\) at (\d+)", results, re.M)}


def powerhunt_solutions(results):
    """(x, terms) of the "(5,1,t) x=..." result lines of a Sum item."""
    found = set()
    for m in re.finditer(r"^\(\d+,1,\d+\) (\d+)=([\d+*]+)\r?$", results, re.M):
        found.add((int(m.group(1)), terms_of(m.group(2))))
    return found


def admitted_pairs(k, pairs):
    """The coincidences the Add search can see: for an even power its residue filter stores only sums
    with a term prime to each sieve prime (2 and 5 for fourth powers), so a value needs two such
    representations."""
    if k % 2 == 1:
        return {s for s, reps in pairs.items() if len(reps) >= 2}
    primes = (2, 5) if k == 4 else (2,)
    seen = set()
    for s, reps in pairs.items():
        kept = [r for r in reps if all(any(t % p for t in r) for p in primes)]
        if len(kept) >= 2:
            seen.add(s)
    return seen


def cross_check(name, reference_out, results):
    if name.startswith("heap"):
        k = 3 if name.startswith("heap3") else 4
        expected = admitted_pairs(k, reference_pairs(reference_out))
        got = powerhunt_coincidences(results)
        listed = len(reference_pairs(reference_out))
    else:
        expected = reference_fifths(reference_out)
        got = powerhunt_solutions(results)
        listed = len(expected)
    missing, extra = sorted(expected - got), sorted(got - expected)
    status = "identical" if not missing and not extra else "DIFFERENT"
    print(f"  cross-check: reference {listed}, admitted {len(expected)}, Powerhunt {len(got)}: {status}")
    for label, items in (("missing in Powerhunt", missing), ("only in Powerhunt", extra)):
        if items:
            print(f"    {label} ({len(items)}): {items[:5]}{' ...' if len(items) > 5 else ''}")
    return status == "identical"


# --- one row --------------------------------------------------------------------------------------


def prepare_template(cli, parent):
    """A work folder past its first start (processor detection done), with the settings above."""
    template = os.path.join(parent, "template")
    os.makedirs(template)
    settings = os.path.join(template, "POWERHUNT.INI")
    with open(settings, "w", newline="") as f:
        f.write("".join(f"{key}={value}\r\n" for key, value in SETTINGS.items()))
    run_timed([cli, "-W", template], stdout=subprocess.DEVNULL)
    for name in os.listdir(template):
        if name != "POWERHUNT.INI":
            os.remove(os.path.join(template, name))
    with open(settings, newline="") as f:
        lines = [line.rstrip("\r\n") for line in f if line.strip()]
    kept = [line for line in lines if line.split("=", 1)[0] not in SETTINGS]
    with open(settings, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in kept + [f"{k}={v}" for k, v in SETTINGS.items()]))
    return template


def run_powerhunt(item, args, template, parent, tag):
    """One round of the item in a fresh copy of the template: ((wall, cpu), text of SOLUTION.TXT)."""
    work = os.path.join(parent, f"work-{tag}")
    shutil.copytree(template, work)
    run_timed([args.cli, "-W", work, "add", item], stdout=subprocess.DEVNULL)
    pane_path = os.path.join(parent, "pane.txt")
    with open(pane_path, "w") as pane:
        timed = run_timed([args.cli, "-W", work], stdout=pane)
    with open(pane_path, errors="replace") as f:
        if "nothing is computed" in f.read():
            sys.exit(f"{args.cli} refused to compute (its start-up self-test failed): see {args.cli} --self-test")
    results_path = os.path.join(work, "SOLUTION.TXT")
    results = ""
    if os.path.exists(results_path):
        with open(results_path, errors="replace") as f:
            results = f.read()
    shutil.rmtree(work)
    return timed, results


def run_growth(name, bounds, args, template, parent):
    """The item at each bound, --runs rounds each; the cost of each doubling from the lowest processor
    time of the rounds, which the machine's other load disturbs least."""
    line, _, peer = GROWTH[name]
    print(f"{name}: {line.replace('{n}', 'N')} at N = {', '.join(map(str, bounds))}")
    same = True
    previous = None
    for bound in bounds:
        item = line.replace("{n}", str(bound))
        rounds = []
        for round_ in range(args.runs):
            timed, results = run_powerhunt(item, args, template, parent, f"{name}-{bound}-{round_}")
            rounds.append(timed)
        walls, cpus = [t[0] for t in rounds], [t[1] for t in rounds]
        text = (f"  N {bound}: Powerhunt wall {min(walls):.3f} … {max(walls):.3f} s, cpu {min(cpus):.3f} …"
                f" {max(cpus):.3f} s")
        if previous is not None:
            growth = min(cpus) / max(previous, 1e-3)
            text += f", x{growth:.1f} the previous bound ({'within' if growth <= 10 else 'BEYOND'} 10)"
        previous = min(cpus)
        if args.peer and peer:
            ref_argv = expand(ROWS[peer][0], bound)
            ref_argv[0] = os.path.join(args.build, "bench", "reference", ref_argv[0])
            out_path = os.path.join(parent, "reference.txt")
            with open(out_path, "w") as out:
                ref_wall, ref_cpu = run_timed(ref_argv, stdout=out)
            with open(out_path) as f:
                ref_out = f.read()
            text += f"; reference {ref_wall:.3f} s wall, ratio {min(walls) / ref_wall:.3f} … {max(walls) / ref_wall:.3f}"
            print(text, flush=True)
            same = cross_check(peer, ref_out, results) and same
        else:
            print(text, flush=True)
    return same


def run_row(name, bound, args, template, parent):
    ref_words, line, _ = ROWS[name]
    ref_argv = expand(ref_words, bound)
    ref_argv[0] = os.path.join(args.build, "bench", "reference", ref_argv[0])
    item = line.replace("{n}", str(bound))
    print(f"{name}: {' '.join([os.path.basename(ref_argv[0])] + ref_argv[1:])}  vs  {item}")

    times = {"ref": [], "ph": []}
    ref_out = results = None
    for round_ in range(args.runs):
        out_path = os.path.join(parent, "reference.txt")
        with open(out_path, "w") as out:
            times["ref"].append(run_timed(ref_argv, stdout=out))
        with open(out_path) as f:
            ref_out = f.read()

        ph, results = run_powerhunt(item, args, template, parent, f"{name}-{round_}")
        times["ph"].append(ph)
        print(f"  round {round_ + 1}: reference {times['ref'][-1][0]:.3f} s wall {times['ref'][-1][1]:.3f} s cpu,"
              f" Powerhunt {times['ph'][-1][0]:.3f} s wall {times['ph'][-1][1]:.3f} s cpu", flush=True)

    for i, label in ((0, "wall"), (1, "cpu")):
        ref = [t[i] for t in times["ref"]]
        ph = [t[i] for t in times["ph"]]
        ratios = [p / r for p, r in zip(ph, ref)]
        print(f"  {label}: median reference {statistics.median(ref):.3f} s, Powerhunt {statistics.median(ph):.3f} s,"
              f" ratio {statistics.median(ph) / statistics.median(ref):.3f} (rounds {min(ratios):.3f} … {max(ratios):.3f})")
    return cross_check(name, ref_out, results)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build", "bench"),
                        help="build folder with bench/reference and ui/console/powerhunt-cli (default build/bench)")
    parser.add_argument("--cli", help="the powerhunt-cli to measure (default: the one of --build)")
    parser.add_argument("--runs", type=int, default=5, help="rounds per row (default 5)")
    parser.add_argument("--folder", default="/dev/shm" if os.path.isdir("/dev/shm") else None,
                        help="where the work folders go (default /dev/shm, a memory file system, so that the"
                             " item's per-value file syncs do not measure the disk)")
    parser.add_argument("--peer", action="store_true", help="growth rows: also run the reference at each bound")
    parser.add_argument("rows", nargs="*", help="ROW or ROW=BOUND, or a growth row GROW or GROW=FIRST:LAST"
                                                " (default: every row but the growth rows)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.cli = os.path.abspath(args.cli or os.path.join(args.build, "ui", "console", "powerhunt-cli"))

    chosen = []
    for word in args.rows or ROWS:
        name, _, bound = word.partition("=")
        if name in GROWTH:
            bounds = GROWTH[name][1]
            if bound:
                first, _, last = bound.partition(":")
                bounds = [int(first)]
                while bounds[-1] * 2 <= int(last or first):
                    bounds.append(bounds[-1] * 2)
            chosen.append((name, bounds))
            continue
        if name not in ROWS:
            sys.exit(f"unknown row {name}; rows: {', '.join(list(ROWS) + list(GROWTH))}")
        chosen.append((name, int(bound) if bound else ROWS[name][2]))

    parent = tempfile.mkdtemp(prefix="powerhunt-compare-", dir=args.folder)
    try:
        template = prepare_template(args.cli, parent)
        same = [(run_growth if name in GROWTH else run_row)(name, bound, args, template, parent)
                for name, bound in chosen]
    finally:
        shutil.rmtree(parent, ignore_errors=True)
    sys.exit(0 if all(same) else 1)


if __name__ == "__main__":
    main()
