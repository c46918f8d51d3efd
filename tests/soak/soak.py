#!/usr/bin/env python3
"""Kill-and-restart soak of powerhunt-cli.

Runs a mixed queue once without interruption (the reference), then again in a fresh folder while
killing the program at random moments (SIGKILL mostly, SIGTERM at times) and restarting it, checking
the folder after every kill. At the end the queue must finish, every result line of the reference
must be in the results file, and every value of every general and AVL item must have its "done" line.

Then, run as root, the disk-full phase: the same queue in a folder on a small tmpfs whose space runs
out part-way through a run and comes back before the next; each run must stop by itself, saying which
file it could not write, leave the folder whole, and at the end every finding of the reference must
be in the results file and every signed line of the reference in the outbox. Without root (no tmpfs
can be mounted) the phase is skipped with a message.

    soak.py --build BUILD_FOLDER [--kills N] [--disk-full-cycles N] [--seed S] [--keep]

The seed is printed so that a failure can be replayed.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SETTINGS = ("CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nUserName=Soak Tester\r\n"
            "UserEmailAddr=soak@example.org\r\nDialup=2\r\nWorkPower=-1\r\nDisplayFrequency=1\r\n"
            "SaveFrequency=1\r\n")
# One item of each kind (the k = 4 item runs sieved; the second AVL item overflows its pool of one
# megabyte in every pass), each taking about a second, with keys that tell their done lines apart.
QUEUE = [
    "SUM=5,2,400,1,4,0,2,0",
    "SUM=3,2,150,2,2,0,2,0",
    "SUM=4,2,200,2,2,0,2,0",
    "FAST=3,2,300,1,3,0,2,1000",
    "ADD=3,1,1200,2,16",
    "ADD=3,1,450,3,1",
    "QUARN=5,100,200,2",
    "VELTO=20,1,40,16",
]
# "(k,m,n) x done in", or "(k,terms) c done in" for the AVL search.
VALUE_DONE = re.compile(r"^\((\d+),(\d+)(?:,(\d+))?\) (\d+) done in")
# Block lines: "(type,?) a-b done in" for Quarn, "VeltoT a-b done in" for Velto ("a done in" for a
# block of one value).
BLOCK_DONE = re.compile(r"^(?:\((\d+),\d+\)|Velto(\d+)) (\d+)(?:-(\d+))? done in")


def make_folder(root, name):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    with open(os.path.join(folder, "POWERHUNT.INI"), "w", newline="") as f:
        f.write(SETTINGS)
    with open(os.path.join(folder, "WORKSUM.INI"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in QUEUE))
    return folder


def run(program, folder, timeout, output=None):
    with open(output or os.path.join(folder, "out.txt"), "ab") as out:
        return subprocess.run([program, "-W", folder], stdout=out, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, timeout=timeout).returncode


def lines_of(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("latin-1").split("\r\n")


def result_lines(folder):
    """Lines that report a finding: no stamps, progress, done lines or timings."""
    found = set()
    for line in lines_of(folder, "SOLUTION.TXT"):
        if not line or line.startswith("[") or " done in " in line or "seconds" in line:
            continue
        found.add(line)
    return found


def check(checker, folder):
    result = subprocess.run([checker, folder], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("soak: folder damaged after a kill:\n" + result.stdout)


def missing_done_values(folder, queue, output=None):
    """Items whose range is not covered by done lines. FAST done lines are only shown, so they are
    read from the program's output; every other kind is read from the results file."""
    values, blocks, shown = {}, {}, {}
    output = output or os.path.join(folder, "out.txt")
    for line in open(output, "rb").read().decode("latin-1").splitlines():
        m = VALUE_DONE.match(line.strip())
        if m and m.group(3) is not None:
            shown.setdefault((int(m.group(1)), int(m.group(2))), set()).add(int(m.group(4)))
    for line in lines_of(folder, "SOLUTION.TXT"):
        m = VALUE_DONE.match(line)
        if m:
            key = (int(m.group(1)), int(m.group(2)), m.group(3) is None)
            values.setdefault(key, set()).add(int(m.group(4)))
            if m.group(3) is None:  # "(5,t) a done in" is also a Quarn block of one value
                blocks.setdefault(("QUARN", int(m.group(1))), set()).add(int(m.group(4)))
            continue
        m = BLOCK_DONE.match(line)
        if m:
            kind = "QUARN" if m.group(1) else "VELTO"
            key = (kind, int(m.group(1) or m.group(2)))
            blocks.setdefault(key, set()).update(range(int(m.group(3)), int(m.group(4) or m.group(3)) + 1))
    missing = []
    for item in queue:
        kind, fields = item.split("=")
        f = [int(x) for x in fields.split(",")]
        if kind == "FAST":
            done, wanted = shown.get((f[0], f[3]), set()), range(max(f[1], 2), f[2])
        elif kind == "SUM":
            # n may be lowered on the way, so any n counts.
            done = set().union(*[v for (k, m, avl), v in values.items() if (k, m, avl) == (f[0], f[3], False)] or [set()])
            wanted = range(max(f[1], 2), f[2])
        elif kind == "ADD":
            done = values.get((f[0], f[3], True), set())
            wanted = range(f[1] + 1, f[2] + 1)
        elif kind == "QUARN":
            done, wanted = blocks.get(("QUARN", f[0]), set()), range(f[1], f[2])
        else:
            done, wanted = blocks.get(("VELTO", f[0]), set()), range(f[1], f[2])
        lost = [v for v in wanted if v not in done]
        if lost:
            missing.append("%s: no done line for %d values, first %d" % (item, len(lost), lost[0]))
    return missing


SECONDS = re.compile(r" in \d+ seconds")


