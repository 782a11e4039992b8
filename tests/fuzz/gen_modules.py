#!/usr/bin/env python3
"""Random self-checking Vyl modules.

gen_modules.py SEED DIR writes DIR/main.vyl and the sibling modules it imports.  Every check in
main.vyl compares a computed value with one this generator worked out itself, or with an
equivalent slower form (a fold against a `for` generator, `sort()` against an insertion sort, a
typed object against a `Dynamic`).  The module lists the names of the failed checks in `failed`
and writes itself in every output format through `output.files`, so one `vyl eval -m OUT` run
exercises evaluation and all renderers.  OUT/main.json holds the rendered data, which the driver
compares with DIR/expected.json."""
import json, os, random, sys

ALPHABET = list("abcxyz ,.-_") + ["é", "ü", "日", "本", "😀", "𝄞", "🎉", "\u00a0", "Ω", "\t", "\"", "\\", "$", "#"]
# characters that the output formats treat specially, used in texts and keys now and then
SYNTAX = [":", "#", "?", "[", "]", "{", "}", "!", "&", "*", "|", ">", "%", "@", "`", "'", "\n", "\r", "\u2028", "\u0085",
          "\ufeff", "~", "=", "- ", ": ", " #", "<", "&amp;", "]]>", "yes", "null", "0x1", "1e3", ".inf", "---", "\\u", "\\"]


def vstr(s):
    out = []
    for ch in s:
        c = ord(ch)
        if ch == "\\": out.append("\\\\")
        elif ch == '"': out.append('\\"')
        elif ch == "\n": out.append("\\n")
        elif ch == "\t": out.append("\\t")
        elif ch == "\r": out.append("\\r")
        elif c < 0x20 or c == 0x7f or (c > 0x7e and (c < 0xa0 or c > 0x2fff) and c < 0x10000): out.append("\\u{%X}" % c)
        else: out.append(ch)
    return '"' + "".join(out) + '"'


def lit(v):
    """A Vyl expression for a Python value."""
    if v is None: return "null"
    if v is True: return "true"
    if v is False: return "false"
    if isinstance(v, int): return str(v) if v >= 0 else "(%d)" % v
    if isinstance(v, str): return vstr(v)
    if isinstance(v, tuple) and len(v) == 3 and v[0] == "set":
        return "Set(" + ", ".join(lit(x) for x in v[1]) + ")"
    if isinstance(v, list): return "List(" + ", ".join(lit(x) for x in v) + ")"
    if isinstance(v, dict): return "Map(" + ", ".join(lit(k) + ", " + lit(x) for k, x in v.items()) + ")"
    raise TypeError(v)


def split_dropping_trailing(s, t):
    """`split` keeps no trailing empty pieces (and a text without the separator is one piece)."""
    if t not in s: return [s]
    pieces = s.split(t)
    while pieces and pieces[-1] == "": pieces.pop()
    return pieces


def vset(xs):
    """A set literal keeping the first-seen order (sets are ordered by insertion)."""
    seen = []
    for x in xs:
        if x not in seen: seen.append(x)
    return ("set", seen, None)


