#!/usr/bin/env python3
"""Oracle for the members of Map and Set: writes modules of many random calls (receivers of
mixed kinds: Int and Float of equal value, NaN, -0.0, astral strings, nested collections,
maps and sets reshaped by put, remove, add, drop and friends), predicts each result or error
text with an independent Python model (insertion-ordered, with the language's value
equality), runs `vyl eval` on them and reports every line that differs.

    python3 tests/fuzz/map_set_oracle.py --vyl build/src/vyl --seeds 1-20"""
import argparse, math, os, random, struct, subprocess, sys, tempfile

# ---------- value model ----------
class V:  # base
    pass
class I(V):
    def __init__(s, n): s.n = n
class F(V):
    def __init__(s, x): s.x = x
class S(V):
    def __init__(s, t): s.t = t
class B(V):
    def __init__(s, b): s.b = b
class N(V):
    pass
class L(V):
    def __init__(s, xs): s.xs = list(xs)
class St(V):
    def __init__(s, xs): s.xs = list(xs)   # already distinct, in order
class M(V):
    def __init__(s, kv): s.kv = list(kv)   # list of (k, v), distinct keys, in order
class P(V):
    def __init__(s, a, b): s.a, s.b = a, b

NULL = N()

class VylError(Exception):
    def __init__(s, text): s.text = text

def ek(v):
    if isinstance(v, I): return ('i', v.n)
    if isinstance(v, F):
        if math.isnan(v.x): return ('f', 'nan')
        return ('f', struct.pack('>d', v.x))
    if isinstance(v, S): return ('s', v.t)
    if isinstance(v, B): return ('b', v.b)
    if isinstance(v, N): return ('n',)
    if isinstance(v, L): return ('l', tuple(ek(x) for x in v.xs))
    if isinstance(v, St): return ('st', frozenset(ek(x) for x in v.xs))
    if isinstance(v, M): return ('m', frozenset((ek(k), ek(x)) for k, x in v.kv))
    if isinstance(v, P): return ('p', ek(v.a), ek(v.b))
    raise TypeError(v)

def cls(v):
    return {I: 'Int', F: 'Float', S: 'String', B: 'Boolean', N: 'Null', L: 'List', St: 'Set',
            M: 'Map', P: 'Pair'}[type(v)]

def rfloat(x):
    if math.isnan(x): return 'NaN'
    if math.isinf(x): return 'Infinity' if x > 0 else '-Infinity'
    if x == 0 or 1e-3 <= abs(x) < 1e7:
        r = repr(x)
        assert 'e' not in r, r
        return r
    m, e = ('%r' % x, 0)
    d = repr(abs(x))
    # shortest digits and exponent
    import decimal
    t = decimal.Decimal(d).normalize()
    sign, digits, exp = t.as_tuple()
    ds = ''.join(map(str, digits))
    e10 = len(ds) - 1 + exp
    mant = ds[0] + '.' + (ds[1:] or '0')
    return ('-' if x < 0 else '') + mant + 'E' + str(e10)

def qs(t):
    return '"' + t.replace('\\', '\\\\').replace('"', '\\"') + '"'

def rd(v):
    if isinstance(v, I): return str(v.n)
    if isinstance(v, F): return rfloat(v.x)
    if isinstance(v, S): return qs(v.t)
    if isinstance(v, B): return 'true' if v.b else 'false'
    if isinstance(v, N): return 'null'
    if isinstance(v, L): return 'List(' + ', '.join(rd(x) for x in v.xs) + ')'
    if isinstance(v, St): return 'Set(' + ', '.join(rd(x) for x in v.xs) + ')'
    if isinstance(v, M): return 'Map(' + ', '.join(rd(k) + ', ' + rd(x) for k, x in v.kv) + ')'
    if isinstance(v, P): return 'Pair(' + rd(v.a) + ', ' + rd(v.b) + ')'

def tostr(v):  # text form used by join
    return v.t if isinstance(v, S) else rd(v)

# builders
def set_of(xs):
    seen, out = set(), []
    for x in xs:
        e = ek(x)
        if e not in seen:
            seen.add(e); out.append(x)
    return St(out)

def map_of(kvs):
    idx, out = {}, []
    for k, v in kvs:
        e = ek(k)
        if e in idx: out[idx[e]] = (out[idx[e]][0], v)
        else:
            idx[e] = len(out); out.append((k, v))
    return M(out)

def contains(s, x):
    return any(ek(y) == ek(x) for y in s.xs)

# ---------- errors ----------
def err(msg, pvs=()):
    if pvs:
        w = max(len(l) for l, _ in pvs)
        msg += ''.join(' ' + l.ljust(w) + ': ' + rd(v) for l, v in pvs)
    return VylError(msg)

def mismatch(expected, r):
    if isinstance(r, N):
        return err(f"Expected value of type `{expected}`, but got `null`.")
    return err(f"Expected value of type `{expected}`, but got type `{cls(r)}`.", [('Value', r)])

def mismatch2(r):
    if isinstance(r, N):
        return err("Expected value of type `Boolean` or `Int`, but got `null`.")
    return err(f"Expected value of type `Boolean` or `Int`, but got type `{cls(r)}`.", [('Value', r)])

def want_bool(r):
    if isinstance(r, B): return r.b
    raise mismatch('Boolean', r)

