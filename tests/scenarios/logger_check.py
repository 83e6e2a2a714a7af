"""Helpers for scenario checks of the data logger's stored blocks."""


def record_check(data):
    """The device's record check: c0 -= ror(~c0 ^ b), c1 += rol(b ^ c1)."""
    c0, c1 = 0x18, 0x34
    for x in data:
        t = (~c0 ^ x) & 0xFF
        u = (x ^ c1) & 0xFF
        c0 = (c0 - (((t >> 1) | (t << 7)) & 0xFF)) & 0xFF
        c1 = (c1 + (((u << 1) | (u >> 7)) & 0xFF)) & 0xFF
    return c0, c1
