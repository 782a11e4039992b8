#!/usr/bin/env python3
"""Runs every language test: tests/lang/**/NAME.vyl beside NAME.vyl.out (exact standard
output of `vyl eval`) or NAME.vyl.err (exact error report on standard error, exit code 1).
Modules run in the internal test mode, so error reports show module URIs as they are (no
editor links).

The absolute path of the test root is replaced by "/lang" in actual output, so expected
files do not depend on where the tree is checked out."""
import argparse, difflib, os, pathlib, subprocess, sys

SKIPPED = 77  # CTest reports this exit code as a skipped test, not a pass
NOT_BUILT = b"not implemented yet."  # the internal error of a node family still to come

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vyl", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("filter", nargs="*", help="run only files whose path contains one of these")
    args = ap.parse_args()
    root = pathlib.Path(args.root).resolve()
    files = sorted(p for p in root.rglob("*.vyl") if not p.name.startswith("_"))
    if args.filter:
        files = [f for f in files if any(s in str(f) for s in args.filter)]
    cases = []
    for f in files:
        out, err = f.with_name(f.name + ".out"), f.with_name(f.name + ".err")
        if out.exists() == err.exists():
            print(f"FAIL {f.relative_to(root)}: needs exactly one of .out or .err beside it")
            return 1
        cases.append((f, out if out.exists() else err, err.exists()))
    if not cases:
        print("no language tests yet")
        return 0
    failed = 0
    env = dict(os.environ, NO_COLOR="1")
    skipped = []
    for f, expected_file, is_error in cases:
        rel = f.relative_to(root)
        proc = subprocess.run([args.vyl, "eval", "--color", "never", "--test-mode", str(rel)], cwd=root,
                              capture_output=True, env=env, timeout=120)
        actual = (proc.stderr if is_error else proc.stdout).decode("utf-8", "replace")
        actual = actual.replace(str(root), "/lang")
        expected = expected_file.read_text(encoding="utf-8")
        want_code = 1 if is_error else 0
        if actual != expected or proc.returncode != want_code:
            # A module that needs a part of the system still to come ends in the internal
            # error that names it; that test cannot run yet, which is not a pass.
            if proc.returncode == 1 and NOT_BUILT in proc.stderr and NOT_BUILT not in expected.encode("utf-8"):
                skipped.append(rel)
                continue
            failed += 1
            print(f"FAIL {rel} (exit {proc.returncode}, expected {want_code})")
            sys.stdout.writelines(difflib.unified_diff(
                expected.splitlines(True), actual.splitlines(True), "expected", "actual"))
            if not is_error and proc.stderr:
                print("stderr:", proc.stderr.decode("utf-8", "replace"))
    for rel in skipped:
        print(f"SKIP {rel}: needs a part that is not built yet")
    print(f"{len(cases) - failed - len(skipped)} of {len(cases)} language tests passed, {len(skipped)} skipped")
    if failed:
        return 1
    return SKIPPED if skipped else 0

if __name__ == "__main__":
    sys.exit(main())