def nonempty(s):
    if not s.xs: raise err("Expected a non-empty collection.", [('Collection', s)])

def positive(n):
    raise err(f"Expected a positive number, but got `{n:,}`.")

# comparison (`<`, `>`)
def u16(t):
    return t.encode('utf-16-be')

def cmp_op(op, a, b):
    num = (I, F)
    if isinstance(a, num) and isinstance(b, num):
        x = float(a.n) if isinstance(a, I) else a.x
        y = float(b.n) if isinstance(b, I) else b.x
        if isinstance(a, I) and isinstance(b, I): x, y = a.n, b.n
        return x < y if op == '<' else x > y
    if isinstance(a, S) and isinstance(b, S):
        return u16(a.t) < u16(b.t) if op == '<' else u16(a.t) > u16(b.t)
    raise err(f"Operator `{op}` is not defined for operand types `{cls(a)}` and `{cls(b)}`.",
              [('Left operand', a), ('Right operand', b)])

# ---------- lambdas: (vyl text, python function) ----------
def tmod(a, b):
    r = abs(a) % b
    return -r if a < 0 else r
def isub(a, b):
    r = a - b
    if not (-2**63 <= r < 2**63): raise err("Integer overflow.")
    return r
def rank(x):
    if isinstance(x, I): return x.n
    if isinstance(x, S): return len(x.t) + 100
    if isinstance(x, N): return -100
    if isinstance(x, F): return 50
    return 7
HELPERS = '''import "vyl:test"
local function rank(x) = if (x is Int) x else if (x is String) x.length + 100 else if (x == null) -100 else if (x is Float) 50 else 7
'''
def kindname(x): return cls(x)
HELPERS += 'local function kind(x) = if (x == null) "Null" else x.getClass().simpleName\n'

P1 = [  # predicates of one element
    ('(x) -> x is Int', lambda x: B(isinstance(x, I))),
    ('(x) -> x is String', lambda x: B(isinstance(x, S))),
    ('(x) -> x == null', lambda x: B(isinstance(x, N))),
    ('(x) -> x is Number && x > 1', lambda x: B(isinstance(x, (I, F)) and cmp_op('>', x, I(1)))),
    ('(x) -> true', lambda x: B(True)),
    ('(x) -> false', lambda x: B(False)),
    ('(x) -> 1', lambda x: I(1)),
    ('(x) -> null', lambda x: NULL),
    ('(x) -> if (x is Int) x.isEven else "no"', lambda x: B(x.n % 2 == 0) if isinstance(x, I) else S('no')),
    ('(x) -> rank(x) > 0', lambda x: B(rank(x) > 0)),
]
T1 = [  # transforms of one element
    ('(x) -> x', lambda x: x),
    ('(x) -> kind(x)', lambda x: S(kindname(x))),
    ('(x) -> if (x is String) null else x', lambda x: NULL if isinstance(x, S) else x),
    ('(x) -> Pair(x, 1)', lambda x: P(x, I(1))),
    ('(x) -> rank(x) % 3', lambda x: I(tmod(rank(x), 3))),
    ('(x) -> List(x)', lambda x: L([x])),
]
C1 = [  # collection-valued transforms
    ('(x) -> List(x, 0)', lambda x: L([x, I(0)])),
    ('(x) -> Set(x, kind(x))', lambda x: set_of([x, S(kindname(x))])),
    ('(x) -> if (x is Int) List() else List(x, x)', lambda x: L([]) if isinstance(x, I) else L([x, x])),
    ('(x) -> Map(x, 1)', lambda x: M([(x, I(1))])),
    ('(x) -> if (x is String) null else List(x)', lambda x: NULL if isinstance(x, S) else L([x])),
]
K1 = [  # selectors with comparable keys
    ('(x) -> rank(x)', lambda x: I(rank(x))),
    ('(x) -> kind(x)', lambda x: S(kindname(x))),
    ('(x) -> 0', lambda x: I(0)),
    ('(x) -> if (x is Int) x else kind(x)', lambda x: x if isinstance(x, I) else S(kindname(x))),
]
C2 = [  # comparators
    ('(a, b) -> rank(a) < rank(b)', lambda a, b: B(rank(a) < rank(b))),
    ('(a, b) -> rank(a) - rank(b)', lambda a, b: I(isub(rank(a), rank(b)))),
    ('(a, b) -> true', lambda a, b: B(True)),
    ('(a, b) -> 0', lambda a, b: I(0)),
    ('(a, b) -> -1.0', lambda a, b: F(-1.0)),
    ('(a, b) -> null', lambda a, b: NULL),
    ('(a, b) -> kind(a) > kind(b)', lambda a, b: B(u16(kindname(a)) > u16(kindname(b)))),
]
MP = [  # map predicates
    ('(k, v) -> v is Int', lambda k, v: B(isinstance(v, I))),
    ('(k, v) -> k is String', lambda k, v: B(isinstance(k, S))),
    ('(k, v) -> true', lambda k, v: B(True)),
    ('(k, v) -> rank(k) > rank(v)', lambda k, v: B(rank(k) > rank(v))),
    ('(k, v) -> 1', lambda k, v: I(1)),
    ('(k, v) -> null', lambda k, v: NULL),
    ('(k, v) -> if (k is String) true else "x"', lambda k, v: B(True) if isinstance(k, S) else S('x')),
]
MT = [  # map transforms (any result)
    ('(k, v) -> v', lambda k, v: v),
    ('(k, v) -> k', lambda k, v: k),
    ('(k, v) -> rank(k) % 2', lambda k, v: I(tmod(rank(k), 2))),
    ('(k, v) -> kind(v)', lambda k, v: S(kindname(v))),
    ('(k, v) -> Pair(k, v)', lambda k, v: P(k, v)),
    ('(k, v) -> null', lambda k, v: NULL),
]
MPAIR = [
    ('(k, v) -> Pair(v, k)', lambda k, v: P(v, k)),
    ('(k, v) -> Pair(kind(k), v)', lambda k, v: P(S(kindname(k)), v)),
    ('(k, v) -> List(k, v)', lambda k, v: L([k, v])),
    ('(k, v) -> null', lambda k, v: NULL),
    ('(k, v) -> if (k is String) Pair(0, k) else 3', lambda k, v: P(I(0), k) if isinstance(k, S) else I(3)),
]
MMAP = [
    ('(k, v) -> Map(v, k)', lambda k, v: M([(v, k)])),
    ('(k, v) -> Map("x", v, "y", k)', lambda k, v: M([(S('x'), v), (S('y'), k)])),
    ('(k, v) -> Map()', lambda k, v: M([])),
    ('(k, v) -> List(k)', lambda k, v: L([k])),
    ('(k, v) -> if (k is String) Map(k, 1) else null', lambda k, v: M([(k, I(1))]) if isinstance(k, S) else NULL),
]

