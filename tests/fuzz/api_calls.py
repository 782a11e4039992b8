#!/usr/bin/env python3
"""Calls the members of the standard library's values with edge-case arguments through one
`vyl repl` session per batch, and reports any batch whose output holds a sanitizer report, an
internal error or a crash, or that hangs.  Results are not checked: only how each call ends.

api_calls.py --vyl BUILD/src/vyl --seed N --batches B [--lines L] [--jobs J]"""
import argparse, concurrent.futures as cf, os, random, re, subprocess, sys

BAD = ["AddressSanitizer", "LeakSanitizer", "runtime error:", "An unexpected error occurred", "UndefinedBehaviorSanitizer"]
INTS = ["0", "1", "-1", "2", "3", "7", "31", "32", "63", "64", "65", "255", "256", "2147483647", "2147483648", "-2147483648",
        "-2147483649", "4294967295", "9223372036854775807", "(-9223372036854775807 - 1)", "1000000"]
FLOATS = ["0.0", "-0.0", "0.5", "1.5", "-1.5", "1.0e308", "-1.0e308", "4.9e-324", "NaN", "Infinity", "-Infinity",
          "9.223372036854776E18", "1.0e19", "2.5", "123456.789"]
STRS = ['""', '"a"', '"😀"', '"a😀b"', '"x\\u{D800}y"', '"\\u{DC00}"', '"  x  "', '"abc"', '"["', '"(a)(b)"', '"\\\\"',
        '"%s"', '"1"', '"-1"', '"1e5"', '"0x10"', '"true"', '"é"', '"ß"', '"İ"', '"ﬀ"', '"日本語"', '"9223372036854775808"',
        '"a".repeat(300)', '"\\n\\t"', '"a,b,,c,"', '"UTF-8"', '"UTF-16"', '"ISO-8859-1"', '"ms"', '"kib"', '"*.vyl"', '"{a,b}"',
        '"\\u{0}"', '"Ab"', '"1.5"', '"NaN"', '"-0"']
COLLS = ["List()", "List(1)", "List(1, 2, 3)", 'List("a", "b")', "List(null)", "List(List(1), List())", "List(3, 1, 2)",
         "IntSeq(0, 5).toList()", "Set()", "Set(1, 2)", 'Set("a")', "Map()", "Map(1, 2)", 'Map("a", 1, "b", 2)',
         "List(1.5, NaN, -0.0)", "List(1, \"a\")", "Set(1, 1.0)", "IntSeq(0, 40).toList().toSet()",
         "IntSeq(0, 200).map((i) -> (i * 37) % 17).toList()", "IntSeq(0, 300).map((i) -> \"k\\(i % 50)😀\").toList()",
         "IntSeq(0, 200).toList().toSet()", "IntSeq(0, 100).toList().toMap((i) -> i % 30, (i) -> i)",
         "List(NaN, 1.0, NaN, -0.0, 0.0, Infinity)", "Set(NaN, NaN, 0.0, -0.0)", "Map(NaN, 1, NaN, 2)"]
OBJS = ["new Listing { 1; 2 }", "new Listing {}", "sl", "slBad", 'new Mapping { ["a"] = 1 }', "new Mapping {}", "sm", "smBad",
        "new Dynamic { a = 1; 2 }", "new Dynamic {}", 'new Dynamic { ["k"] = "v" }', "sd", "sdBad"]
# Objects defined once per session, so that calls meet members computed (or failed) by earlier calls.
SHARED = ["sl = new Listing { for (i in IntSeq(0, 40)) { i * 3 } }",
          'slBad = new Listing { 1; throw("bad element"); for (i in IntSeq(0, 30)) { i } }',
          'sm = new Mapping { for (i in IntSeq(0, 40)) { ["k\\(i)"] = i } }',
          'smBad = new Mapping { ["a"] = 1; ["b"] = throw("bad value"); for (i in IntSeq(0, 20)) { [i] = i } }',
          'sd = new Dynamic { a = 1; b = a + 1; c { d = b }; "e"; ["k"] = 2 }',
          'sdBad = new Dynamic { a = throw("bad member"); b = 2; "e"; ["k"] = b }']
FUNS = ["(x) -> x", "(x, y) -> x", "(x) -> true", "(x) -> null", "(a, b) -> a < b", "(x, y, z) -> x", "(x) -> List(x)",
        "(x) -> 0", "(a, b) -> 1", "(x) -> \"s\"", "() -> 1", "(x) -> throw(\"t\")", "(a, b) -> true", "(a, b) -> null",
        "(a, b) -> a", "(x) -> NaN", "(a, b) -> a.zz", "(a, b, c) -> a", "(a, b) -> List(a, b)", "(x) -> x == x"]
OTHER = ["1.s", "0.ms", "-5.min", "1.5.h", "9223372036854775807.ns", "NaN.s", "1.b", "1.5.kib", "-1.mb",
         "9223372036854775807.pb", "IntSeq(0, 10)", "IntSeq(10, 0).step(-3)", "IntSeq(9223372036854775800, 9223372036854775807)",
         "IntSeq(-9223372036854775807 - 1, 9223372036854775807).step(4611686018427387904)", "Bytes()", "Bytes(1, 2, 255)", '"abc".encodeToBytes("UTF-8")',
         "Pair(1, 2)", 'Regex("a+")', 'Regex("")', 'Regex("(a)|b")', "true", "false", "null", "Infinity.s"]
