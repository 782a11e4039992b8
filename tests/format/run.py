#!/usr/bin/env python3
"""Runs the formatter tests through the built `vyl format`:

- fixtures: tests/format/**/NAME.vyl beside NAME.expected (exact output under grammar version 2)
  and optionally NAME.v1.expected (grammar version 1); or beside NAME.err (exact error lines on
  standard error, exit code 1). Each expected output must format to itself again.
- idempotence over the standard library sources: formatting the output again changes nothing.
- the command's modes, exit codes and errors on a scratch directory."""
import argparse, difflib, os, pathlib, shutil, subprocess, sys, tempfile

failures = []

def run(vyl, args, cwd=None, stdin=b""):
    return subprocess.run([vyl, "format", *args], cwd=cwd, input=stdin, capture_output=True, timeout=120)

def check(name, ok, detail=""):
    if not ok:
        failures.append(name)
        print(f"FAIL {name}{': ' + detail if detail else ''}")

def diff(expected, actual):
    return "".join(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True), "expected", "actual"))

def read(path):
    # Exact text: universal newlines would turn a lone carriage return into a line feed.
    return path.read_bytes().decode("utf-8")

def fixtures(vyl, root, filters):
    count = 0
    for f in sorted(root.rglob("*.vyl")):
        if filters and not any(s in str(f) for s in filters):
            continue
        rel = f.relative_to(root)
        source = read(f)
        err = f.with_suffix(".err")
        if err.exists():
            proc = run(vyl, [rel.name], cwd=f.parent)
            check(str(rel), proc.returncode == 1 and proc.stderr.decode() == err.read_text(encoding="utf-8"),
                  f"exit {proc.returncode}\n" + diff(err.read_text(encoding="utf-8"), proc.stderr.decode()))
            count += 1
            continue
        for version, suffix in (("2", ".expected"), ("1", ".v1.expected")):
            expected_file = f.with_suffix(suffix)
            if not expected_file.exists():
                check(str(rel), version == "1", "no .expected or .err beside it")
                continue
            expected = read(expected_file)
            proc = run(vyl, ["--grammar-version", version, "-"], stdin=source.encode())
            actual = proc.stdout.decode("utf-8", "replace")
            want = 0 if expected == source else 11
            check(f"{rel} (grammar {version})", actual == expected and proc.returncode == want,
                  f"exit {proc.returncode}, expected {want}\n{diff(expected, actual)}{proc.stderr.decode()}")
            again = run(vyl, ["--grammar-version", version, "-"], stdin=expected.encode())
            check(f"{rel} (grammar {version}) idempotent", again.returncode == 0 and again.stdout.decode() == expected,
                  diff(expected, again.stdout.decode()))
            count += 1
    return count

def stdlib_idempotence(vyl, stdlib):
    count = 0
    for f in sorted(stdlib.glob("*.vyl")):
        once = run(vyl, ["-"], stdin=f.read_bytes())
        check(f"stdlib {f.name} formats", once.returncode in (0, 11), once.stderr.decode())
        twice = run(vyl, ["-"], stdin=once.stdout)
        check(f"stdlib {f.name} idempotent", twice.returncode == 0 and twice.stdout == once.stdout,
              diff(once.stdout.decode(), twice.stdout.decode()))
        count += 1
    return count