POOL_SRC = ['1', '1.0', '2', '-0.0', '0.0', '0', 'NaN', '"a"', '"😀"', '"b😀"', '""', 'null', 'true',
            'false', 'List(1)', 'List(1.0)', 'Set(1, 2)', 'Set(2, 1)', 'Map("a", 1)', 'Pair(1, "a")',
            'Pair(1.0, "a")', '3', '-5', '2.5', '"zz"', '"\uff5a"', 'List()', 'Set()', 'Map(1, 2, 1.0, 3)',
            '9007199254740993', '9007199254740992.0', '1.0e300', '-9223372036854775808', '9223372036854775807', '1.0e-5', 'Infinity', '-Infinity']
def pool_val(src):
    table = {
        '1': I(1), '1.0': F(1.0), '2': I(2), '-0.0': F(-0.0), '0.0': F(0.0), '0': I(0), 'NaN': F(float('nan')),
        '"a"': S('a'), '"😀"': S('😀'), '"b😀"': S('b😀'), '""': S(''), 'null': NULL, 'true': B(True),
        'false': B(False), 'List(1)': L([I(1)]), 'List(1.0)': L([F(1.0)]), 'Set(1, 2)': St([I(1), I(2)]),
        'Set(2, 1)': St([I(2), I(1)]), 'Map("a", 1)': M([(S('a'), I(1))]), 'Pair(1, "a")': P(I(1), S('a')),
        'Pair(1.0, "a")': P(F(1.0), S('a')), '3': I(3), '-5': I(-5), '2.5': F(2.5), '"zz"': S('zz'),
        '9007199254740993': I(9007199254740993), '9007199254740992.0': F(9007199254740992.0), '1.0e300': F(1e300),
        '-9223372036854775808': I(-9223372036854775808), '9223372036854775807': I(9223372036854775807), '1.0e-5': F(1e-5),
        'Infinity': F(float('inf')), '-Infinity': F(float('-inf')),
        '"\uff5a"': S('\uff5a'), 'List()': L([]), 'Set()': St([]), 'Map(1, 2, 1.0, 3)': M([(I(1), I(2)), (F(1.0), I(3))]),
    }
    return table[src]
NUMS = ['9007199254740993', '9007199254740992.0', '1.0e300', '-9223372036854775808', '9223372036854775807', '1.0e-5', 'Infinity', '-Infinity', '1', '2', '3', '-5', '0', '1.0', '2.5', 'NaN', '-0.0', '0.0']
STRS = ['"a"', '"😀"', '"b😀"', '""', '"zz"', '"\uff5a"']

# ---------- receivers ----------
def gen_set(rng, kind=None):
    t, v = gen_set0(rng, kind)
    if rng.random() < 0.3 and v.xs:
        n = rng.randint(0, len(v.xs))
        op = rng.choice(['drop', 'take', 'dropLast', 'takeLast', 'rest', 'first', 'second', 'filter', 'rev'])
        xs = v.xs
        if op == 'drop': return f'{t}.drop({n})', St(xs[n:])
        if op == 'take': return f'{t}.take({n})', St(xs[:n])
        if op == 'dropLast': return f'{t}.dropLast({n})', St(xs[:len(xs) - n])
        if op == 'takeLast': return f'{t}.takeLast({n})', St(xs[len(xs) - n:])
        if op == 'rest': return f'{t}.rest', St(xs[1:])
        if op == 'first': return f'{t}.split({n}).first', St(xs[:n])
        if op == 'second': return f'{t}.split({n}).second', St(xs[n:])
        if op == 'filter': return f'{t}.filterIndexed((i, x) -> i != {n})', St([x for i, x in enumerate(xs) if i != n])
        return f'{t}.reverse().toSet()', St(list(reversed(xs)))
    return t, v

