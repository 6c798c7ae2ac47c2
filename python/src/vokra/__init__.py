"""Makes HTML pages smaller: the Vokra engine for Python.

``optimize`` rewrites a page held in memory, ``Optimizer`` takes a page in
pieces and gives its output in chunks, and ``run`` does the command line's
whole job (optimize in place, with or without backups, or the backup
commands) on a page or a directory tree.

Options are the command line's letters (``"rdct"``; ``s`` and ``a`` in lower
case only, and ``a`` clears an ``s`` before it) or keyword flags named after
the fields of the C++ ``vokra::Options``::

    vokra.optimize(b"<p class=\\"x\\">\\n  Hi</p>", "t")   # b'<P CLASS=x>Hi</P>'
    vokra.optimize(page, capitalize_tags=True, smart_comments=True)
"""
from __future__ import annotations

from typing import Union, overload

from . import _vokra

__all__ = ["OPTION_NAMES", "optimize", "option_bits"]

__version__: str = _vokra.VERSION

#: The keyword flags, in the order of the option letters r d c t m s a.
OPTION_NAMES = (
    "replace_strong_em",      # r: STRONG and EM become B and I
    "drop_closing_p_li",      # d: closing P and LI tags are dropped
    "smart_comments",         # c: comments and unknown SSI directives go
    "capitalize_tags",        # t: tags are upper-cased
    "drop_meta_content_type", # m: META HTTP-EQUIV=Content-Type goes
    "squeeze_alt_spaces",     # s: blanks and quotes leave ALT values
    "drop_alt",               # a: ALT attributes are dropped
)

_LETTER_BITS = {
    "r": 1 << 0, "R": 1 << 0, "d": 1 << 1, "D": 1 << 1, "c": 1 << 2, "C": 1 << 2,
    "t": 1 << 3, "T": 1 << 3, "m": 1 << 4, "M": 1 << 4, "s": 1 << 5, "a": 1 << 6,
}
_SQUEEZE_ALT_SPACES = 1 << 5
_DROP_ALT = 1 << 6

BytesLike = Union[bytes, bytearray, memoryview]


def option_bits(options: str = "", **flags: bool) -> int:
    """The option bit set for ``options`` (letters) and ``flags`` (names).

    The letters are read left to right as the command line reads what
    follows its ``--``; then each flag sets or clears its option. A bad
    letter is a ValueError, an unknown flag or a flag that is not a bool a
    TypeError, each naming it.
    """
    if not isinstance(options, str):
        raise TypeError("vokra: options must be a str of option letters, not "
                        + type(options).__name__)
    bits = 0
    for letter in options:
        bit = _LETTER_BITS.get(letter)
        if bit is None:
            hint = " (give the letters without the leading --)" if letter == "-" else ""
            raise ValueError("vokra: bad option letter %r in %r: the letters are "
                             "r d c t m (either case), s and a (lower case)%s"
                             % (letter, options, hint))
        bits |= bit
        if bit == _DROP_ALT:
            bits &= ~_SQUEEZE_ALT_SPACES
    for name, value in flags.items():
        try:
            bit = 1 << OPTION_NAMES.index(name)
        except ValueError:
            raise TypeError("vokra: unknown option %r: the options are %s"
                            % (name, ", ".join(OPTION_NAMES))) from None
        if not isinstance(value, bool):
            raise TypeError("vokra: option %s must be True or False, not %s"
                            % (name, type(value).__name__))
        bits = bits | bit if value else bits & ~bit
    return bits


@overload
def optimize(page: str, options: str = "", **flags: bool) -> str: ...
@overload
def optimize(page: BytesLike, options: str = "", **flags: bool) -> bytes: ...


def optimize(page, options="", **flags):
    """Optimizes one page held in memory.

    Bytes (or any bytes-like object) give bytes, exactly those the command
    line writes for the same page and options; a str is optimized as its
    UTF-8 bytes and given back as a str, so pages in other encodings should
    go in as bytes. Other threads run while the pass does.
    """
    return _vokra.optimize(page, option_bits(options, **flags))
