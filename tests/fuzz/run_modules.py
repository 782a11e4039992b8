#!/usr/bin/env python3
"""Drives gen_modules.py: evaluates generated modules (and mutated, invalid copies of them) with a
sanitizer build of `vyl` and reports every run that crashed, hung, printed a sanitizer report or
an internal error, failed a check, or rendered data other than expected.

run_modules.py --vyl BUILD/src/vyl --from N --count M [--mutate K] [--jobs J]"""
import argparse, concurrent.futures as cf, json, os, random, shutil, struct, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
BAD = ["AddressSanitizer", "LeakSanitizer", "runtime error:", "An unexpected error occurred", "UndefinedBehaviorSanitizer"]
TOKENS = ["{", "}", "(", ")", "[", "]", "->", "new", "amends", "...", "...?", "?.", "!!", "??", '"', "\\(", "#\"",
          "for (x in", "when (", "let (", "outer", "this", "super", "module", "import", "local", "hidden", "fixed",
          "const", "abstract", "open", "class", "function", "typealias", "default", "null", "9223372036854775807",
          "-9223372036854775808", "0x", "1e400", "/", "~/", "%", "**", ".", ",", ";", "=", "is", "as", "throw(", "trace(",
          "\U0001F600", "\ud800".encode("utf-16", "surrogatepass").decode("utf-16", "replace"), "\\u{D800}", "\\u{110000}",
          "List(", "Map(", "Set(", "IntSeq(0, 99999999)", "x", "k", "<", ">", "|", "*", "extends", "if (", "else"]


def mutate(text, R):
    for _ in range(R.randint(1, 4)):
        # mostly changes that keep the module parseable, so that evaluation goes on to fail
        k = R.choice([0, 1, 2, 3, 4, 4, 5, 5, 5, 6, 6, 6, 7, 8, 8, 8])
        i = R.randint(0, len(text))
        if k == 0 and text:  # delete a span
            j = min(len(text), i + R.randint(1, 12)); text = text[:i] + text[j:]
        elif k == 1:  # insert a token
            text = text[:i] + " " + R.choice(TOKENS) + " " + text[i:]
        elif k == 2 and text:  # duplicate a span
            j = min(len(text), i + R.randint(1, 40)); text = text[:j] + text[i:j] + text[j:]
        elif k == 3:  # swap two lines
            lines = text.split("\n")
            a, b = R.randrange(len(lines)), R.randrange(len(lines))
            lines[a], lines[b] = lines[b], lines[a]; text = "\n".join(lines)
        elif k == 4:  # replace a number
            digits = [p for p, c in enumerate(text) if c.isdigit()]
            if digits:
                p = R.choice(digits)
                text = text[:p] + R.choice(["0", "-1", "99999", "9223372036854775807", "1.5", "NaN"]) + text[p + 1:]
        elif k == 6:  # change a type
            for a, b in [("Int", R.choice(["String", "Int8", "Listing<Int>", "Int?", "nothing", "Dynamic"])),
                         ("List(", R.choice(["Set(", "Map(", "IntSeq(", "Pair("])), ("Listing", "Mapping"), ("new Dynamic", "new"),
                         ("(k, v)", "(k)"), ("==", "!="), ("+", R.choice(["-", "*", "/", "~/", "**", "%", "??", "|>"]))]:
                if a in text and R.random() < 0.3:
                    idx = [p for p in range(len(text)) if text.startswith(a, p)]
                    p = R.choice(idx); text = text[:p] + b + text[p + len(a):]
        elif k == 7:  # duplicate a line
            lines = text.split("\n")
            a = R.randrange(len(lines)); lines.insert(a, lines[a]); text = "\n".join(lines)
        elif k == 8:  # a value that is out of range or of another kind
            digits = [p for p, c in enumerate(text) if c.isdigit() and not text[p - 1].isalnum()]
            if digits:
                p = R.choice(digits)
                text = text[:p] + R.choice(['"s"', "null", "List()", "new Dynamic {}", "(x) -> x", "9223372036854775807 + 1",
                                            "-9223372036854775808 / -1", "1.0e308 * 10", "throw(\"t\")", "trace(1)",
                                            "IntSeq(0, 9223372036854775807).step(4611686018427387904).toList()",
                                            "\"😀\".repeat(-1)", "\"😀\".repeat(9223372036854775807)", "IntSeq(9223372036854775806, 9223372036854775807).toList()"]) + text[p + 1:]
        else:  # k == 5: replace an identifier by another one from the text
            words = [w for w in set(text.replace("(", " ").replace(")", " ").split()) if w.isidentifier()]
            if len(words) > 1:
                a, b = R.sample(words, 2); text = text.replace(a, b, 1) if R.random() < 0.5 else text.replace(a, b)
    return text


def run(vyl, d, timeout):
    """Evaluates d/main.vyl; a run that times out is tried once more with four times the time,
    since a shared machine can stall a process now and then."""
    rc, err, out = run_once(vyl, d, timeout)
    if rc is None:
        rc, err, out = run_once(vyl, d, 4 * timeout)
    return rc, err, out