def gen_set0(rng, kind=None):
    if kind is None and rng.random() < 0.25:
        t, m = gen_map(rng)
        return f'{t}.keys', St([k for k, _ in m.kv])
    if kind is None and rng.random() < 0.15:
        n = rng.choice([20, 33, 40, 70, 100, 140])
        picks = [rng.choice([str(rng.randint(-50, 300)), '"s%d"' % rng.randint(0, 99), '%d.5' % rng.randint(0, 9)]) for _ in range(n)]
        text = 'Set(' + ', '.join(picks) + ')'
        vals = []
        for p in picks:
            vals.append(S(p[1:-1]) if p.startswith('"') else F(float(p)) if '.' in p else I(int(p)))
        return text, set_of(vals)
    src = NUMS if kind == 'num' else STRS if kind == 'str' else POOL_SRC
    n = rng.choice([0, 1, 2, 3, 4, 5, 7])
    picks = [rng.choice(src) for _ in range(n)]
    text = 'Set(' + ', '.join(picks) + ')'
    val = set_of([pool_val(p) for p in picks])
    # sometimes grow by add / shrink by drop to vary how the set was made
    if rng.random() < 0.3:
        a = rng.choice(src)
        text = f'{text}.add({a})'
        val = val if contains(val, pool_val(a)) else St(val.xs + [pool_val(a)])
    return text, val

def gen_map(rng):
    if rng.random() < 0.15:
        n = rng.choice([20, 40, 70, 120])
        keys = [rng.randint(0, 150) for _ in range(n)]
        text = 'Map(' + ', '.join(f'{k}, "v{i}"' for i, k in enumerate(keys)) + ')'
        val = map_of([(I(k), S(f'v{i}')) for i, k in enumerate(keys)])
        for j in range(rng.randint(0, 12)):
            k = rng.choice(keys) if rng.random() < 0.7 else rng.randint(0, 150)
            if rng.random() < 0.5:
                text += f'.remove({k})'; val = m_remove(val, I(k))
            else:
                text += f'.put({k}, {j})'; val = m_put(val, I(k), I(j))
        return text, val
    n = rng.choice([0, 1, 2, 3, 4, 6])
    kvs = [(rng.choice(POOL_SRC), rng.choice(POOL_SRC)) for _ in range(n)]
    text = 'Map(' + ', '.join(k + ', ' + v for k, v in kvs) + ')'
    val = map_of([(pool_val(k), pool_val(v)) for k, v in kvs])
    for _ in range(rng.choice([0, 0, 1, 2, 3])):
        if rng.random() < 0.5:
            k, v = rng.choice(POOL_SRC), rng.choice(POOL_SRC)
            text += f'.put({k}, {v})'
            val = m_put(val, pool_val(k), pool_val(v))
        else:
            k = rng.choice([kk for kk, _ in kvs] + POOL_SRC[:5]) if kvs else rng.choice(POOL_SRC)
            text += f'.remove({k})'
            val = m_remove(val, pool_val(k))
    suffix = rng.choice(['', '', '', '.mapValues((k, v) -> v)', '.filter((k, v) -> true)', '.toMapping().toMap()',
                         '.entries.fold(Map(), (acc, e) -> acc.put(e.first, e.second))', '.keys.toMap((k) -> k, (k) -> 0)'])
    text += suffix
    if suffix.startswith('.keys'):
        val = M([(k, I(0)) for k, _ in val.kv])
    return text, val

def m_put(m, k, v):
    out = list(m.kv)
    for i, (kk, _) in enumerate(out):
        if ek(kk) == ek(k):
            out[i] = (kk, v); return M(out)
    return M(out + [(k, v)])

def m_remove(m, k):
    return M([(kk, vv) for kk, vv in m.kv if ek(kk) != ek(k)])

# ---------- member models ----------
def apply1(f, x): return f(x)

def s_minmax(s, op, orNull):
    if not s.xs:
        if orNull: return NULL
        nonempty(s)
    best = s.xs[0]
    for e in s.xs[1:]:
        if cmp_op(op, e, best): best = e
    return best

def s_by(s, op, sel, orNull):
    if not s.xs:
        if orNull: return NULL
        nonempty(s)
    best = s.xs[0]; bk = sel(best)
    for e in s.xs[1:]:
        k = sel(e)
        if cmp_op(op, k, bk): best, bk = e, k
    return best

def comp_answer(r):
    if isinstance(r, B): return r.b
    if isinstance(r, I): return r.n < 0
    raise mismatch2(r)

def s_with(s, is_max, c, orNull):
    if not s.xs:
        if orNull: return NULL
        nonempty(s)
    best = s.xs[0]
    for e in s.xs[1:]:
        r = c(best, e) if is_max else c(e, best)
        if comp_answer(r): best = e
    return best