class Gen:
    def __init__(self, seed):
        self.R = random.Random(seed)
        self.decls = []       # module-level declarations of main.vyl
        self.checks = []      # (actual expression, expected expression)
        self.data = []        # (name, expression, JSON value) rendered in every format
        self.files = {}       # sibling modules
        self.n = 0
        self.pre_data = []    # module properties declared among the declarations, rendered first

    def fresh(self, p="v"):
        self.n += 1
        return "%s%d" % (p, self.n)

    def check(self, actual, expected):
        self.checks.append((actual, expected))

    # ---- scalar expressions with a known value ----------------------------------------
    def int_expr(self, env, depth=0):
        R = self.R
        k = R.randint(0, 9 if depth < 3 else 1)
        if k == 0 or depth > 4:
            v = R.randint(-50, 50)
            return lit(v), v
        if k == 1 and env:
            name, v = R.choice(env)
            return name, v
        if k in (2, 3):
            a, av = self.int_expr(env, depth + 1)
            b, bv = self.int_expr(env, depth + 1)
            op = R.choice(["+", "-", "*"])
            if op == "*" and (abs(av) > 10000 or abs(bv) > 10000): op = "+"
            return "(%s %s %s)" % (a, op, b), {"+": av + bv, "-": av - bv, "*": av * bv}[op]
        if k == 4:
            a, av = self.int_expr(env, depth + 1)
            b, bv = self.int_expr(env, depth + 1)
            c, cv = self.int_expr(env, depth + 1)
            cmp = R.choice(["<", "<=", "==", "!=", ">", ">="])
            t = {"<": av < bv, "<=": av <= bv, "==": av == bv, "!=": av != bv, ">": av > bv, ">=": av >= bv}[cmp]
            d, dv = self.int_expr(env, depth + 1)
            return "(if (%s %s %s) %s else %s)" % (a, cmp, b, c, d), cv if t else dv
        if k == 5:
            name = self.fresh("l")
            a, av = self.int_expr(env, depth + 1)
            b, bv = self.int_expr(env + [(name, av)], depth + 1)
            return "(let (%s = %s) %s)" % (name, a, b), bv
        if k == 6:
            a, av = self.int_expr(env, depth + 1)
            b = R.randint(1, 9)
            av2 = abs(av)
            return "(%s.abs ~/ %d)" % (a, b), av2 // b
        if k == 7:
            a, av = self.int_expr(env, depth + 1)
            b = R.randint(1, 9)
            return "(%s.abs %% %d)" % (a, b), abs(av) % b
        if k == 8:
            xs = [R.randint(-20, 20) for _ in range(R.randint(1, 5))]
            f = R.choice(["max", "min", "length", "first", "last"])
            v = {"max": max(xs), "min": min(xs), "length": len(xs), "first": xs[0], "last": xs[-1]}[f]
            return "%s.%s" % (lit(xs), f), v
        s = self.rand_str(0, 6)
        return "%s.length" % vstr(s), len(s)

    def rand_str(self, lo=0, hi=8):
        pool = ALPHABET + SYNTAX if self.R.random() < 0.3 else ALPHABET
        return "".join(self.R.choice(pool) for _ in range(self.R.randint(lo, hi)))

    # ---- features ----------------------------------------------------------------------
    def arithmetic(self):
        for _ in range(self.R.randint(1, 4)):
            e, v = self.int_expr([])
            self.check(e, lit(v))

    def strings(self):
        R = self.R
        s = self.rand_str(0, 10)
        t = self.rand_str(1, 3)
        name = self.fresh("s")
        self.decls.append("local %s = %s" % (name, vstr(s)))
        n = R.randint(0, len(s) + 1)
        self.check("%s.length" % name, lit(len(s)))
        self.check("%s.reverse()" % name, lit(s[::-1]))
        self.check("%s.take(%d)" % (name, n), lit(s[:n]))
        self.check("%s.drop(%d)" % (name, n), lit(s[n:]))
        self.check("%s.contains(%s)" % (name, vstr(t)), lit(t in s))
        self.check("%s.startsWith(%s)" % (name, vstr(t)), lit(s.startswith(t)))
        self.check("%s.endsWith(%s)" % (name, vstr(t)), lit(s.endswith(t)))
        self.check("%s.chars" % name, lit(list(s)))
        self.check("%s.codePoints" % name, lit([ord(c) for c in s]))
        self.check("(%s + %s).length" % (name, vstr(t)), lit(len(s) + len(t)))
        self.check("%s.replaceAll(%s, \"<>\")" % (name, vstr(t)), lit(s.replace(t, "<>")))
        self.check("%s.split(%s)" % (name, vstr(t)), lit(split_dropping_trailing(s, t)))
        if t in s:
            self.check("%s.indexOf(%s)" % (name, vstr(t)), lit(s.index(t)))
            self.check("%s.lastIndexOf(%s)" % (name, vstr(t)), lit(s.rindex(t)))
        a = R.randint(0, len(s)); b = R.randint(a, len(s))
        self.check("%s.substring(%d, %d)" % (name, a, b), lit(s[a:b]))
        w = R.randint(0, 14)
        self.check("%s.padStart(%d, \"😀\")" % (name, w), lit(s.rjust(w, "😀")))
        self.check("%s.padEnd(%d, \"*\")" % (name, w), lit(s.ljust(w, "*")))
        self.check("\"<\\(%s)|\\(%s.length)>\"" % (name, name), lit("<%s|%d>" % (s, len(s))))
        self.check("%s.chars.fold(\"\", (acc, c) -> c + acc)" % name, lit(s[::-1]))
        self.check("%s.codePoints.map((c) -> c.toChar()).join(\"\")" % name, lit(s))
        self.check("%s.isEmpty" % name, lit(len(s) == 0))
        self.data.append((self.fresh("str"), name, s))
        # raw and multi-line forms of the same text
        if not any(c in s for c in "#\\\"\t\n\r\u2028\u0085\ufeff"):
            self.check('#"%s"#' % s, vstr(s))

    def lists(self):
        R = self.R
        xs = [R.randint(-30, 30) for _ in range(R.randint(0, 12))]
        ys = [R.randint(-30, 30) for _ in range(R.randint(0, 8))]
        a, b = self.fresh("xs"), self.fresh("ys")
        self.decls.append("local %s = %s" % (a, lit(xs)))
        self.decls.append("local %s = %s" % (b, lit(ys)))
        k = R.randint(-10, 10)
        m = R.randint(1, 4)
        self.check("%s.sort()" % a, lit(sorted(xs)))
        self.check("%s.sort()" % a, "isort(%s)" % a)
        self.check("%s.sortWith((p, q) -> p > q)" % a, lit(sorted(xs, reverse=True)))
        self.check("%s.reverse()" % a, lit(xs[::-1]))
        self.check("%s.distinct" % a, lit(list(dict.fromkeys(xs))))
        self.check("%s.fold(0, (acc, x) -> acc + x)" % a, lit(sum(xs)))
        self.check("%s.fold(0, (acc, x) -> acc + x)" % a,
                   "new Listing { for (x in %s) { x } }.toList().fold(0, (acc, x) -> acc + x)" % a)
        self.check("%s.map((x) -> x * %d + %d)" % (a, m, k), lit([x * m + k for x in xs]))
        self.check("%s.map((x) -> x * %d + %d)" % (a, m, k),
                   "new Listing { for (x in %s) { x * %d + %d } }.toList()" % (a, m, k))
        self.check("%s.filter((x) -> x > %d)" % (a, k), lit([x for x in xs if x > k]))
        self.check("%s.filter((x) -> x > %d)" % (a, k),
                   "new Listing { for (x in %s) { when (x > %d) { x } } }.toList()" % (a, k))
        self.check("%s.count((x) -> x > %d)" % (a, k), lit(len([x for x in xs if x > k])))
        self.check("%s.every((x) -> x > %d)" % (a, k), lit(all(x > k for x in xs)))
        self.check("%s.any((x) -> x > %d)" % (a, k), lit(any(x > k for x in xs)))
        self.check("%s + %s" % (a, b), lit(xs + ys))
        self.check("(%s + %s).length" % (a, b), lit(len(xs) + len(ys)))
        self.check("%s.flatMap((x) -> List(x, -x))" % a, lit([z for x in xs for z in (x, -x)]))
        n = R.randint(0, len(xs) + 2)
        self.check("%s.take(%d)" % (a, n), lit(xs[:n]))
        self.check("%s.drop(%d)" % (a, n), lit(xs[n:]))
        self.check("%s.contains(%d)" % (a, k), lit(k in xs))
        self.check("%s.isEmpty" % a, lit(not xs))
        self.check("%s.firstOrNull" % a, lit(xs[0] if xs else None))
        self.check("%s.lastOrNull" % a, lit(xs[-1] if xs else None))
        if xs:
            i = R.randrange(len(xs))
            self.check("%s[%d]" % (a, i), lit(xs[i]))
            self.check("%s.indexOf(%d)" % (a, xs[i]), lit(xs.index(xs[i])))
            self.check("%s.max" % a, lit(max(xs)))
        self.check("%s.getOrNull(%d)" % (a, len(xs)), "null")
        self.check("%s.zip(%s).map((p) -> p.first - p.second)" % (a, b),
                   lit([p - q for p, q in zip(xs, ys)]))
        g = {}
        for x in xs: g.setdefault(abs(x) % 3, []).append(x)
        self.check("%s.groupBy((x) -> x.abs %% 3)" % a, lit(g))
        self.check("%s.toSet()" % a, lit(vset(xs)))
        self.check("%s.toSet().toList()" % a, lit(list(dict.fromkeys(xs))))
        self.check("%s.toListing().toList()" % a, lit(xs))
        self.check("%s.isDistinct" % a, lit(len(set(xs)) == len(xs)))
        self.data.append((self.fresh("list"), a, xs))

    def sets_maps(self):
        R = self.R
        shared = [R.randint(0, 25) for _ in range(R.randint(0, 15))]
        extra = [R.randint(0, 25) for _ in range(R.randint(0, 15))]
        s, a, b = self.fresh("shared"), self.fresh("sa"), self.fresh("sb")
        self.decls.append("local %s = %s" % (s, lit(shared)))
        self.decls.append("local %s = %s.toSet()" % (a, s))
        self.decls.append("local %s = (%s + %s).toSet()" % (b, s, lit(extra)))
        A, B = vset(shared), vset(shared + extra)
        av, bv = A[1], B[1]
        self.check("%s.length" % a, lit(len(av)))
        self.check("%s + %s" % (a, b), lit(vset(av + bv)))
        self.check("%s.intersect(%s)" % (b, a), lit(vset([x for x in bv if x in av])))
        self.check("%s.difference(%s)" % (b, a), lit(vset([x for x in bv if x not in av])))
        self.check("(%s + %s).length" % (a, b), lit(len(bv)))
        self.check("%s.toList().sort()" % b, "isort(%s.toList())" % b)
        self.check("%s.toList().sort()" % b, lit(sorted(bv)))
        self.check("%s == %s" % (a, lit(("set", list(reversed(av)), None))), "true")
        self.check("%s.map((x) -> x %% 4)" % b, lit(vset([x % 4 for x in bv])))
        self.check("%s.filter((x) -> x > 10).length" % b, lit(len([x for x in bv if x > 10])))
        q = R.randint(0, 25)
        self.check("%s.contains(%d)" % (b, q), lit(q in bv))
        # maps from the shared list
        mp = self.fresh("mp")
        m = {}
        for x in shared + extra: m[x] = x * x
        self.decls.append("local %s = (%s + %s).toMap((x) -> x, (x) -> x * x)" % (mp, s, lit(extra)))
        self.check("%s" % mp, lit(m))
        self.check("%s.keys" % mp, lit(vset(list(m.keys()))))
        self.check("%s.values" % mp, lit(list(m.values())))
        self.check("%s.length" % mp, lit(len(m)))
        self.check("%s.containsKey(%d)" % (mp, q), lit(q in m))
        self.check("%s.getOrNull(%d)" % (mp, q), lit(m.get(q)))
        self.check("%s.filter((k, v) -> k > 12)" % mp, lit({k: v for k, v in m.items() if k > 12}))
        self.check("%s.mapValues((k, v) -> v - k)" % mp, lit({k: v - k for k, v in m.items()}))
        self.check("%s.fold(0, (acc, k, v) -> acc + v)" % mp, lit(sum(m.values())))
        self.check("%s.remove(%d)" % (mp, q), lit({k: v for k, v in m.items() if k != q}))
        m2 = dict(m); m2[q] = -1
        self.check("%s.put(%d, -1)" % (mp, q), lit(m2))
        other = {R.randint(0, 30): R.randint(0, 9) for _ in range(R.randint(0, 6))}
        m3 = dict(m); m3.update(other)
        self.check("%s + %s" % (mp, lit(other)), lit(m3))
        self.check("%s.toMapping().toMap()" % mp, lit(m))
        self.check("%s.entries.map((e) -> e.first + e.second)" % mp, lit([k + v for k, v in m.items()]))
        self.check("%s.keys.toList().sort()" % mp, "isort(%s.keys.toList())" % mp)

    def listing_gen(self):
        R = self.R
        xs = [R.randint(-9, 9) for _ in range(R.randint(0, 7))]
        ys = [R.randint(-9, 9) for _ in range(R.randint(0, 4))]
        k = R.randint(-5, 5)
        flag = R.random() < 0.5
        body = ["100", "for (x in %s) { when (x > %d) { x * 2 } else { x - 1 } }" % (lit(xs), k),
                "...%s" % lit(ys), "when (%s) { 7 } else { 8 }" % lit(flag)]
        exp = [100] + [x * 2 if x > k else x - 1 for x in xs] + ys + [7 if flag else 8]
        name = self.fresh("lst")
        self.decls.append("local %s = new Listing { %s }" % (name, "; ".join(body)))
        self.check("%s.toList()" % name, lit(exp))
        cur, cur_v = name, exp
        for level in range(R.randint(1, 5)):
            nm = self.fresh("lst")
            parts = []
            nv = list(cur_v)
            for _ in range(R.randint(0, 2)):
                if nv:
                    i = R.randrange(len(nv)); v = R.randint(-99, 99)
                    if any(p.startswith("[%d]" % i) for p in parts): continue
                    parts.append("[%d] = %s" % (i, lit(v))); nv[i] = v
            if R.random() < 0.5:
                zs = [R.randint(0, 5) for _ in range(R.randint(0, 3))]
                parts.append("for (i, z in %s) { z + i }" % lit(zs)); nv += [z + i for i, z in enumerate(zs)]
            if R.random() < 0.4:
                parts.append("...%s" % cur); nv += self.resolve_len(cur_v)
            if R.random() < 0.3 and nv and not any(p.startswith("[0] =") for p in parts):
                # `this` is the final object, so the length is the one of the listing read
                parts.append("[0] = this.length"); nv[0] = "LEN"
            self.decls.append("local %s = (%s) { %s }" % (nm, cur, "; ".join(parts)))
            cur, cur_v = nm, nv
            self.check("%s.toList()" % nm, lit(self.resolve_len(nv)))
            self.check("%s.length" % nm, lit(len(nv)))
        self.data.append((self.fresh("listing"), cur, self.resolve_len(cur_v)))

    @staticmethod
    def resolve_len(xs):
        return [len(xs) if x == "LEN" else x for x in xs]

    def mapping_gen(self):
        R = self.R
        src = {self.rand_key(): R.randint(0, 50) for _ in range(R.randint(0, 6))}
        sp = {self.rand_key(): R.randint(0, 50) for _ in range(R.randint(0, 3))}
        sp = {k: v for k, v in sp.items() if k + "!" not in src and k not in [kk + "!" for kk in src]}
        name = self.fresh("mpg")
        flag = R.random() < 0.5
        self.decls.append('local %s = new Mapping { for (k, v in %s) { [k + "!"] = v + 1 }; ...%s; when (%s) { ["w"] = 0 } }'
                          % (name, lit(src), lit(sp), lit(flag)))
        exp = {k + "!": v + 1 for k, v in src.items()}
        for kk, v in sp.items(): exp[kk] = v
        if flag:
            exp["w"] = 0
        if flag and ("w" in sp or "w" in [k + "!" for k in src]):
            self.decls.pop()
            return
        self.check("%s.toMap()" % name, lit(exp))
        cur, cur_v = name, exp
        for _ in range(R.randint(1, 4)):
            nm = self.fresh("mpg")
            nv = dict(cur_v)
            parts = []
            done = set()
            for _ in range(R.randint(0, 3)):
                kk = R.choice(list(nv.keys()) + [self.rand_key()]) if nv else self.rand_key()
                if kk in done: continue
                done.add(kk)
                v = R.randint(-9, 9)
                parts.append("[%s] = %s" % (vstr(kk), lit(v))); nv[kk] = v
            self.decls.append("local %s = (%s) { %s }" % (nm, cur, "; ".join(parts)))
            self.check("%s.toMap()" % nm, lit(nv))
            self.check("%s.length" % nm, lit(len(nv)))
            cur, cur_v = nm, nv
        for kk in list(cur_v)[:2]:
            self.check("%s[%s]" % (cur, vstr(kk)), lit(cur_v[kk]))
            self.check("%s.containsKey(%s)" % (cur, vstr(kk)), "true")
        self.check("%s.getOrNull(\"no such key\")" % cur, "null")
        self.data.append((self.fresh("mapping"), cur, cur_v))
        # defaults of a mapping of objects
        d = self.fresh("dm")
        x0 = R.randint(0, 9)
        self.decls.append("local %s = new Mapping { default { x = %d; y = x + 1 }; [\"a\"] { x = 5 }; [\"b\"] {} }" % (d, x0))
        self.check("%s[\"a\"].y" % d, "6")
        self.check("%s[\"b\"].y" % d, lit(x0 + 1))
        dl = self.fresh("dl")
        self.decls.append("local %s = new Mapping { default = (key) -> new Dynamic { name = key; len = name.length } ; [\"日本😀\"] { extra = 1 } }" % dl)
        self.check("%s[\"日本😀\"].len" % dl, "3")
        self.check("%s[\"日本😀\"].extra" % dl, "1")
        ld = self.fresh("ld")
        self.decls.append("local %s = new Listing { default = (i) -> new Dynamic { idx = i * 10 }; new { other = 1 }; new {} }" % ld)
        self.check("%s[0].idx + %s[0].other" % (ld, ld), "1")
        self.check("%s[1].idx" % ld, "10")

    def rand_key(self):
        return self.rand_str(1, 4).replace("\t", "t")

    def objects(self):
        """A deep amends chain of dynamic objects with late-bound members."""
        R = self.R
        names = ["p%d" % i for i in range(R.randint(2, 6))]
        defs = {}
        for i, nm in enumerate(names):
            defs[nm] = self.rand_def(names[:i])
        chain = [dict(defs)]
        first = self.fresh("obj")
        self.decls.append("local %s = new Dynamic { %s; inner { sum = outer.%s + 1; local up = outer; f = (z) -> z + up.%s } }" % (
            first, "; ".join("%s = %s" % (nm, self.def_expr(defs[nm])) for nm in names), names[0], names[-1]))
        cur = first
        for level in range(R.randint(1, 6)):
            nm = self.fresh("obj")
            over = {}
            for _ in range(R.randint(0, 2)):
                i = R.randrange(len(names))
                over[names[i]] = self.override_def(names[i], names[:i], defs[names[i]])
            body = "; ".join("%s = %s" % (k, self.def_expr(v)) for k, v in over.items())
            self.decls.append("local %s = (%s) { %s }" % (nm, cur, body))
            defs = dict(defs); defs.update(over)
            vals = self.eval_defs(defs)
            for k in names:
                self.check("%s.%s" % (nm, k), lit(vals[k]))
            self.check("%s.inner.sum" % nm, lit(vals[names[0]] + 1))
            self.check("%s.inner.f.apply(3)" % nm, lit(vals[names[-1]] + 3))
            cur = nm
        vals = self.eval_defs(defs)
        d = self.fresh("dyn")
        self.decls.append("local %s = new Dynamic { %s }" % (d, "; ".join("%s = %s" % (k, lit(vals[k])) for k in names)))
        self.check("%s.toMap().remove(\"inner\")" % cur, "%s.toMap()" % d)
        self.check("%s.toMap().remove(\"inner\")" % cur, lit({k: vals[k] for k in names}))
        out = {k: vals[k] for k in names}
        out["inner"] = {"sum": vals[names[0]] + 1}
        # null properties are left out of the rendered objects
        self.data.append((self.fresh("chain"), "(%s) { inner { f = null } }" % cur, dict(out, inner={"sum": vals[names[0]] + 1})))

    def rand_def(self, earlier):
        R = self.R
        if earlier and R.random() < 0.6:
            return ("ref", R.choice(earlier), R.randint(-5, 5))
        return ("lit", R.randint(-20, 20))

    def override_def(self, name, earlier, prev):
        """A new definition of a member, sometimes built on the one it overrides."""
        if prev is not None and self.R.random() < 0.35:
            return ("sup", name, prev, self.R.randint(-5, 5))
        return self.rand_def(earlier)

    def def_expr(self, d):
        if d[0] == "lit": return lit(d[1])
        if d[0] == "sup": return "super.%s + %s" % (d[1], lit(d[3]))
        return "%s + %s" % (d[1], lit(d[2]))

    def eval_defs(self, defs):
        vals = {}
        def ev_def(d):
            if d[0] == "lit": return d[1]
            if d[0] == "sup": return ev_def(d[2]) + d[3]
            return ev(d[1]) + d[2]
        def ev(k):
            if k not in vals:
                vals[k] = ev_def(defs[k])
            return vals[k]
        for k in defs: ev(k)
        return vals

    def classes(self):
        R = self.R
        depth = R.randint(1, 4)
        cls = [self.fresh("C") for _ in range(depth)]
        order = []          # property names in declaration order
        kinds = {}          # name -> set of modifiers
        defs = {}
        text = []
        abstract_root = R.random() < 0.4
        methods = []        # (class index, method name)
        consts = self.fresh("K")
        cv = R.randint(1, 9)
        self.decls.append("const %s: Int = %d" % (consts, cv))
        self.pre_data.append((consts, cv))
        for ci, c in enumerate(cls):
            lines = []
            new = []
            for _ in range(R.randint(1, 3)):
                p = self.fresh("q")
                mod = R.choice(["", "", "hidden", "fixed", "const"])
                if mod == "const":
                    defs[p] = ("lit", cv * 2)
                    lines.append("const %s: Int = %s * 2" % (p, consts))
                else:
                    d = self.rand_def([q for q in order if "const" not in kinds[q]])
                    defs[p] = d
                    lines.append("%s%s: Int = %s" % (mod + " " if mod else "", p, self.def_expr(d)))
                kinds[p] = {mod} if mod else set()
                order.append(p)
                new.append(p)
            if ci == 0 and abstract_root:
                ap = self.fresh("ab")
                kinds[ap] = {"abstract"}
                order.append(ap)
                lines.append("abstract %s: Int" % ap)
                lines.append("abstract function twice(k: Int): Int")
            if ci == 1 and abstract_root:
                ap = [q for q in order if "abstract" in kinds[q]][0]
                d = self.rand_def([q for q in order[:order.index(ap)] if "const" not in kinds[q]])
                defs[ap] = d
                lines.append("%s = %s" % (ap, self.def_expr(d)))
                lines.append("function twice(k: Int): Int = k * 2")
            if ci > 0:
                for _ in range(R.randint(0, 2)):
                    cand = [q for q in order if not (kinds[q] & {"fixed", "const", "abstract"}) and q not in new]
                    if not cand: break
                    q = R.choice(cand)
                    earlier = [x for x in order[:order.index(q)] if "const" not in kinds[x] and x in defs]
                    d = self.override_def(q, earlier, defs.get(q))
                    defs[q] = d
                    new.append(q)
                    lines.append("%s = %s" % (q, self.def_expr(d)))
            lv = R.randint(1, 9)
            lines.append("local loc = %d" % lv)
            mname = "m%s" % c
            base = R.choice([q for q in order if q in defs])
            lines.append("function %s(k: Int): Int = k * loc + %s" % (mname, base))
            methods.append((ci, mname, lv, base))
            lines.append("function adder(): (Int) -> Int = (k) -> k + this.%s" % base)
            if ci > 0 and R.random() < 0.5:
                pm = methods[R.randrange(ci)]
                lines.append("function %s(k: Int): Int = super.%s(k) + 1" % (pm[1], pm[1]))
                methods.append((ci, pm[1], None, pm))
            mod = "abstract " if ci == 0 and abstract_root else ("open " if ci < depth - 1 or R.random() < 0.5 else "")
            ext = " extends %s" % cls[ci - 1] if ci else ""
            text.append("%sclass %s%s {\n  %s\n}" % (mod, c, ext, "\n  ".join(lines)))
        if abstract_root and depth == 1:
            return  # an abstract class without a concrete subclass has no instance to check
        self.decls.extend(text)
        last = cls[-1]
        inst = self.fresh("inst")
        over = {}
        for _ in range(R.randint(0, 3)):
            cand = [q for q in order if not (kinds[q] & {"fixed", "const", "abstract"})]
            if not cand: break
            q = R.choice(cand)
            earlier = [x for x in order[:order.index(q)] if "const" not in kinds[x]]
            over[q] = self.override_def(q, earlier, defs.get(q))
        self.decls.append("local %s = new %s { %s }" % (inst, last, "; ".join("%s = %s" % (k, self.def_expr(v)) for k, v in over.items())))
        fin = dict(defs); fin.update(over)
        vals = self.eval_defs(fin)
        for q in order:
            self.check("%s.%s" % (inst, q), lit(vals[q]))
        # methods: the last definition of each name in the chain wins, super calls go up
        def call(name, k, upto):
            for ci, mn, lv, extra in reversed(methods):
                if mn == name and ci <= upto:
                    if lv is None:
                        return call(name, k, ci - 1) + 1
                    return k * lv + vals[extra]
            raise KeyError(name)
        for ci, mn, lv, extra in methods:
            kk = R.randint(-5, 5)
            self.check("%s.%s(%d)" % (inst, mn, kk), lit(call(mn, kk, depth - 1)))
        adder_base = [m for m in methods if m[2] is not None][-1][3]
        self.check("%s.adder().apply(4)" % inst, lit(vals[adder_base] + 4))
        self.check("%s is %s" % (inst, cls[0]), "true")
        self.check("%s.getClass().simpleName" % inst, vstr(last))
        if abstract_root:
            self.check("%s.twice(21)" % inst, "42")
        visible = [q for q in order if not (kinds[q] & {"hidden"})]
        # a typed object against a Dynamic holding the same values
        d = self.fresh("tdyn")
        self.decls.append("local %s = new Dynamic { %s }" % (d, "; ".join("%s = %s" % (q, lit(vals[q])) for q in order)))
        for q in order:
            self.check("%s.%s" % (inst, q), "%s.%s" % (d, q))
        self.check("%s.toMap().keys.toList()" % inst, lit(visible))
        self.check("%s.toDynamic()" % inst, "new Dynamic { %s }" % "; ".join("%s = %s" % (q, lit(vals[q])) for q in visible))
        am = self.fresh("inst")
        cand = [q for q in order if not (kinds[q] & {"fixed", "const", "abstract"})]
        if cand:
            q = R.choice(cand)
            v = R.randint(100, 200)
            self.decls.append("local %s = (%s) { %s = %d }" % (am, inst, q, v))
            fin2 = dict(fin); fin2[q] = ("lit", v)
            vals2 = self.eval_defs(fin2)
            for q2 in order:
                self.check("%s.%s" % (am, q2), lit(vals2[q2]))
            inst, vals = am, vals2
        self.data.append((self.fresh("typed"), inst, {q: vals[q] for q in visible}))

    def aliases(self):
        R = self.R
        lo = R.randint(-100, 0); hi = R.randint(1, 100)
        a = self.fresh("Small")
        self.decls.append("typealias %s = Int(this >= %d, this <= %d)" % (a, lo, hi))
        w = self.fresh("Word")
        self.decls.append("typealias %s = String(!isEmpty, length < 20)" % w)
        xs = [R.randint(lo, hi) for _ in range(R.randint(0, 6))]
        ln = self.fresh("typed")
        self.decls.append("local %s: Listing<%s> = new { %s }" % (ln, a, "; ".join(lit(x) for x in xs)))
        self.check("%s.toList()" % ln, lit(xs))
        f = self.fresh("clamp")
        self.decls.append("local function %s(x: Int): %s = if (x < %d) %d else if (x > %d) %d else x" % (f, a, lo, lo, hi, hi))
        for _ in range(3):
            x = R.randint(-200, 200)
            self.check("%s(%d)" % (f, x), lit(min(max(x, lo), hi)))
        s = self.rand_str(1, 8)
        self.check("(%s as %s).length" % (vstr(s), w), lit(len(s)))
        x = R.randint(-200, 200)
        self.check("%d is %s" % (x, a), lit(lo <= x <= hi))
        self.check("List(%d, %d).every((n) -> n is %s)" % (lo, hi, a), "true")
        u = self.fresh("U")
        self.decls.append('typealias %s = "red" | "green" | *"blue"' % u)
        up = self.fresh("up")
        self.decls.append("hidden %s: %s" % (up, u))
        self.check(up, '"blue"')

    def nulls(self):
        R = self.R
        nm = self.fresh("maybe")
        present = R.random() < 0.5
        v = R.randint(0, 50)
        self.decls.append("local %s: Dynamic? = if (%s) new Dynamic { a { b = %d; c = null } } else null" % (nm, lit(present), v))
        self.check("%s?.a?.b ?? -1" % nm, lit(v if present else -1))
        self.check("%s?.a?.c?.d ?? 5" % nm, "5")
        self.check("%s.ifNonNull((o) -> o.a.b + 1) ?? 0" % nm, lit(v + 1 if present else 0))
        self.check("(%s?.a?.b)?.toString() ?? \"none\"" % nm, vstr(str(v) if present else "none"))
        if present:
            self.check("%s!!.a.b" % nm, lit(v))

    def recursion(self):
        R = self.R
        n = R.randint(0, 18)
        fibs = [0, 1]
        while len(fibs) <= n: fibs.append(fibs[-1] + fibs[-2])
        self.check("fib(%d)" % n, lit(fibs[n]))
        m = R.randint(0, 400)
        self.check("sumTo(%d)" % m, lit(m * (m + 1) // 2))
        self.check("lib.tri(%d)" % m, lit(m * (m + 1) // 2))
        xs = [R.randint(-9, 9) for _ in range(R.randint(0, 20))]
        self.check("isort(%s)" % lit(xs), lit(sorted(xs)))

    def imports(self):
        R = self.R
        x, y = R.randint(-9, 9), R.randint(-9, 9)
        self.check("new lib.Point { x = %d; y = %d }.dot(new lib.Point { x = 2; y = 3 })" % (x, y), lit(2 * x + 3 * y))
        self.check("lib.base * 2", lit(self.libbase * 2))
        self.check("lib.items.length", lit(len(self.libitems)))
        for k, v in self.modvals.items():
            self.check("top.%s" % k, lit(v))
        for k, v in self.extvals.items():
            self.check("ext.%s" % k, lit(v))

    def typed_collections(self):
        """Listing and Mapping properties of a class, amended with generators in instances."""
        R = self.R
        c = self.fresh("Bag")
        xs = [R.randint(-9, 9) for _ in range(R.randint(0, 5))]
        base = [R.randint(0, 9) for _ in range(R.randint(0, 3))]
        self.decls.append("class %s {\n  items: Listing<Int> = new { %s }\n  tags: Mapping<String, Int>\n"
                          "  hidden n: Int = items.length\n  function total(): Int = items.toList().fold(0, (a, b) -> a + b)\n}"
                          % (c, "; ".join(lit(x) for x in base)))
        b = self.fresh("bag")
        keys = list(dict.fromkeys(self.rand_key() for _ in range(R.randint(0, 4))))
        flag = R.random() < 0.5
        self.decls.append("local %s = new %s { items { for (x in %s) { x * 3 }; when (%s) { 99 } }; tags { for (i, k in %s) { [k] = i } } }"
                          % (b, c, lit(xs), lit(flag), lit(keys)))
        items = base + [x * 3 for x in xs] + ([99] if flag else [])
        tags = {k: i for i, k in enumerate(keys)}
        self.check("%s.items.toList()" % b, lit(items))
        self.check("%s.tags.toMap()" % b, lit(tags))
        self.check("%s.n" % b, lit(len(items)))
        self.check("%s.total()" % b, lit(sum(items)))
        b2 = self.fresh("bag")
        extra = [R.randint(0, 9) for _ in range(R.randint(0, 3))]
        self.decls.append("local %s = (%s) { items { ...%s; [0] = -1 } }" % (b2, b, lit(extra)) if items else
                          "local %s = (%s) { items { ...%s } }" % (b2, b, lit(extra)))
        items2 = items + extra
        if items: items2[0] = -1
        self.check("%s.items.toList()" % b2, lit(items2))
        self.check("%s.n" % b2, lit(len(items2)))
        self.check("%s.total()" % b2, lit(sum(items2)))
        self.check("%s.items.toList()" % b, lit(items))
        self.data.append((self.fresh("bag"), b2, {"items": items2, "tags": tags}))

    def sequences(self):
        R = self.R
        a = R.randint(-20, 20); b = R.randint(-20, 20)
        st = R.choice([1, 2, 3, -1, -2, 5])
        rng = list(range(a, b + (1 if st > 0 else -1), st))
        self.check("IntSeq(%s, %s).step(%s).toList()" % (lit(a), lit(b), lit(st)), lit(rng))
        self.check("IntSeq(%s, %s).step(%s).fold(0, (acc, x) -> acc + x)" % (lit(a), lit(b), lit(st)), lit(sum(rng)))
        self.check("new Listing { for (x in IntSeq(%s, %s).step(%s)) { x } }.toList()" % (lit(a), lit(b), lit(st)), lit(rng))
        x = R.randint(1, 999)
        self.check("%d.min.toUnit(\"s\").value" % x, "%d.0" % (60 * x))
        self.check("Pair(%d, %s).second" % (x, vstr("😀")), vstr("😀"))
        s = "".join(c for c in self.rand_str(0, 5) if c not in "\\\"\n\r\u2028\u0085\ufeff")
        body = s.replace("\t", "\\t")
        self.check('"""\n  %s\\(%d)\n  """' % (body, x), vstr(s + str(x)))

    def strings2(self):
        """Digests, encodings and regular expressions over text with astral characters."""
        import base64, hashlib, re
        R = self.R
        s = self.rand_str(0, 12)
        b = s.encode("utf-8")
        nm = self.fresh("t")
        self.decls.append("local %s = %s" % (nm, vstr(s)))
        self.check("%s.sha256" % nm, vstr(hashlib.sha256(b).hexdigest()))
        self.check("%s.sha1" % nm, vstr(hashlib.sha1(b).hexdigest()))
        self.check("%s.md5" % nm, vstr(hashlib.md5(b).hexdigest()))
        self.check("%s.sha256Int" % nm, lit(int.from_bytes(hashlib.sha256(b).digest()[:8], "little", signed=True)))
        self.check("%s.base64" % nm, vstr(base64.b64encode(b).decode()))
        self.check("%s.base64.base64Decoded" % nm, nm)
        self.check("%s.encodeToBytes(\"UTF-8\").length" % nm, lit(len(b)))
        self.check("%s.encodeToBytes(\"UTF-8\").sha256" % nm, vstr(hashlib.sha256(b).hexdigest()))
        self.check("%s.encodeToBytes(\"UTF-8\").toList()" % nm, lit(list(b)))
        n = R.randint(0, len(s) + 1)
        self.check("%s.takeLast(%d)" % (nm, n), vstr(s[len(s) - min(n, len(s)):]))
        self.check("%s.dropLast(%d)" % (nm, n), vstr(s[:max(0, len(s) - n)]))
        self.check("%s.repeat(%d)" % (nm, n % 4), vstr(s * (n % 4)))
        self.check("%s.takeWhile((c) -> c != \" \")" % nm, vstr(s.split(" ")[0]))
        self.check("%s.dropWhile((c) -> c != \" \")" % nm, vstr(s[len(s.split(" ")[0]):]))
        # the Python form of each pattern: "." leaves out every line terminator, and "\\s" is the
        # Unicode White_Space property (no information separators)
        pats = [("[a-z]+", "[a-z]+"), ("[^ ,]+", "[^ ,]+"), (".", "[^\n\r\u0085\u2028\u2029]"), ("[😀𝄞]", "[😀𝄞]"),
                ("x|y|日本", "x|y|日本"),
                ("\\s+", "[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+")]
        vp, pp = R.choice(pats)
        self.check("Regex(#\"%s\"#).findMatchesIn(%s).map((m) -> m.value)" % (vp, nm), lit([m.group(0) for m in re.finditer(pp, s)]))
        self.check("%s.replaceAll(Regex(#\"%s\"#), \"<\\u{1F389}>\")" % (nm, vp), vstr(re.sub(pp, "<🎉>", s)))
        self.check("%s.replaceAllMapped(Regex(#\"%s\"#), (m) -> m.value.reverse())" % (nm, vp),
                   vstr(re.sub(pp, lambda m: m.group(0)[::-1], s)))
        t = self.rand_str(1, 2)
        self.check("%s.replaceFirst(%s, \"#\")" % (nm, vstr(t)), vstr(s.replace(t, "#", 1)))
        i = s.rfind(t)
        self.check("%s.replaceLast(%s, \"#\")" % (nm, vstr(t)), vstr(s if i < 0 else s[:i] + "#" + s[i + len(t):]))
        a = R.randint(0, len(s)); e = R.randint(a, len(s))
        self.check("%s.replaceRange(%d, %d, \"😀\")" % (nm, a, e), vstr(s[:a] + "😀" + s[e:]))
        if s and s[0] in "abcxyz":
            self.check("%s.capitalize()" % nm, vstr(s[0].upper() + s[1:]))
        self.check("%s.matches(Regex(#\"%s\"#))" % (nm, vp), lit(re.fullmatch(pp, s) is not None))

    def lists2(self):
        R = self.R
        xs = [R.randint(-9, 9) for _ in range(R.randint(0, 10))]
        a = self.fresh("zs")
        self.decls.append("local %s = %s" % (a, lit(xs)))
        self.check("%s.mapIndexed((i, x) -> i * x)" % a, lit([i * x for i, x in enumerate(xs)]))
        self.check("%s.foldIndexed(0, (i, acc, x) -> acc + i * x)" % a, lit(sum(i * x for i, x in enumerate(xs))))
        self.check("%s.filterIndexed((i, x) -> i %% 2 == 0)" % a, lit(xs[::2]))
        k = R.randint(-5, 5)
        self.check("%s.partition((x) -> x > %d)" % (a, k), "Pair(%s, %s)" % (lit([x for x in xs if x > k]), lit([x for x in xs if x <= k])))
        self.check("%s.sortBy((x) -> x.abs)" % a, lit(sorted(xs, key=abs)))
        self.check("%s.sortBy((x) -> x.abs)" % a, "%s.sortWith((p, q) -> p.abs < q.abs)" % a)
        tw = []
        for x in xs:
            if x <= k: break
            tw.append(x)
        self.check("%s.takeWhile((x) -> x > %d)" % (a, k), lit(tw))
        self.check("%s.dropWhile((x) -> x > %d)" % (a, k), lit(xs[len(tw):]))
        self.check("%s.foldBack(List(), (x, acc) -> acc.add(x))" % a, lit(xs[::-1]))
        if xs:
            self.check("%s.reduce((p, q) -> p - q)" % a, lit(xs[0] - sum(xs[1:])))
            i = R.randrange(len(xs))
            self.check("%s.replace(%d, 100)" % (a, i), lit(xs[:i] + [100] + xs[i + 1:]))
            self.check("%s.lastIndexOf(%d)" % (a, xs[i]), lit(len(xs) - 1 - xs[::-1].index(xs[i])))
            self.check("%s.minBy((x) -> -x)" % a, lit(max(xs)))
            j = R.randint(i, len(xs))
            self.check("%s.replaceRange(%d, %d, List(7, 7))" % (a, i, j), lit(xs[:i] + [7, 7] + xs[j:]))
        self.check("%s.add(0)" % a, lit(xs + [0]))
        self.check("List(%s, %s, List()).flatten()" % (a, a), lit(xs + xs))
        self.check("%s.findOrNull((x) -> x > %d)" % (a, k), lit(next((x for x in xs if x > k), None)))
        self.check("%s.distinctBy((x) -> x.abs)" % a, lit(self.distinct_by_abs(xs)))
        self.check("%s.toListing().toList()" % a, a)

    @staticmethod
    def distinct_by_abs(xs):
        seen, out = set(), []
        for x in xs:
            if abs(x) not in seen:
                seen.add(abs(x)); out.append(x)
        return out

    def rand_tree(self, depth=0):
        R = self.R
        k = R.randint(0, 4 if depth < 3 else 1)
        if k == 0: return R.randint(0, 3)
        if k == 1: return R.choice(["a", "😀", "b日"])
        if k == 2: return ("listing", [self.rand_tree(depth + 1) for _ in range(R.randint(0, 3))])
        if k == 3: return ("list", [self.rand_tree(depth + 1) for _ in range(R.randint(0, 3))])
        return ("dyn", {"f%d" % i: self.rand_tree(depth + 1) for i in range(R.randint(0, 3))})

    def tree_literal(self, t):
        if isinstance(t, (int, str)): return lit(t)
        kind, body = t
        if kind == "list": return "List(" + ", ".join(self.tree_literal(x) for x in body) + ")"
        if kind == "listing": return "new Listing { " + "; ".join("(%s)" % self.tree_literal(x) for x in body) + " }"
        return "new Dynamic { " + "; ".join("%s = %s" % (k, self.tree_literal(v)) for k, v in body.items()) + " }"

    def tree_amended(self, t):
        """The same value built by amending a wrong start: elements and members replaced later."""
        R = self.R
        if isinstance(t, (int, str)) or R.random() < 0.3: return self.tree_literal(t)
        kind, body = t
        if kind == "list": return "List(" + ", ".join(self.tree_amended(x) for x in body) + ")"
        if kind == "listing":
            if not body: return "new Listing {}"
            start = "new Listing { " + "; ".join("0" for _ in body) + " }"
            return "(%s) { %s }" % (start, "; ".join("[%d] = %s" % (i, self.tree_amended(x)) for i, x in enumerate(body)))
        keys = list(body)
        start = "new Dynamic { " + "; ".join("%s = 0" % k for k in keys) + " }"
        return "(%s) { %s }" % (start, "; ".join("%s = %s" % (k, self.tree_amended(v)) for k, v in body.items()))

    @staticmethod
    def canon(t):
        return json.dumps(t, ensure_ascii=False, sort_keys=False)

    def object_keys(self):
        """Objects, listings and lists as set elements and map keys, built two ways."""
        R = self.R
        trees = [self.rand_tree() for _ in range(R.randint(1, 5))]
        vals = []
        for _ in range(R.randint(2, 8)):
            t = R.choice(trees)
            vals.append((t, self.tree_literal(t) if R.random() < 0.5 else self.tree_amended(t)))
        names = []
        for t, e in vals:
            nm = self.fresh("ok")
            self.decls.append("local %s = %s" % (nm, e))
            names.append(nm)
        distinct = list(dict.fromkeys(self.canon(t) for t, _ in vals))
        self.check("Set(%s).length" % ", ".join(names), lit(len(distinct)))
        self.check("Map(%s).length" % ", ".join("%s, %d" % (n, i) for i, n in enumerate(names)), lit(len(distinct)))
        last = {}
        for i, (t, _) in enumerate(vals): last[self.canon(t)] = i
        mp = "Map(%s)" % ", ".join("%s, %d" % (n, i) for i, n in enumerate(names))
        for i in R.sample(range(len(vals)), min(3, len(vals))):
            self.check("%s[%s]" % (mp, names[i]), lit(last[self.canon(vals[i][0])]))
            self.check("Set(%s).contains(%s)" % (", ".join(names), self.tree_literal(vals[i][0])), "true")
        for _ in range(3):
            i, j = R.randrange(len(vals)), R.randrange(len(vals))
            same = self.canon(vals[i][0]) == self.canon(vals[j][0])
            self.check("%s == %s" % (names[i], names[j]), lit(same))
            if same:
                self.check("%s.toString()" % names[i], "%s.toString()" % names[j])
                self.check("List(%s).toSet() == Set(%s)" % (names[i], names[j]), "true")

    def typed_elements(self):
        """Listings and mappings of class instances: `new {}` takes the element class, defaults and
        late binding reach each element, and lists of the elements sort and filter by members."""
        R = self.R
        c = self.fresh("Item")
        dv = R.randint(0, 9)
        self.decls.append("class %s {\n  q: Int = %d\n  r: Int = q * 2\n  label: String = \"#\\(q)😀\"\n  function bump(n: Int): %s = (this) { q = outer.q + n }\n}" % (c, dv, c))
        qs = [R.choice([None, R.randint(-20, 20)]) for _ in range(R.randint(0, 6))]
        ln = self.fresh("items")
        self.decls.append("local %s: Listing<%s> = new { %s }" % (ln, c, "; ".join("new {}" if q is None else "new { q = %s }" % lit(q) for q in qs)))
        vals = [dv if q is None else q for q in qs]
        self.check("%s.toList().map((it) -> it.r)" % ln, lit([v * 2 for v in vals]))
        self.check("%s.toList().sortBy((it) -> it.q).map((it) -> it.q)" % ln, lit(sorted(vals)))
        self.check("%s.toList().filter((it) -> it.q > 0).length" % ln, lit(len([v for v in vals if v > 0])))
        self.check("%s.toList().map((it) -> it.label).join(\",\")" % ln, vstr(",".join("#%d😀" % v for v in vals)))
        n = R.randint(-5, 5)
        self.check("%s.toList().map((it) -> it.bump(%s).r)" % (ln, lit(n)), lit([(v + n) * 2 for v in vals]))
        mn = self.fresh("byName")
        keys = list(dict.fromkeys(self.rand_key() for _ in range(R.randint(0, 4))))
        self.decls.append("local %s: Mapping<String, %s> = new { default { q = 100 }; %s }" % (mn, c, "; ".join("[%s] { r = q + %d }" % (vstr(k), i) for i, k in enumerate(keys))))
        for i, k in enumerate(keys):
            self.check("%s[%s].r" % (mn, vstr(k)), lit(100 + i))
            self.check("%s[%s].label" % (mn, vstr(k)), vstr("#100😀"))
        self.check("%s.toMap().values.map((it) -> it.q)" % mn, lit([100] * len(keys)))
        am = self.fresh("items")
        self.decls.append("local %s = (%s) { new { q = -1 }; for (it in %s) { (it) { q = it.q + 1 } } }" % (am, ln, ln))
        vals2 = vals + [-1] + [v + 1 for v in vals]
        self.check("%s.toList().map((it) -> it.r)" % am, lit([v * 2 for v in vals2]))
        self.data.append((self.fresh("items"), am, [{"q": v, "r": v * 2, "label": "#%d😀" % v} for v in vals2]))

    # ---- `is` against a model of the type tests -----------------------------------------
    def rand_value(self, depth=0):
        R = self.R
        k = R.randint(0, 11 if depth < 2 else 5)
        if k == 10: return ("listing", [self.rand_value(depth + 1) for _ in range(R.randint(0, 3))])
        if k == 11: return ("mapping", [(kk, self.rand_value(depth + 1)) for kk in sorted(set(R.choice(["a", "b", "😀"]) for _ in range(R.randint(0, 3))))])
        if k == 0: return ("int", R.choice([0, 1, -1, 5, 200, 2 ** 31, -2 ** 40]))
        if k == 1: return ("float", R.choice([0.5, -1.5, 2.0, 1e10]))
        if k == 2: return ("str", R.choice(["", "a", "😀", "red", "abc日本"]))
        if k == 3: return ("bool", R.random() < 0.5)
        if k == 4: return ("null", None)
        if k == 5: return ("dyn", None)
        if k == 6: return ("list", [self.rand_value(depth + 1) for _ in range(R.randint(0, 3))])
        if k == 7: return ("set", [self.rand_value(depth + 1) for _ in range(R.randint(0, 3))])
        if k == 8: return ("map", [(self.rand_value(depth + 1), self.rand_value(depth + 1)) for _ in range(R.randint(0, 2))])
        return ("pair", (self.rand_value(depth + 1), self.rand_value(depth + 1)))

    def value_expr(self, v):
        k, x = v
        if k == "int": return lit(x)
        if k == "float": return repr(x) if x >= 0 else "(%r)" % x
        if k == "str": return vstr(x)
        if k == "bool": return lit(x)
        if k == "null": return "null"
        if k == "dyn": return "new Dynamic { a = 1 }"
        if k == "list": return "List(%s)" % ", ".join(self.value_expr(e) for e in x)
        if k == "set": return "Set(%s)" % ", ".join(self.value_expr(e) for e in x)
        if k == "listing": return "new Listing { %s }" % "; ".join("(%s)" % self.value_expr(e) for e in x)
        if k == "mapping": return "new Mapping { %s }" % "; ".join("[%s] = %s" % (vstr(a), self.value_expr(b)) for a, b in x)
        if k == "map": return "Map(%s)" % ", ".join("%s, %s" % (self.value_expr(a), self.value_expr(b)) for a, b in x)
        return "Pair(%s, %s)" % (self.value_expr(x[0]), self.value_expr(x[1]))

    def rand_type(self, depth=0):
        R = self.R
        k = R.randint(0, 16 if depth < 2 else 9)
        if k == 15: return ("Listing", self.rand_type(depth + 1))
        if k == 16: return ("Mapping", self.rand_type(depth + 1))
        if k <= 6: return (["Int", "Float", "Number", "String", "Boolean", "Null", "Any"][k],)
        if k == 7: return ("Int(this > %d)" % R.choice([-1, 0, 100]), R.choice([-1, 0, 100]))
        if k == 8: return ("lit", R.choice(["a", "red", "😀"]))
        if k == 9: return ("Dynamic",)
        if k == 10: return ("?", self.rand_type(depth + 1))
        if k == 11: return ("|", self.rand_type(depth + 1), self.rand_type(depth + 1))
        if k == 12: return (R.choice(["List", "Set", "Collection"]), self.rand_type(depth + 1))
        if k == 13: return ("Map", self.rand_type(depth + 1), self.rand_type(depth + 1))
        return ("Pair", self.rand_type(depth + 1), self.rand_type(depth + 1))

    def type_text(self, t):
        k = t[0]
        if k.startswith("Int(this"):
            return "Int(this > %d)" % t[1]
        if k == "lit": return vstr(t[1])
        if k == "?":
            inner = self.type_text(t[1])
            return "(%s)?" % inner
        if k == "|": return "(%s|%s)" % (self.type_text(t[1]), self.type_text(t[2]))
        if k in ("List", "Set", "Collection", "Listing"): return "%s<%s>" % (k, self.type_text(t[1]))
        if k == "Mapping": return "Mapping<String, %s>" % self.type_text(t[1])
        if k in ("Map", "Pair"): return "%s<%s, %s>" % (k, self.type_text(t[1]), self.type_text(t[2]))
        return k

    def is_model(self, v, t):
        k, x = v
        n = t[0]
        if n == "Any": return True
        if n == "Int": return k == "int"
        if n == "Float": return k == "float"
        if n == "Number": return k in ("int", "float")
        if n == "String": return k == "str"
        if n == "Boolean": return k == "bool"
        if n == "Null": return k == "null"
        if n.startswith("Int(this"): return k == "int" and x > t[1]
        if n == "lit": return k == "str" and x == t[1]
        if n == "Dynamic": return k == "dyn"
        if n == "?": return k == "null" or self.is_model(v, t[1])
        if n == "|": return self.is_model(v, t[1]) or self.is_model(v, t[2])
        if n == "List": return k == "list" and all(self.is_model(e, t[1]) for e in x)
        if n == "Set": return k == "set" and all(self.is_model(e, t[1]) for e in x)
        if n == "Collection": return k in ("list", "set") and all(self.is_model(e, t[1]) for e in x)
        if n == "Listing": return k == "listing" and all(self.is_model(e, t[1]) for e in x)
        if n == "Mapping": return k == "mapping" and all(self.is_model(b, t[1]) for a, b in x)
        if n == "Map": return k == "map" and all(self.is_model(a, t[1]) and self.is_model(b, t[2]) for a, b in x)
        if n == "Pair": return k == "pair" and self.is_model(x[0], t[1]) and self.is_model(x[1], t[2])
        raise KeyError(n)

    @staticmethod
    def union_members(t):
        if t[0] == "|": return Gen.union_members(t[1]) + Gen.union_members(t[2])
        if t[0] == "?": return Gen.union_members(t[1])
        return [t]

    def shallow_union(self, t):
        """Whether the type holds a union with a Listing or Mapping member anywhere."""
        if t[0] in ("|", "?") and any(m[0] in ("Listing", "Mapping") for m in self.union_members(t)) and t[0] == "|":
            return True
        return any(self.shallow_union(x) for x in t[1:] if isinstance(x, tuple))

    def type_tests(self):
        for _ in range(self.R.randint(3, 12)):
            v, t = self.rand_value(), self.rand_type()
            self.check("%s is %s" % (self.value_expr(v), self.type_text(t)), lit(self.is_model(v, t)))
            # A declared type checks a listing or mapping shallowly at first, so a union picks
            # its first member of that class even when the elements then fail; the model follows
            # `is`, which checks everything at once, so such unions are left out of declarations.
            if self.is_model(v, t) and not self.shallow_union(t):
                nm = self.fresh("tv")
                self.decls.append("local %s: %s = %s" % (nm, self.type_text(t), self.value_expr(v)))
                self.check(nm, self.value_expr(v))

    def render_checks(self):
        R = self.R
        s = self.rand_str(0, 6)
        # JSON text keeps every character but the controls, quotes and backslashes, and the two
        # line separators that JavaScript reads as line ends
        js = json.dumps(s, ensure_ascii=False).replace("\u2028", "\\u2028").replace("\u2029", "\\u2029")
        self.check("new JsonRenderer {}.renderValue(%s)" % vstr(s), lit(js))
        xs = [R.randint(-5, 5) for _ in range(R.randint(0, 4))]
        self.check("new JsonRenderer { indent = \"\" }.renderValue(%s)" % lit(xs),
                   lit("[" + ",".join(str(x) for x in xs) + "]"))

    def build(self):
        R = self.R
        self.libbase = R.randint(1, 9)
        self.libitems = [R.randint(0, 9) for _ in range(R.randint(0, 5))]
        self.files["lib.vyl"] = (
            "class Point { x: Int; y: Int; function dot(o: Point): Int = x * o.x + y * o.y }\n"
            "function tri(n: Int): Int = if (n <= 0) 0 else n + tri(n - 1)\n"
            "const base: Int = %d\nitems = %s\n" % (self.libbase, lit(self.libitems)))
        # module chain: remember the root definitions for the extending module
        names = ["r%d" % i for i in range(R.randint(2, 5))]
        root = {}
        for i, nm in enumerate(names):
            root[nm] = self.rand_def(names[:i])
        self.root_defs = root
        self._names = names
        self.module_chain_fixed(names, root)
        features = [self.arithmetic, self.strings, self.lists, self.sets_maps, self.listing_gen, self.mapping_gen,
                  self.objects, self.classes, self.typed_collections, self.sequences, self.strings2, self.lists2, self.object_keys, self.object_keys, self.typed_elements, self.type_tests, self.type_tests, self.aliases, self.nulls, self.recursion, self.imports, self.render_checks]
        for _ in range(R.randint(3, 9)):
            R.choice(features)()
        return self.text()

    def module_chain_fixed(self, names, root):
        R = self.R
        defs = dict(root)
        self.files["m0.vyl"] = "open module m0\n" + "\n".join(
            "%s: Int = %s" % (nm, self.def_expr(root[nm])) for nm in names) + "\nhidden sumAll: Int = %s\n" % " + ".join(names)
        prev = "m0.vyl"
        for lv in range(1, R.randint(1, 5) + 1):
            over = {}
            for _ in range(R.randint(0, 2)):
                i = R.randrange(len(names))
                over[names[i]] = self.override_def(names[i], names[:i], defs[names[i]])
            defs = dict(defs); defs.update(over)
            fname = "m%d.vyl" % lv
            self.files[fname] = 'amends "%s"\n' % prev + "\n".join("%s = %s" % (k, self.def_expr(v)) for k, v in over.items()) + "\n"
            prev = fname
        self.topfile = prev
        vals = self.eval_defs(defs)
        self.modvals = dict(vals); self.modvals["sumAll"] = sum(vals.values())
        self.files["ext.vyl"] = 'extends "m0.vyl"\nextra: Int = %s * 2\n%s = 1000\n' % (names[-1], names[0])
        rd = dict(root); rd[names[0]] = ("lit", 1000)
        ev = self.eval_defs(rd)
        self.extvals = dict(ev); self.extvals["extra"] = ev[names[-1]] * 2
        self.extvals["sumAll"] = sum(ev.values())

    def text(self):
        out = ['import "lib.vyl"', 'import "%s" as top' % self.topfile, 'import "ext.vyl"', ""]
        out.append("local function insert(x: Int, sorted: List<Int>): List<Int> =\n"
                   "  if (sorted.isEmpty) List(x) else if (x <= sorted.first) List(x) + sorted\n"
                   "  else List(sorted.first) + insert(x, sorted.drop(1))")
        out.append("local function isort(xs: List<Int>): List<Int> = xs.fold(List(), (acc, x) -> insert(x, acc))")
        out.append("local function fib(n: Int): Int = if (n < 2) n else fib(n - 1) + fib(n - 2)")
        out.append("local function sumTo(n: Int): Int = if (n == 0) 0 else n + sumTo(n - 1)")
        out.extend(self.decls)
        out.append("hidden checks {")
        for i, (a, e) in enumerate(self.checks):
            out.append("  [%d] = (%s) == (%s)" % (i, a, e))
        out.append("}")
        out.append("failed = checks.toMap().filter((k, v) -> v != true).keys.toList()")
        expected = dict(self.pre_data)
        expected["failed"] = []
        for name, expr, v in self.data:
            out.append("%s = %s" % (name, expr))
            expected[name] = v
        fmts = [("json", "new JsonRenderer {}"), ("yaml", "new YamlRenderer {}"), ("tcn", "new TcnRenderer {}"),
                ("plist", "new PListRenderer {}"), ("xml", "new xml.Renderer { converters { [Mapping] = (m) -> m.toMap().entries.map((e) -> e.toString()) } }"), ("jsonnet", "new jsonnet.Renderer {}"),
                ("textproto", "new protobuf.Renderer { converters { [Dynamic] = (d) -> d.toMap() } }"), ("properties", "new PropertiesRenderer { converters { [List] = (l) -> l.join(\",\"); [Set] = (l) -> l.join(\",\"); [Listing] = (l) -> l.toList().join(\",\"); [Function] = (f) -> \"fn\" } }"),
                ("bin", "new vylbinary.Renderer {}")]
        out.insert(0, 'import "vyl:xml"\nimport "vyl:jsonnet"\nimport "vyl:protobuf"\nimport "vyl:vylbinary"')
        out.append("output {\n  files {")
        for ext, r in fmts:
            val = "module"
            out.append('    ["main.%s"] { value = %s; renderer = %s }' % (ext, val, r))
        out.append("  }\n}")
        self.expected = expected
        return "\n".join(out) + "\n"


def main():
    seed, d = int(sys.argv[1]), sys.argv[2]
    os.makedirs(d, exist_ok=True)
    g = Gen(seed)
    text = g.build()
    with open(os.path.join(d, "main.vyl"), "w", encoding="utf-8") as f: f.write(text)
    for name, body in g.files.items():
        with open(os.path.join(d, name), "w", encoding="utf-8") as f: f.write(body)
    with open(os.path.join(d, "expected.json"), "w", encoding="utf-8") as f: json.dump(g.expected, f, ensure_ascii=False)
    with open(os.path.join(d, "checks.txt"), "w", encoding="utf-8") as f:
        for i, (a, e) in enumerate(g.checks): f.write("%d\t%s\t%s\n" % (i, a, e))


if __name__ == "__main__":
    main()