def signed_lines(folder):
    """The outbox's signed lines without their signature and timing, which differ from run to run."""
    found = set()
    for line in lines_of(folder, "LOG.TXT"):
        if " S3:" in line and not line.startswith("PASSWORD="):
            found.add(SECONDS.sub("", line[:line.index(" S3:")]))
    return found


def fill(path):
    """Writes zeros to `path` until the file system is full: what the program writes next fails as
    soon as it needs space the file system no longer has."""
    with open(path, "ab", buffering=0) as f:
        for chunk in (1 << 16, 4096, 512, 1):
            try:
                while True:
                    f.write(b"\0" * chunk)
            except OSError:
                pass


def disk_full_phase(program, checker, root, rng, cycles, expected, expected_signed):
    """Runs the queue on a tmpfs that fills up part-way through each run; returns the problems."""
    if os.geteuid() != 0:
        print("soak: disk-full phase skipped: mounting a small tmpfs needs root", flush=True)
        return []
    mount = os.path.join(root, "diskfull-mount")
    os.makedirs(mount)
    made = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m,mode=0700", "tmpfs", mount],
                          capture_output=True, text=True)
    if made.returncode != 0:
        print("soak: disk-full phase skipped: no tmpfs could be mounted (%s)" % made.stderr.strip(), flush=True)
        return []
    problems = []
    output = os.path.join(root, "diskfull-out.txt")
    filler = os.path.join(mount, "filler")
    try:
        folder = make_folder(mount, "folder")
        stopped = 0
        for cycle in range(cycles):
            child = subprocess.Popen([program, "-W", folder], stdout=open(output, "ab"), stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL)
            time.sleep(rng.uniform(0.05, 0.5))  # the whole queue takes about a second on a tmpfs
            fill(filler)
            try:
                status = child.wait(timeout=60)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
                problems.append("cycle %d: the program went on for 60 s on a full disk" % cycle)
                break
            print("soak: disk-full cycle %d: status %d" % (cycle, status), flush=True)
            if status == 1:
                stopped += 1
            elif status != 0:
                problems.append("cycle %d: exit status %d on a full disk" % (cycle, status))
            # A start while the disk is still full stops at its first write, and changes nothing for good.
            again = run(program, folder, 60, output)
            if again not in (0, 1):
                problems.append("cycle %d: exit status %d at a start on a full disk" % (cycle, again))
            check(checker, folder)
            os.remove(filler)
        text = open(output, "rb").read().decode("latin-1")
        if stopped and "No space left on device; the computation stops and the queue keeps its place." not in text:
            problems.append("no run said which file it could not write")
        status = run(program, folder, 600, output)
        check(checker, folder)
        if status != 0:
            problems.append("the last run, with space back, ended with status %d" % status)
        if [l for l in lines_of(folder, "WORKSUM.INI") if l]:
            problems.append("disk-full queue not finished")
        problems += ["disk full: result lost: " + line for line in sorted(expected - result_lines(folder))]
        problems += ["disk full: signed line lost: " + line for line in sorted(expected_signed - signed_lines(folder))]
        problems += ["disk full: " + p for p in missing_done_values(folder, QUEUE, output)]
        print("soak: disk-full phase: %d cycles, %d runs stopped by a full disk" % (cycles, stopped), flush=True)
    finally:
        subprocess.run(["umount", mount])
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--kills", type=int, default=30)
    parser.add_argument("--disk-full-cycles", type=int, default=5)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    print("soak: seed %d, %d kills" % (seed, args.kills), flush=True)
    rng = random.Random(seed)
    program = os.path.join(args.build, "ui/console/powerhunt-cli")
    checker = os.path.join(args.build, "tests/soak/soak_check")
    root = tempfile.mkdtemp(prefix="powerhunt-soak-")
    try:
        reference = make_folder(root, "reference")
        started = time.time()
        run(program, reference, 600)
        reference_seconds = time.time() - started
        expected = result_lines(reference)
        expected_signed = signed_lines(reference)
        print("soak: reference run %.1f s, %d result lines" % (reference_seconds, len(expected)), flush=True)

        soak = make_folder(root, "soak")
        sigterms = 0
        for kill in range(args.kills):
            child = subprocess.Popen([program, "-W", soak], stdout=open(os.path.join(soak, "out.txt"), "ab"),
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            time.sleep(rng.uniform(0.05, 1.5))
            how = signal.SIGTERM if rng.random() < 0.3 else signal.SIGKILL
            sigterms += how == signal.SIGTERM
            child.send_signal(how)
            try:
                child.wait(timeout=30)
            except subprocess.TimeoutExpired:
                child.kill()
                sys.exit("soak: SIGTERM did not end the program within 30 s (kill %d)" % kill)
            check(checker, soak)
        print("soak: %d kills done (%d SIGTERM); finishing the queue" % (args.kills, sigterms), flush=True)
        run(program, soak, 600)
        check(checker, soak)
        queue = [l for l in lines_of(soak, "WORKSUM.INI") if l]
        problems = []
        if queue:
            problems.append("queue not finished: %s" % queue)
        lost = expected - result_lines(soak)
        problems += ["result lost: " + line for line in sorted(lost)]
        problems += missing_done_values(soak, QUEUE)
        if args.disk_full_cycles > 0:
            problems += disk_full_phase(program, checker, root, rng, args.disk_full_cycles, expected, expected_signed)
        if problems:
            sys.exit("soak: FAILED (seed %d)\n  %s\n  folders kept in %s" % (seed, "\n  ".join(problems), root))
        print("soak: passed", flush=True)
    finally:
        if not args.keep and "FAILED" not in str(sys.exc_info()[1]):
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