def merge_sort(xs, before):
    a = list(xs); n = len(a)
    for start in range(0, n, 8):
        end = min(start + 8, n)
        for i in range(start, end):
            j = i
            while j > start and before(a[j], a[j - 1]):
                a[j], a[j - 1] = a[j - 1], a[j]; j -= 1
    width = 8
    while width < n:
        lo = 0
        while lo < n - width:
            mid, hi = lo + width, min(lo + 2 * width, n)
            if not before(a[mid - 1], a[mid]):
                sc = list(a); i, j = lo, mid
                for k in range(lo, hi):
                    if i >= mid: a[k] = sc[j]; j += 1
                    elif j >= hi: a[k] = sc[i]; i += 1
                    elif before(sc[j], sc[i]): a[k] = sc[j]; j += 1
                    else: a[k] = sc[i]; i += 1
            lo += 2 * width
        width *= 2
    return a

def sm(group):
    """Registers a generator of Set calls; `group` only names it for the reader."""
    def deco(f):
        SET_MEMBERS.append(f); return f
    return deco
SET_MEMBERS = []

def R(rng, kind=None): return gen_set(rng, kind)

@sm('props')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['length', 'isEmpty', 'isNotEmpty', 'first', 'firstOrNull', 'last', 'lastOrNull',
                    'rest', 'restOrNull', 'single', 'singleOrNull'])
    def f():
        xs = s.xs
        if p == 'length': return I(len(xs))
        if p == 'isEmpty': return B(not xs)
        if p == 'isNotEmpty': return B(bool(xs))
        if p in ('first', 'last', 'rest'):
            nonempty(s)
            return xs[0] if p == 'first' else xs[-1] if p == 'last' else St(xs[1:])
        if p == 'firstOrNull': return xs[0] if xs else NULL
        if p == 'lastOrNull': return xs[-1] if xs else NULL
        if p == 'restOrNull': return St(xs[1:]) if xs else NULL
        if p == 'single':
            if len(xs) != 1: raise err("Expected a single-element collection.", [('Collection', s)])
            return xs[0]
        if p == 'singleOrNull': return xs[0] if len(xs) == 1 else NULL
    return f'{t}.{p}', f

@sm('minmax')
def _(rng):
    t, s = R(rng, rng.choice(['num', 'str', None, 'num']))
    p = rng.choice(['min', 'max', 'minOrNull', 'maxOrNull'])
    return f'{t}.{p}', lambda: s_minmax(s, '<' if p.startswith('min') else '>', p.endswith('OrNull'))

@sm('by')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['minBy', 'maxBy', 'minByOrNull', 'maxByOrNull'])
    src, fn = rng.choice(K1)
    return f'{t}.{p}({src})', lambda: s_by(s, '<' if p.startswith('min') else '>', fn, p.endswith('OrNull'))

@sm('with')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['minWith', 'maxWith', 'minWithOrNull', 'maxWithOrNull'])
    src, fn = rng.choice(C2)
    return f'{t}.{p}({src})', lambda: s_with(s, p.startswith('max'), fn, p.endswith('OrNull'))

@sm('preds')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['any', 'every', 'count', 'dropWhile', 'dropLastWhile', 'takeWhile', 'takeLastWhile',
                    'filter', 'partition', 'find', 'findOrNull', 'findLast', 'findLastOrNull'])
    src, fn = rng.choice(P1)
    def f():
        xs = s.xs
        if p == 'any':
            for x in xs:
                if want_bool(fn(x)): return B(True)
            return B(False)
        if p == 'every':
            for x in xs:
                if not want_bool(fn(x)): return B(False)
            return B(True)
        if p == 'count': return I(sum(1 for x in xs if want_bool(fn(x))))
        if p in ('dropWhile', 'takeWhile'):
            k = 0
            for x in xs:
                if not want_bool(fn(x)): break
                k += 1
            return St(xs[k:]) if p == 'dropWhile' else St(xs[:k])
        if p in ('dropLastWhile', 'takeLastWhile'):
            m = len(xs)
            for x in reversed(xs):
                if not want_bool(fn(x)): break
                m -= 1
            return St(xs[:m]) if p == 'dropLastWhile' else St(xs[m:])
        if p == 'filter': return St([x for x in xs if want_bool(fn(x))])
        if p == 'partition':
            a, b = [], []
            for x in xs: (a if want_bool(fn(x)) else b).append(x)
            return P(St(a), St(b))
        order = xs if p in ('find', 'findOrNull') else list(reversed(xs))
        for x in order:
            if want_bool(fn(x)): return x
        if p.endswith('OrNull'): return NULL
        raise err("Cannot find matching element in collection.", [('Collection', s)])
    return f'{t}.{p}({src})', f

@sm('indexed')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['filterIndexed', 'mapIndexed', 'mapNonNullIndexed', 'flatMapIndexed'])
    if p == 'filterIndexed':
        src, fn = '(i, x) -> i.isEven && x != null', lambda i, x: B(i % 2 == 0 and not isinstance(x, N))
    elif p == 'flatMapIndexed':
        src, fn = '(i, x) -> if (i == 2) null else List(i, x)', lambda i, x: NULL if i == 2 else L([I(i), x])
    else:
        src, fn = '(i, x) -> if (i.isOdd) null else Pair(i, x)', lambda i, x: NULL if i % 2 else P(I(i), x)
    def f():
        out = []
        for i, x in enumerate(s.xs):
            r = fn(i, x)
            if p == 'filterIndexed':
                if want_bool(r): out.append(x)
            elif p == 'mapIndexed': out.append(r)
            elif p == 'mapNonNullIndexed':
                if not isinstance(r, N): out.append(r)
            else:
                if not isinstance(r, (L, St)): raise mismatch('Collection', r)
                out.extend(r.xs)
        return set_of(out)
    return f'{t}.{p}({src})', f