POOL = INTS + FLOATS + STRS + COLLS + OBJS + FUNS + OTHER
RECEIVERS = {
    "Int": INTS, "Float": FLOATS, "String": STRS, "List": [c for c in COLLS if c.startswith(("List", "IntSeq")) and "toSet" not in c and "toMap" not in c],
    "Set": [c for c in COLLS if "Set" in c], "Map": [c for c in COLLS if c.startswith("Map") or "toMap" in c],
    "Listing": OBJS[:4], "Mapping": OBJS[4:8], "Dynamic": OBJS[8:], "Duration": OTHER[:6] + ["Infinity.s"],
    "DataSize": OTHER[6:10], "IntSeq": OTHER[10:14], "Bytes": OTHER[14:17], "Pair": ["Pair(1, 2)"],
    "Regex": OTHER[18:21], "Boolean": ["true", "false"], "math": ["math"],
}


def members(vyl, recv):
    """The method and property names of a receiver, from the lists the not-found errors offer."""
    text = subprocess.run([vyl, "repl"], input=('import "vyl:math"\n%s.zzNoSuch()\n%s.zzNoSuch\n:quit\n' % (recv, recv)).encode(),
                          capture_output=True, timeout=120).stdout.decode("utf-8", "replace")
    text = re.sub(r"\x1b\[[0-9;]*m", "", text)
    out = {"methods": [], "properties": []}
    for kind, head in [("methods", "Available methods"), ("properties", "Available properties")]:
        i = text.find(head)
        if i < 0: continue
        for line in text[i:].splitlines()[1:]:
            if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", line.strip()): break
            out[kind].append(line.strip())
    return out


def batch(args, table, seed):
    R = random.Random(seed)
    lines = ['import "vyl:math"'] + SHARED
    for _ in range(args.lines):
        if R.random() < 0.25:  # an operator between two values of any kinds
            op = R.choice(["+", "-", "*", "/", "~/", "%", "**", "==", "!=", "<", ">", "<=", ">=", "&&", "||", "??", "|>", "is", "as"])
            right = R.choice(POOL) if op not in ("is", "as") else R.choice(["Int", "String", "List<Int>", "Listing<String>", "Number",
                                                                             "Duration", "Int8", "UInt", "Map<String, Int>", "Dynamic"])
            lines.append("(%s) %s (%s)" % (R.choice(POOL), op, right) if op not in ("is", "as") else "(%s) %s %s" % (R.choice(POOL), op, right))
            continue
        cls = R.choice(list(table))
        recv = R.choice(RECEIVERS[cls])
        ms = table[cls]
        if ms["properties"] and (R.random() < 0.3 or not ms["methods"]):
            lines.append("(%s).%s" % (recv, R.choice(ms["properties"])))
        elif ms["methods"]:
            n = R.choice([0, 1, 1, 1, 2, 2, 3])
            call = "(%s).%s(%s)" % (recv, R.choice(ms["methods"]), ", ".join(R.choice(POOL) for _ in range(n)))
            if R.random() < 0.3:  # go on from the result with a member of any class
                other = table[R.choice(list(table))]
                if other["methods"]:
                    call += ".%s(%s)" % (R.choice(other["methods"]), ", ".join(R.choice(POOL) for _ in range(R.choice([0, 1, 1, 2]))))
            lines.append(call)
    text = "\n".join(lines) + "\n:quit\n"
    # A call may rightly ask for more memory than the machine has; the sanitizer's limit ends it.
    env = dict(os.environ, ASAN_OPTIONS="hard_rss_limit_mb=3000:max_allocation_size_mb=2500:allocator_may_return_null=1")
    try:
        p = subprocess.run([args.vyl, "repl"], input=text.encode(), capture_output=True, timeout=args.timeout, env=env)
    except subprocess.TimeoutExpired:
        return seed, "hang", text
    out = (p.stdout + p.stderr).decode("utf-8", "replace")
    if p.returncode != 0 or any(b in out for b in BAD):
        return seed, "rc=%d\n%s" % (p.returncode, "\n".join(l for l in out.splitlines() if any(b in l for b in BAD + ["ERROR", "SUMMARY"]))[:3000]), text
    return seed, None, text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vyl", required=True)
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--batches", type=int, default=10)
    ap.add_argument("--lines", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--save", default="/tmp")
    args = ap.parse_args()
    table = {}
    for cls, recvs in RECEIVERS.items():
        table[cls] = members(args.vyl, recvs[0] if recvs[0][:2] not in ("sl", "sm", "sd") else recvs[1])
    print("members:", {k: len(v["methods"]) + len(v["properties"]) for k, v in table.items()})
    bad = 0
    with cf.ThreadPoolExecutor(args.jobs) as ex:
        for seed, problem, text in ex.map(lambda s: batch(args, table, s), range(args.seed, args.seed + args.batches)):
            if problem:
                bad += 1
                path = "%s/api-%d.txt" % (args.save, seed)
                open(path, "w", encoding="utf-8").write(text)
                print("=== batch %d (%s): %s" % (seed, path, problem)); sys.stdout.flush()
    print("%d of %d batches had problems" % (bad, args.batches))


if __name__ == "__main__":
    main()
