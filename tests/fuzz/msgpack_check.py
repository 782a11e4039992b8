"""A reader of MessagePack that only checks the framing: every item whole, nothing left over."""
import struct


def read_item(b, i):
    t = b[i]; i += 1
    if t <= 0x7f or t >= 0xe0 or t in (0xc0, 0xc2, 0xc3): return i
    if 0x80 <= t <= 0x8f: return read_n(b, i, 2 * (t & 0x0f))
    if 0x90 <= t <= 0x9f: return read_n(b, i, t & 0x0f)
    if 0xa0 <= t <= 0xbf: return need(b, i, t & 0x1f)
    sizes = {0xcc: 1, 0xcd: 2, 0xce: 4, 0xcf: 8, 0xd0: 1, 0xd1: 2, 0xd2: 4, 0xd3: 8, 0xca: 4, 0xcb: 8}
    if t in sizes: return need(b, i, sizes[t])
    if t in (0xc4, 0xd9): n = b[i]; return need(b, i + 1, n)
    if t in (0xc5, 0xda): n, = struct.unpack(">H", b[i:i + 2]); return need(b, i + 2, n)
    if t in (0xc6, 0xdb): n, = struct.unpack(">I", b[i:i + 4]); return need(b, i + 4, n)
    if t == 0xdc: n, = struct.unpack(">H", b[i:i + 2]); return read_n(b, i + 2, n)
    if t == 0xdd: n, = struct.unpack(">I", b[i:i + 4]); return read_n(b, i + 4, n)
    if t == 0xde: n, = struct.unpack(">H", b[i:i + 2]); return read_n(b, i + 2, 2 * n)
    if t == 0xdf: n, = struct.unpack(">I", b[i:i + 4]); return read_n(b, i + 4, 2 * n)
    if t in (0xd4, 0xd5, 0xd6, 0xd7, 0xd8): return need(b, i + 1, {0xd4: 1, 0xd5: 2, 0xd6: 4, 0xd7: 8, 0xd8: 16}[t])
    if t in (0xc7, 0xc8, 0xc9):
        w = {0xc7: 1, 0xc8: 2, 0xc9: 4}[t]
        n = int.from_bytes(b[i:i + w], "big"); return need(b, i + w + 1, n)
    raise ValueError("unknown type byte 0x%02x at %d" % (t, i - 1))


def need(b, i, n):
    if i + n > len(b): raise ValueError("item runs past the end (%d + %d > %d)" % (i, n, len(b)))
    return i + n


def read_n(b, i, n):
    for _ in range(n): i = read_item(b, i)
    return i


def check(b):
    """Raises ValueError unless b is exactly one whole MessagePack item."""
    end = read_item(b, 0)
    if end != len(b): raise ValueError("%d bytes left after the item" % (len(b) - end))