def command_modes(vyl):
    with tempfile.TemporaryDirectory() as tmp:
        d = pathlib.Path(tmp)
        (d / "sub").mkdir()
        (d / "good.vyl").write_text("x = 1\n")
        (d / "bad.vyl").write_text("x   =  1\n")
        (d / "sub" / "VylProject").write_text("amends  \"vyl:Project\"\n")
        (d / "sub" / "skip.VYL").write_text("x   =  1\n")
        (d / "sub" / ".vyl").write_text("x   =  1\n")  # its extension, after the last ".", is vyl
        (d / "sub" / "notes.txt").write_text("x   =  1\n")

        p = run(vyl, ["--diff-name-only", "."], cwd=d)
        lines = sorted(p.stdout.decode().splitlines())
        check("check mode lists files that would change", p.returncode == 11 and lines == ["bad.vyl", "sub/.vyl", "sub/VylProject"],
              f"exit {p.returncode}, {lines}")
        p = run(vyl, ["--diff-name-only", "-s", "."], cwd=d)
        check("silent check mode prints nothing", p.returncode == 11 and p.stdout == b"" and p.stderr == b"")
        p = run(vyl, ["good.vyl", "good.vyl"], cwd=d)
        check("print mode prints each path once, exit 0 when unchanged", p.returncode == 0 and p.stdout == b"x = 1\n")
        p = run(vyl, ["bad.vyl", "-s"], cwd=d)
        check("print mode still prints with -s, exit 11 on change", p.returncode == 11 and p.stdout == b"x = 1\n")
        p = run(vyl, ["sub/notes.txt"], cwd=d)
        check("a file named directly is formatted whatever its extension", p.stdout == b"x = 1\n")

        os.chmod(d / "bad.vyl", 0o640)
        p = run(vyl, ["-w", "."], cwd=d)
        check("write mode rewrites changed files, prints them, exit 0",
              p.returncode == 0 and sorted(p.stdout.decode().splitlines()) == ["bad.vyl", "sub/.vyl", "sub/VylProject"]
              and (d / "bad.vyl").read_text() == "x = 1\n"
              and (d / "sub" / "VylProject").read_text() == "amends \"vyl:Project\"\n"
              and (d / "sub" / "skip.VYL").read_text() == "x   =  1\n", p.stdout.decode())
        check("write mode keeps the file's permissions", (d / "bad.vyl").stat().st_mode & 0o777 == 0o640)
        check("write mode leaves no temporary file", sorted(x.name for x in d.iterdir()) == ["bad.vyl", "good.vyl", "sub"])
        p = run(vyl, ["--diff-name-only", "."], cwd=d)
        check("after writing, nothing is left to change", p.returncode == 0 and p.stdout == b"")

        (d / "broken.vyl").write_text("x = (\n")
        p = run(vyl, ["-w", "good.vyl", "broken.vyl", "missing.vyl"], cwd=d)
        err = p.stderr.decode()
        check("errors are reported per file and the run goes on",
              p.returncode == 1 and err.startswith(
                  "Could not format `broken.vyl`: Unexpected end of file. at (1:6 - 1:6)\n"
                  "IO error while reading `missing.vyl`: ")
              and err.endswith("An error occurred during formatting.\n"), err)
        check("a file that fails to format is left as it was", (d / "broken.vyl").read_text() == "x = (\n")
        (d / "lex.vyl").write_text("x = \"abc\n")
        p = run(vyl, ["-s", "lex.vyl"], cwd=d)
        check("a lexical error names the parser error; -s drops only the closing line",
              p.returncode == 1 and p.stderr.decode().startswith("Could not format `lex.vyl`: org.vyl.parser.ParserError: ")
              and "An error occurred" not in p.stderr.decode(), p.stderr.decode())
        (d / "latin1.vyl").write_bytes(b"x = \"\xe9\"\n")
        p = run(vyl, ["latin1.vyl"], cwd=d)
        check("undecodable bytes in a file are an I/O error, told as module loading tells them",
              p.returncode == 1 and p.stderr.decode() == "IO error while reading `latin1.vyl`: Malformed UTF-8 input at "
              "byte offset 5\nAn error occurred during formatting.\n", p.stderr.decode())
        p = run(vyl, ["-"], stdin=b"x = \"\xe9\"\n")
        check("undecodable bytes on standard input are replaced", p.returncode == 0 and p.stdout.decode() == "x = \"\ufffd\"\n",
              p.stderr.decode())
        fd = os.open(d, os.O_RDONLY)
        try:
            p = subprocess.run([vyl, "format", "-", "good.vyl"], cwd=d, stdin=fd, capture_output=True, timeout=120)
        finally:
            os.close(fd)
        check("standard input that cannot be read is an I/O error, the other inputs go on",
              p.returncode == 1 and p.stdout == b"x = 1\n"
              and p.stderr == b"IO error while reading `-`: Is a directory\nAn error occurred during formatting.\n",
              f"exit {p.returncode}, {p.stdout}, {p.stderr}")
        p = run(vyl, ["--diff-name-only", "-"], stdin=b"x  = 1")
        check("standard input that would change is named -", p.returncode == 11 and p.stdout == b"-\n")
        p = run(vyl, ["-w", "-", "good.vyl"], stdin=b"x = 1\n")
        check("standard input cannot be written", p.returncode == 1 and b"Cannot write to stdin" in p.stderr, p.stderr.decode())
        p = run(vyl, ["--grammar-version", "3", "-"])
        check("an unknown grammar version is a usage error", p.returncode != 0 and b"choose from 1, 2" in p.stderr)

        # A directory that cannot be read ends the command, named (root reads any, so the command
        # runs as nobody then).
        walk = d / "walk"
        (walk / "locked").mkdir(parents=True)
        (walk / "locked" / "x.vyl").write_text("x  = 1\n")
        as_other = None
        if os.geteuid() == 0:
            os.chmod(d, 0o755)
            os.chmod(walk / "locked", 0o700)
            def as_other():
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
        else:
            os.chmod(walk / "locked", 0)
        try:
            p = subprocess.run([vyl, "format", "--diff-name-only", "walk"], cwd=d, capture_output=True, timeout=120,
                               preexec_fn=as_other)
        except (subprocess.SubprocessError, PermissionError):
            p = None  # root that may not become another user: nothing can be unreadable to it
        os.chmod(walk / "locked", 0o755)
        if p is not None:
            check("a directory that cannot be walked ends the command with its name",
                  p.returncode == 1 and p.stdout == b""
                  and p.stderr == b"Cannot read directory: Permission denied [walk/locked]\n",
                  f"exit {p.returncode}, {p.stdout}, {p.stderr}")
    return 1

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vyl", required=True)
    ap.add_argument("--root", required=True, help="the folder of the fixtures")
    ap.add_argument("--stdlib", required=True, help="the standard library sources")
    ap.add_argument("filter", nargs="*", help="run only fixtures whose path contains one of these")
    args = ap.parse_args()
    root = pathlib.Path(args.root).resolve()
    n = fixtures(args.vyl, root, args.filter)
    if not args.filter:
        n += stdlib_idempotence(args.vyl, pathlib.Path(args.stdlib))
        command_modes(args.vyl)
    print(f"{len(failures)} failures in {n} formatter checks")
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
