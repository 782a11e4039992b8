#!/usr/bin/env python3
"""Runs every module under the given roots (directories are searched for *.vyl) with two vyl
binaries, in each output format given ("" is the module's own), from the module's directory,
and reports every difference in standard output, standard error or exit code. A renderer
change that must keep its output is checked with the binary before it and the one after:

    bench/renderers/same_output.py --old /tmp/vyl-before --new build/src/vyl tests/lang bench/renderers/formats
"""
import argparse, concurrent.futures, os, pathlib, subprocess, sys

ap = argparse.ArgumentParser()
ap.add_argument("--old", required=True)
ap.add_argument("--new", required=True)
ap.add_argument("--formats", default=",jsonnet,textproto,json,tcn", help="comma-separated, as -f takes them")
ap.add_argument("--jobs", type=int, default=4)
ap.add_argument("roots", nargs="+")
a = ap.parse_args()
a.old, a.new = os.path.abspath(a.old), os.path.abspath(a.new)  # modules run from their own directory
files = []
for r in a.roots:
    p = pathlib.Path(r).resolve()
    files += [p] if p.is_file() else sorted(p.rglob("*.vyl"))
formats = a.formats.split(",")
env = dict(os.environ, NO_COLOR="1")

def run(binary, f, fmt):
    cmd = [binary, "eval", "--color", "never", "--test-mode"] + (["-f", fmt] if fmt else []) + [f.name]
    try:
        p = subprocess.run(cmd, cwd=f.parent, capture_output=True, env=env, timeout=120)
        return p.returncode, p.stdout, p.stderr.replace(binary.encode(), b"VYL")
    except subprocess.TimeoutExpired:
        return "timeout", b"", b""

def case(job):
    f, fmt = job
    o, n = run(a.old, f, fmt), run(a.new, f, fmt)
    return job, o, n

jobs = [(f, fmt) for f in files for fmt in formats]
bad = 0
counts = {}
with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
    for (f, fmt), o, n in ex.map(case, jobs):
        counts[(fmt, o[0] == 0)] = counts.get((fmt, o[0] == 0), 0) + 1
        if o != n:
            bad += 1
            print(f"DIFF {f} -f {fmt or 'default'}: exit {o[0]} vs {n[0]}, out {len(o[1])} vs {len(n[1])} bytes")
for fmt in formats:
    print(f"{fmt or 'default'}: {counts.get((fmt, True), 0)} rendered, {counts.get((fmt, False), 0)} errors")
print(f"{len(jobs)} runs, {bad} differences")
sys.exit(1 if bad else 0)