@sm('maps')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['map', 'mapNonNull', 'flatMap', 'groupBy'])
    if p == 'flatMap': src, fn = rng.choice(C1)
    else: src, fn = rng.choice(T1)
    def f():
        if p == 'map': return set_of([fn(x) for x in s.xs])
        if p == 'mapNonNull': return set_of([r for r in (fn(x) for x in s.xs) if not isinstance(r, N)])
        if p == 'flatMap':
            out = []
            for x in s.xs:
                r = fn(x)
                if not isinstance(r, (L, St)): raise mismatch('Collection', r)
                out.extend(r.xs)
            return set_of(out)
        groups = []
        for x in s.xs:
            k = fn(x)
            for i, (gk, g) in enumerate(groups):
                if ek(gk) == ek(k):
                    groups[i] = (gk, St(g.xs + [x])); break
            else:
                groups.append((k, St([x])))
        return M(groups)
    return f'{t}.{p}({src})', f

@sm('folds')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['fold', 'foldBack', 'foldIndexed', 'reduce', 'reduceOrNull'])
    def f():
        xs = s.xs
        if p == 'fold': return L(xs)
        if p == 'foldBack': return L(list(reversed(xs)))
        if p == 'foldIndexed': return L([P(I(i), x) for i, x in enumerate(xs)])
        if not xs:
            if p == 'reduceOrNull': return NULL
            nonempty(s)
        acc = xs[0]
        for x in xs[1:]: acc = L([acc, x])
        return acc
    src = {'fold': '.fold(List(), (acc, e) -> acc.add(e))', 'foldBack': '.foldBack(List(), (e, acc) -> acc.add(e))',
           'foldIndexed': '.foldIndexed(List(), (i, acc, e) -> acc.add(Pair(i, e)))',
           'reduce': '.reduce((a, e) -> List(a, e))', 'reduceOrNull': '.reduceOrNull((a, e) -> List(a, e))'}[p]
    return t + src, f

@sm('slicing')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['take', 'takeLast', 'drop', 'dropLast', 'split', 'splitOrNull', 'repeat'])
    n = rng.choice([-1, -3, 0, 1, 2, 3, 4, 7, 4294967296, 10000000000])
    def f():
        xs, L_ = s.xs, len(s.xs)
        if p in ('take', 'takeLast'):
            if n == 0: return St([])
            if n >= L_: return s
            if n < 0: positive(n)
            return St(xs[:n]) if p == 'take' else St(xs[L_ - n:])
        if p in ('drop', 'dropLast'):
            if n == 0: return s
            if n >= L_: return St([])
            if n < 0: positive(n)
            return St(xs[n:]) if p == 'drop' else St(xs[:L_ - n])
        if p in ('split', 'splitOrNull'):
            if n < 0 or n > L_:
                if p == 'splitOrNull': return NULL
                raise err(f"Element index `{n:,}` is out of range `0`..`{L_:,}`.", [('Collection', s)])
            return P(St(xs[:n]), St(xs[n:]))
        if n == 0: return L([])
        if n < 0: positive(n)
        if n > 5: return None  # skip huge repeats
        return L(xs * n)
    return f'{t}.{p}({n})', f

@sm('algebra')
def _(rng):
    t, s = R(rng)
    t2, o = R(rng)
    p = rng.choice(['intersect', 'difference'])
    def f():
        if p == 'difference': return St([x for x in s.xs if not contains(o, x)])
        walk, probe = (s, o) if len(s.xs) <= len(o.xs) else (o, s)
        return St([x for x in walk.xs if contains(probe, x)])
    return f'{t}.{p}({t2})', f

@sm('elem')
def _(rng):
    t, s = R(rng)
    e = rng.choice(POOL_SRC)
    v = pool_val(e)
    p = rng.choice(['contains', 'add'])
    if p == 'contains': return f'{t}.contains({e})', lambda: B(contains(s, v))
    return f'{t}.add({e})', lambda: s if contains(s, v) else St(s.xs + [v])

@sm('ends')
def _(rng):
    t, s = R(rng)
    # a collection drawn partly from the receiver so matches happen
    k = rng.randint(0, len(s.xs) + 1)
    if s.xs and rng.random() < 0.6:
        part = s.xs[:k] if rng.random() < 0.5 else s.xs[max(0, len(s.xs) - k):]
        srcs = None
    else:
        part = None
    p = rng.choice(['startsWith', 'endsWith'])
    kind = rng.choice(['List', 'Set'])
    if part is None:
        srcs = [rng.choice(POOL_SRC) for _ in range(rng.randint(0, 3))]
        cvals = [pool_val(x) for x in srcs]
        ctext = f'{kind}(' + ', '.join(srcs) + ')'
    else:
        cvals = part
        ctext = f'{t}.toList().{"take" if part == s.xs[:len(part)] else "takeLast"}({len(part)})'
        if kind == 'Set': ctext += '.toSet()'
    cv = set_of(cvals).xs if kind == 'Set' else cvals
    def f():
        if len(cv) > len(s.xs): return B(False)
        seg = s.xs[:len(cv)] if p == 'startsWith' else s.xs[len(s.xs) - len(cv):]
        return B(all(ek(a) == ek(b) for a, b in zip(seg, cv)))
    return f'{t}.{p}({ctext})', f

