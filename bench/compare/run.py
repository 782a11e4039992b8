#!/usr/bin/env python3
"""Times Vyl against the peer language (jsonnet) on the same workloads.

Each workload is NAME.vyl and NAME.jsonnet beside this file. For each, the runner first checks
that `vyl eval -f json NAME.vyl` and `jsonnet NAME.jsonnet` print equal JSON, then times both
with hyperfine and prints one table: workload, Vyl median, peer median, ratio. A workload whose
outputs differ, or that fails on either side, is reported as such and not timed.

The peer runs under an address-space limit so that a large workload cannot take the machine
down; a peer run that hits it is reported as a failure."""
import argparse, datetime, json, os, pathlib, platform, resource, subprocess, sys, tempfile

HERE = pathlib.Path(__file__).resolve().parent
WORKLOADS = ["trivial", "fib", "templates", "chain", "strings", "generator", "services",
             "large_output"]


def limit_memory(limit_bytes):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))
    return apply


def run_once(cmd, preexec=None):
    proc = subprocess.run(cmd, capture_output=True, preexec_fn=preexec, timeout=600)
    return proc.returncode, proc.stdout, proc.stderr


def first_line(data):
    text = data.decode("utf-8", "replace").strip()
    return text.splitlines()[0] if text else "(no message)"


def median_seconds(cmd, runs, warmup, preexec=None):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", str(warmup),
                        "--runs", str(runs), "--export-json", out.name,
                        " ".join(cmd)],
                       check=True, capture_output=True, preexec_fn=preexec)
        result = json.load(open(out.name))["results"][0]
        return result["median"]


def fmt(seconds):
    if seconds is None:
        return "-"
    return f"{seconds * 1000:.1f} ms" if seconds < 10 else f"{seconds:.1f} s"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vyl", default=str(HERE.parents[1] / "build/release/src/vyl"))
    ap.add_argument("--peer", default="jsonnet")
    ap.add_argument("--runs", type=int, default=10, help="timed runs of each Vyl workload")
    ap.add_argument("--peer-runs", type=int, default=3, help="timed runs of each peer workload")
    ap.add_argument("--peer-memory-mib", type=int, default=4096)
    ap.add_argument("--write-readme", action="store_true",
                    help="replace the table in README.md beside this file")
    ap.add_argument("only", nargs="*", help="run only these workloads")
    args = ap.parse_args()

    peer_limit = limit_memory(args.peer_memory_mib * 1024 * 1024)
    rows = []
    for name in args.only or WORKLOADS:
        vyl_file, peer_file = HERE / f"{name}.vyl", HERE / f"{name}.jsonnet"
        vyl_cmd = [args.vyl, "eval", "-f", "json", str(vyl_file)]
        peer_cmd = [args.peer, str(peer_file)]
        code, vyl_out, vyl_err = run_once(vyl_cmd)
        if code != 0:
            rows.append((name, None, None, "vyl failed: " + first_line(vyl_err)))
            continue
        pcode, peer_out, peer_err = run_once(peer_cmd, peer_limit)
        if pcode != 0:
            rows.append((name, None, None, "peer failed: " + first_line(peer_err)))
            continue
        if json.loads(vyl_out) != json.loads(peer_out):
            rows.append((name, None, None, "outputs differ"))
            continue
        vyl_median = median_seconds(vyl_cmd, args.runs, 2)
        peer_median = median_seconds(peer_cmd, args.peer_runs, 0, peer_limit)
        rows.append((name, vyl_median, peer_median, ""))
        print(f"{name}: vyl {fmt(vyl_median)}, peer {fmt(peer_median)}", file=sys.stderr)

    lines = ["| workload | Vyl median | peer median | ratio | note |",
             "|---|---|---|---|---|"]
    for name, v, p, note in rows:
        ratio = f"{v / p:.3f}" if v is not None and p else "-"
        lines.append(f"| {name} | {fmt(v)} | {fmt(p)} | {ratio} | {note} |")
    table = "\n".join(lines)
    print(table)

    if args.write_readme:
        readme = HERE / "README.md"
        text = readme.read_text()
        start, end = "<!-- table -->", "<!-- /table -->"
        head, rest = text.split(start, 1)
        _, tail = rest.split(end, 1)
        stamp = (f"Run on {datetime.date.today().isoformat()}, {platform.node()} "
                 f"({os.cpu_count()} cores), {first_line(run_once([args.peer, '--version'])[1])}.")
        readme.write_text(f"{head}{start}\n{stamp}\n\n{table}\n{end}{tail}")
    return 1 if any(r[3] for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
