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

import collections
import enum
import os
from dataclasses import dataclass
from typing import Callable, Iterable, Iterator, Optional, Union, overload

from . import _vokra

__all__ = ["Command", "Error", "OPTION_NAMES", "Optimizer", "RunResult", "optimize",
           "option_bits", "run"]

__version__: str = _vokra.VERSION

#: The keyword flags, in the order of their bits: the letters r d c t m s a,
#: then the five that x sets.
OPTION_NAMES = (
    "replace_strong_em",      # r: STRONG and EM become B and I
    "drop_closing_p_li",      # d: closing P and LI tags are dropped
    "smart_comments",         # c: comments and unknown SSI directives go
    "capitalize_tags",        # t: tags are upper-cased
    "drop_meta_content_type", # m: META HTTP-EQUIV=Content-Type goes
    "squeeze_alt_spaces",     # s: blanks and quotes leave ALT values
    "drop_alt",               # a: ALT attributes are dropped
    "drop_default_attributes",  # x: default values go, empty and boolean ones lose their value
    "drop_void_slash",        # x: the '/' of void elements goes
    "compact_css",            # x: CSS in STYLE elements and style attributes is compacted
    "drop_optional_tags",     # x: tags HTML lets a page leave out go
    "decode_char_refs",       # x: character references are written as their characters
)

_LETTER_BITS = {
    "r": 1 << 0, "R": 1 << 0, "d": 1 << 1, "D": 1 << 1, "c": 1 << 2, "C": 1 << 2,
    "t": 1 << 3, "T": 1 << 3, "m": 1 << 4, "M": 1 << 4, "s": 1 << 5, "a": 1 << 6,
    "x": 1 << 7 | 1 << 8 | 1 << 9 | 1 << 10 | 1 << 11,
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
                             "r d c t m (either case), s, a and x (lower case)%s"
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


class Optimizer:
    """Optimizes a page given in pieces, handing out its output in chunks.

    The chunks are the engine's: the same whatever the pieces, and the same
    as the C++ ``vokra::Optimizer`` writes. ``write`` takes the next piece
    (bytes-like), ``finish`` ends the page, and iterating gives the chunks
    ready so far::

        optimizer = vokra.Optimizer("rdct")
        for piece in pieces:
            optimizer.write(piece)
            out.writelines(optimizer)
        optimizer.finish()
        out.writelines(optimizer)

    After ``finish`` the next ``write`` starts the next page. One thread at a
    time may use an optimizer; other threads run while it works.
    """

    def __init__(self, options: str = "", **flags: bool) -> None:
        self._stream = _vokra.Stream(option_bits(options, **flags))
        self._ready: collections.deque = collections.deque()

    def write(self, piece: BytesLike) -> None:
        """Hands the pass the next piece of the page."""
        self._ready.extend(self._stream.write(piece))

    def finish(self) -> None:
        """Ends the page: the rest of its output becomes ready."""
        self._ready.extend(self._stream.finish())

    def __iter__(self) -> Iterator[bytes]:
        """The chunks ready so far, each given once."""
        while self._ready:
            yield self._ready.popleft()

    def chunks(self, pieces: Iterable[BytesLike]) -> Iterator[bytes]:
        """The chunks of the page made of ``pieces``, as they become ready."""
        for piece in pieces:
            self.write(piece)
            yield from self
        self.finish()
        yield from self


class Command(enum.IntEnum):
    """The commands of ``run``, as the command line's -b, -r, -d and -m."""

    OPTIMIZE = 0       #: optimize in place, no backup (no command)
    BACKUP = 1         #: -b: keep a backup of each page, then optimize it
    RESTORE = 2        #: -r: copy each backup over its page; the backup stays
    REMOVE_BACKUP = 3  #: -d: delete the backups
    MOVE_BACKUP = 4    #: -m: copy each backup over its page, then delete it


_COMMAND_LETTERS = {"b": Command.BACKUP, "r": Command.RESTORE,
                    "d": Command.REMOVE_BACKUP, "m": Command.MOVE_BACKUP}


def _command_of(command: Union[None, str, Command]) -> Command:
    if command is None:
        return Command.OPTIMIZE
    if isinstance(command, Command):
        return command
    if isinstance(command, str):
        # As on the command line, "-b" or "-B"; the dash may be left out.
        letter = command[1:] if command.startswith("-") else command
        if len(letter) == 1 and letter.lower() in _COMMAND_LETTERS:
            return _COMMAND_LETTERS[letter.lower()]
        raise ValueError("vokra: bad command %r: the commands are None, b, r, d and m "
                         "(or -b, -r, -d, -m, or a vokra.Command)" % (command,))
    raise TypeError("vokra: command must be None, a str or a vokra.Command, not "
                    + type(command).__name__)


class Error(Exception):
    """A failure of the library itself, with the C interface's error code."""

    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code


@dataclass(frozen=True)
class RunResult:
    """What ``run`` did: the console text and the counts of its messages."""

    output: str         #: every message, as the command line prints it
    pages: int          #: pages visited
    steps_done: int     #: steps that said "Done."
    steps_failed: int   #: steps that said "Failed."
    steps_skipped: int  #: steps that said "Skipped..." or "Skipping..."
    bytes_saved: int    #: the total saving, in bytes


def run(path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"],
        command: Union[None, str, Command] = None, options: str = "", *,
        threads: int = 0, on_message: Optional[Callable[[str], object]] = None,
        **flags: bool) -> RunResult:
    """Runs the command line's job on a page or a directory tree.

    ``command`` is None (optimize in place, no backup), ``"b"``, ``"r"``,
    ``"d"`` or ``"m"`` (also with the dash, or a ``Command``); options are
    letters or flags as for ``optimize``. The same file steps as the command
    line: temporary files, locks, flushes, renames and backups, so a run is
    safe beside other runs on the same pages, in this process or another.
    The passes run on ``threads`` threads (0: every usable core). Each piece
    of console text goes to ``on_message`` as it comes; all of it is in the
    result. A target that does not exist is a FileNotFoundError; what became
    of each page is in the messages and counts, as on the command line.
    """
    target = os.fsencode(path)
    bits = option_bits(options, **flags)
    chosen = _command_of(command)
    if not isinstance(threads, int) or isinstance(threads, bool) or threads < 0:
        raise ValueError("vokra: threads must be an int of 0 or more, not %r" % (threads,))
    code, output, pages, done, failed, skipped, saved = _vokra.run(
        target, int(chosen), bits, threads, on_message)
    if code == _vokra.ERROR_TARGET:
        raise FileNotFoundError(2, "vokra: the target does not exist", os.fsdecode(target))
    if code == _vokra.ERROR_STATE:
        raise RuntimeError("vokra: run() cannot be called from a run's message function")
    if code == _vokra.ERROR_OUT_OF_MEMORY:
        raise MemoryError("vokra: out of memory")
    if code != _vokra.OK:
        raise Error(code, "vokra: " + _vokra.error_message(code))
    return RunResult(os.fsdecode(output), pages, done, failed, skipped, saved)