@sm('conv')
def _(rng):
    t, s = R(rng)
    p = rng.choice(['toList', 'toSet', 'reverse', 'join', 'zip', 'toMap', 'filterNonNull', 'isInstance', 'sort', 'sortBy', 'sortWith', 'flatten'])
    if p == 'toList': return f'{t}.toList()', lambda: L(s.xs)
    if p == 'toSet': return f'{t}.toSet()', lambda: s
    if p == 'reverse': return f'{t}.reverse()', lambda: L(list(reversed(s.xs)))
    if p == 'join': return f'{t}.join("-")', lambda: S('-'.join(tostr(x) for x in s.xs))
    if p == 'filterNonNull': return f'{t}.filterNonNull()', lambda: St([x for x in s.xs if not isinstance(x, N)])
    if p == 'isInstance':
        c = rng.choice(['Number', 'Int', 'String', 'Any', 'Null', 'Collection', 'Float'])
        test = {'Number': (I, F), 'Int': (I,), 'String': (S,), 'Any': (V,), 'Null': (N,), 'Collection': (L, St), 'Float': (F,)}[c]
        return f'{t}.filterIsInstance({c})', lambda: St([x for x in s.xs if isinstance(x, test)])
    if p == 'zip':
        srcs = [rng.choice(POOL_SRC) for _ in range(rng.randint(0, 5))]
        kind = rng.choice(['List', 'Set'])
        cv = [pool_val(x) for x in srcs]
        if kind == 'Set': cv = set_of(cv).xs
        return f'{t}.zip({kind}(' + ', '.join(srcs) + '))', lambda: St([P(a, b) for a, b in zip(s.xs, cv)])
    if p == 'toMap':
        (ks, kf), (vs, vf) = rng.choice(K1 + T1[:3]), rng.choice(T1)
        return f'{t}.toMap({ks}, {vs})', lambda: map_of([(kf(x), vf(x)) for x in s.xs])
    if p == 'flatten':
        t, s = gen_coll_set(rng)
        def f():
            out = []
            for x in s.xs:
                if isinstance(x, (L, St)): out.extend(x.xs)
                elif isinstance(x, P): out.extend([x.a, x.b])
                else: raise err("Cannot flatten a collection containing a non-collection element.", [('Element', x)])
            return set_of(out)
        return f'{t}.flatten()', f
    if p == 'sort':
        t, s = R(rng, rng.choice(['num', 'str', 'num', None]))
        return f'{t}.sort()', lambda: L(merge_sort(s.xs, lambda a, b: cmp_op('<', a, b)))
    if p == 'sortBy':
        src, fn = rng.choice(K1)
        return f'{t}.sortBy({src})', lambda: L(merge_sort(s.xs, lambda a, b: cmp_op('<', fn(a), fn(b))))
    src, fn = rng.choice(C2)
    return f'{t}.sortWith({src})', lambda: L(merge_sort(s.xs, lambda a, b: comp_answer(fn(a, b))))

def gen_coll_set(rng):
    srcs = ['List(1, 2)', 'Set(2, 3)', 'List()', 'Pair(1, "a")', 'List(1.0, 1)', 'Set(NaN)', 'List(NaN, -0.0)', '1', 'Map(1, 2)', 'List(null)']
    def val(x):
        return {'List(1, 2)': L([I(1), I(2)]), 'Set(2, 3)': St([I(2), I(3)]), 'List()': L([]), 'Pair(1, "a")': P(I(1), S('a')),
                'List(1.0, 1)': L([F(1.0), I(1)]), 'Set(NaN)': St([F(float('nan'))]), 'List(NaN, -0.0)': L([F(float('nan')), F(-0.0)]),
                '1': I(1), 'Map(1, 2)': M([(I(1), I(2))]), 'List(null)': L([NULL])}[x]
    n = rng.randint(0, 4)
    picks = [rng.choice(srcs) for _ in range(n)]
    return 'Set(' + ', '.join(picks) + ')', set_of([val(x) for x in picks])

# ---------- map members ----------
MAP_MEMBERS = []
def mm(f): MAP_MEMBERS.append(f); return f

@mm
def _(rng):
    t, m = gen_map(rng)
    p = rng.choice(['length', 'isEmpty', 'isNotEmpty', 'keys', 'values', 'entries', 'toMap()', 'toMapping().toMap()', 'toDynamic().toMap()'])
    def f():
        if p == 'length': return I(len(m.kv))
        if p == 'isEmpty': return B(not m.kv)
        if p == 'isNotEmpty': return B(bool(m.kv))
        if p == 'keys': return St([k for k, _ in m.kv])
        if p == 'values': return L([v for _, v in m.kv])
        if p == 'entries': return L([P(k, v) for k, v in m.kv])
        return m
    return f'{t}.{p}', f