def run_once(vyl, d, timeout):
    out = os.path.join(d, "out")
    shutil.rmtree(out, ignore_errors=True)
    env = dict(os.environ, NO_COLOR="1", ASAN_OPTIONS="detect_leaks=1:hard_rss_limit_mb=3000:max_allocation_size_mb=2500:allocator_may_return_null=1")
    try:
        p = subprocess.run([vyl, "eval", "--color", "never", "-m", out, "main.vyl"], cwd=d, capture_output=True,
                           timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        return None, "", out
    return p.returncode, p.stderr.decode("utf-8", "replace"), out


def compare(exp, act, path="$"):
    if isinstance(exp, dict):
        if not isinstance(act, dict): return "%s: expected object, got %r" % (path, act)
        if list(exp.keys()) != list(act.keys()): return "%s: keys %r != %r" % (path, list(exp), list(act))
        for k in exp:
            r = compare(exp[k], act[k], path + "." + k)
            if r: return r
        return None
    if exp != act or type(exp) != type(act): return "%s: expected %r, got %r" % (path, exp, act)
    return None


def one(args, seed):
    R = random.Random(seed * 7919 + 1)
    d = tempfile.mkdtemp(prefix="m%d-" % seed, dir=args.tmp)
    problems = []
    try:
        g = subprocess.run([sys.executable, os.path.join(HERE, "gen_modules.py"), str(seed), d], capture_output=True)
        if g.returncode != 0:
            problems.append("generator failed\n" + g.stderr.decode()[-2000:])
            return seed, d, problems
        rc, err, out = run(args.vyl, d, args.timeout)
        if rc is None: problems.append("valid: hang")
        elif any(b in err for b in BAD) or rc not in (0, 1): problems.append("valid: crash rc=%s\n%s" % (rc, err[-3000:]))
        elif rc != 0: problems.append("valid: error\n" + err[-3000:])
        else:
            act = json.load(open(os.path.join(out, "main.json"), encoding="utf-8"))
            exp = json.load(open(os.path.join(d, "expected.json"), encoding="utf-8"))
            if act.get("failed"):
                checks = dict(l.split("\t", 1) for l in open(os.path.join(d, "checks.txt"), encoding="utf-8", newline="").read().split("\n") if l)
                problems.append("valid: failed checks\n" + "\n".join(checks.get(str(i), "?") for i in act["failed"][:10]))
            else:
                r = compare(exp, act)
                if r: problems.append("valid: json " + r)
                # the other formats that a Python library reads back must hold the same data
                import plistlib, yaml
                for fmt, load in [("yaml", lambda b: yaml.safe_load(b.decode("utf-8"))), ("plist", plistlib.loads)]:
                    try:
                        got = load(open(os.path.join(out, "main." + fmt), "rb").read())
                    except Exception as e:
                        problems.append("valid: %s does not read back: %s" % (fmt, e)); continue
                    r = compare(exp, got)
                    if r: problems.append("valid: %s %s" % (fmt, r))
                import xml.etree.ElementTree as ET
                try:
                    ET.fromstring(open(os.path.join(out, "main.xml"), "rb").read())
                except ET.ParseError as e:
                    problems.append("valid: xml output is not well-formed: %s" % e)
                import msgpack_check
                try:
                    msgpack_check.check(open(os.path.join(out, "main.bin"), "rb").read())
                except (ValueError, IndexError, struct.error) as e:
                    problems.append("valid: binary output is not whole: %s" % e)
        for m in range(args.mutate):
            target = "main.vyl" if R.random() < 0.75 else R.choice(sorted(f for f in os.listdir(d) if f.endswith(".vyl") and not f.startswith("mut")))
            orig = open(os.path.join(d, target), encoding="utf-8").read()
            bad = mutate(orig, R)
            with open(os.path.join(d, target), "w", encoding="utf-8") as f: f.write(bad)
            rc, err, _ = run(args.vyl, d, args.timeout)
            with open(os.path.join(d, target), "w", encoding="utf-8") as f: f.write(orig)
            if rc is None or rc not in (0, 1) or any(b in err for b in BAD):
                kept = os.path.join(d, "mut%d-%s" % (m, target))
                with open(kept, "w", encoding="utf-8") as f: f.write(bad)
                problems.append("mutant %d: %s\n%s" % (m, "hang" if rc is None else "rc=%s" % rc, (err or "")[-3000:]))
    finally:
        if not problems: shutil.rmtree(d, ignore_errors=True)
    return seed, d, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vyl", required=True)
    ap.add_argument("--from", dest="start", type=int, default=0)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--mutate", type=int, default=0)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--tmp", default=tempfile.gettempdir())
    args = ap.parse_args()
    bad = 0
    with cf.ThreadPoolExecutor(args.jobs) as ex:
        for seed, d, problems in ex.map(lambda s: one(args, s), range(args.start, args.start + args.count)):
            if problems:
                bad += 1
                print("=== seed %d (%s)" % (seed, d))
                for p in problems: print(p)
                sys.stdout.flush()
    print("%d of %d seeds had problems" % (bad, args.count))


if __name__ == "__main__":
    main()