@mm
def _(rng):
    t, m = gen_map(rng)
    e = rng.choice(POOL_SRC if not m.kv or rng.random() < 0.5 else [None])
    if e is None:
        # probe with a key or value taken from the map (by source, so regenerate)
        e = rng.choice(POOL_SRC)
    v = pool_val(e)
    p = rng.choice(['containsKey', 'containsValue', 'getOrNull', 'remove', 'put'])
    if p == 'containsKey': return f'{t}.containsKey({e})', lambda: B(any(ek(k) == ek(v) for k, _ in m.kv))
    if p == 'containsValue': return f'{t}.containsValue({e})', lambda: B(any(ek(x) == ek(v) for _, x in m.kv))
    if p == 'getOrNull':
        def g():
            for k, x in m.kv:
                if ek(k) == ek(v): return x
            return NULL
        return f'{t}.getOrNull({e})', g
    if p == 'remove': return f'{t}.remove({e})', lambda: m_remove(m, v)
    e2 = rng.choice(POOL_SRC)
    return f'{t}.put({e}, {e2})', lambda: m_put(m, v, pool_val(e2))

@mm
def _(rng):
    t, m = gen_map(rng)
    p = rng.choice(['any', 'every', 'filter', 'map', 'mapKeys', 'mapValues', 'flatMap', 'fold'])
    if p in ('any', 'every', 'filter'): src, fn = rng.choice(MP)
    elif p == 'map': src, fn = rng.choice(MPAIR)
    elif p == 'flatMap': src, fn = rng.choice(MMAP)
    elif p == 'fold':
        return f'{t}.fold(List(), (acc, k, v) -> acc.add(Pair(k, v)))', lambda: L([P(k, v) for k, v in m.kv])
    else: src, fn = rng.choice(MT)
    def f():
        if p == 'any':
            for k, v in m.kv:
                if want_bool(fn(k, v)): return B(True)
            return B(False)
        if p == 'every':
            for k, v in m.kv:
                if not want_bool(fn(k, v)): return B(False)
            return B(True)
        if p == 'filter': return M([(k, v) for k, v in m.kv if want_bool(fn(k, v))])
        out = []
        for k, v in m.kv:
            r = fn(k, v)
            if p == 'map':
                if not isinstance(r, P): raise mismatch('Pair', r)
                out.append((r.a, r.b))
            elif p == 'mapKeys': out.append((r, v))
            elif p == 'mapValues': out.append((k, r))
            else:
                if not isinstance(r, M): raise mismatch('Map', r)
                out.extend(r.kv)
        return map_of(out)
    return f'{t}.{p}({src})', f

# ---------- driver ----------
def run_seed(seed, count, vyl, workdir, show):
    rng = random.Random(seed)
    lines, expected = [], []
    while len(lines) < count:
        gen = rng.choice(SET_MEMBERS * 2 + MAP_MEMBERS * 3)
        r = gen(rng)
        if r is None: continue
        expr, f = r
        try:
            v = f()
            if v is None: continue
            # Booleans and Ints also go through the typed paths of the members.
            if isinstance(v, B) and rng.random() < 0.6:
                expr = rng.choice(['(if ({e}) true else false)', '(!(!({e})))', '(({e}) && true)']).format(e=expr)
            elif isinstance(v, I) and rng.random() < 0.6 and -2**62 < v.n < 2**62:
                expr = rng.choice(['(({e}) + 0)', '(({e}) * 1)']).format(e=expr)
            exp = rd(v)
        except VylError as e:
            exp = qs(e.text)
        i = len(lines)
        # An error becomes the line's value as its message text; a result is evaluated again.
        lines.append(f'l{i} = test.catchOrNull(() -> {expr}) ?? ({expr})')
        expected.append((f'l{i} = {exp}', expr))
    mod = os.path.join(workdir, f'calls_{seed}.vyl')
    with open(mod, 'w', encoding='utf-8') as fh:
        fh.write(HELPERS + '\n'.join(lines) + '\n')
    proc = subprocess.run([vyl, 'eval', '--color', 'never', mod], capture_output=True, text=True)
    if proc.returncode != 0:
        print(f'seed {seed}: module failed:', proc.stderr[:3000]); return 1
    got = proc.stdout.splitlines()
    bad = 0
    for gi, (exp, expr) in enumerate(expected):
        # One line per call: no generated string holds a line break.
        act = got[gi] if gi < len(got) else '<missing>'
        # Long program values in messages are cut short with "..."; the kept part must agree.
        if act != exp and not (act.endswith('..."') and exp.startswith(act[:-4])):
            bad += 1
            if bad <= show:
                print('EXPR', expr); print('  want', exp); print('  got ', act)
    print(f'seed {seed}: {len(expected) - bad} of {len(expected)} agree')
    return 1 if bad else 0

def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--vyl', required=True)
    ap.add_argument('--seeds', default='1-10', help='a seed or a range such as 1-10')
    ap.add_argument('--count', type=int, default=3000, help='calls per seed, all in one module')
    ap.add_argument('--show', type=int, default=20, help='differences shown per seed')
    args = ap.parse_args()
    lo, _, hi = args.seeds.partition('-')
    seeds = range(int(lo), int(hi or lo) + 1)
    failed = 0
    with tempfile.TemporaryDirectory() as workdir:
        for seed in seeds:
            failed += run_seed(seed, args.count, args.vyl, workdir, args.show)
    return 1 if failed else 0

if __name__ == '__main__':
    sys.exit(main())
