"""Runs across a Dask cluster: a tree's pages optimized in place by many
workers at once, with the command line's safe steps on each page.

The pages are listed once, here, as a directory run lists them (each
directory's entries in the byte order of their names, subdirectories where
they come; regular files whose names end in ``html`` or ``.htm``; links are
never followed; a directory that cannot be listed is passed over with the
command line's error line), and handed to the workers in batches. A worker runs
``vokra.run`` on each page of its batch, on one thread: the same temporary
file, lock, flush, rename and backup steps as the command line, so pages
are never seen half written, two runs over the same pages are safe, and
``"b"`` keeps backups. The outcomes are gathered in the listing's order::

    from distributed import Client
    import vokra.dask

    with Client("scheduler:8786") as client:
        result = vokra.dask.optimize_tree(client, "/srv/www", "b", "rdct")
    print(result.output, result.bytes_saved)

Every worker must see the tree under the same path (a shared file system).
Runs in one process go through the library one after the other: give the
workers one thread each, and as many processes as cores.
Hidden copies abandoned by killed runs, which a command-line directory run
removes as it passes them, are left alone here.

``optimize_page`` is the per-page call, for other engines: any engine that
can call a Python function on each element of a list of paths (a Spark
``map``, a multiprocessing pool) runs it the same way.
"""
from __future__ import annotations

import os
import stat
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import vokra

__all__ = ["PageResult", "TreeResult", "TreeRun", "list_pages", "optimize_page",
           "optimize_tree", "run_batch", "submit_tree"]

PathType = Union[str, "os.PathLike[str]"]


def _is_page_name(name: bytes) -> bool:
    return name.endswith(b"html") or name.endswith(b".htm")


# What a directory run prints where it cannot list a directory.
_UNLISTED = "ERROR: Unknown error during directory browsing.\n\n"


def _listing(root: PathType) -> List[Tuple[str, bool]]:
    """The pages under ``root`` in a directory run's order, each as
    (path, True), with (directory, False) where a directory could not be
    listed; a page given as ``root`` is its own listing."""
    top = os.fsencode(os.path.abspath(os.fspath(root)))
    info = os.stat(top)  # the root itself may be a link, as on the command line
    if not stat.S_ISDIR(info.st_mode):
        return [(os.fsdecode(top), True)]
    found: List[Tuple[str, bool]] = []

    def walk(directory: bytes) -> None:
        try:
            with os.scandir(directory) as listing:
                entries = sorted(listing, key=lambda entry: entry.name)
        except OSError:
            found.append((os.fsdecode(directory), False))
            return
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                walk(entry.path)
            elif entry.is_file(follow_symlinks=False) and _is_page_name(entry.name):
                found.append((os.fsdecode(entry.path), True))

    walk(top)
    return found


def list_pages(root: PathType) -> List[str]:
    """The pages a directory run over ``root`` visits, in its order, as
    absolute paths; a page given as ``root`` is its own list. Directories
    that cannot be listed are passed over."""
    return [path for path, is_page in _listing(root) if is_page]


@dataclass(frozen=True)
class PageResult:
    """What the run on one page did."""

    path: str
    output: str
    steps_done: int
    steps_failed: int
    steps_skipped: int
    bytes_saved: int
    missing: bool = False  #: the page was gone when its turn came


def optimize_page(path: PathType, command: Union[None, str, vokra.Command] = None,
                  options: str = "", **flags: bool) -> PageResult:
    """Runs ``command`` on one page as the command line does, on one thread."""
    try:
        result = vokra.run(path, command, options, threads=1, **flags)
    except FileNotFoundError:
        return PageResult(os.fspath(path), "", 0, 0, 0, 0, missing=True)
    return PageResult(os.fspath(path), result.output, result.steps_done, result.steps_failed,
                      result.steps_skipped, result.bytes_saved)


def run_batch(paths: Sequence[str], command: Union[None, str, vokra.Command] = None,
              options: str = "", flags: Optional[Dict[str, bool]] = None) -> List[PageResult]:
    """Runs ``command`` on each page of a batch in turn (the workers' task)."""
    return [optimize_page(path, command, options, **(flags or {})) for path in paths]


@dataclass(frozen=True)
class TreeResult:
    """The gathered outcome of a run over a tree, in the listing's order."""

    output: str          #: the messages, as a command-line directory run prints them
    pages: int
    steps_done: int
    steps_failed: int
    steps_skipped: int
    bytes_saved: int
    failed: List[str] = field(default_factory=list)    #: pages with a failed step
    missing: List[str] = field(default_factory=list)   #: pages gone before their turn
    unlisted: List[str] = field(default_factory=list)  #: directories that could not be listed


class TreeRun:
    """A run over a tree in flight on the cluster; ``result()`` waits for it."""

    def __init__(self, client: Any, futures: List[Any], single_page: bool,
                 listing: List[Tuple[str, bool]]) -> None:
        self.client = client
        self.futures = futures  #: one future per batch, in the listing's order
        self._single_page = single_page
        self._listing = listing

    def result(self) -> TreeResult:
        pages: List[PageResult] = [page for batch in self.client.gather(self.futures)
                                   for page in batch]
        saved = sum(page.bytes_saved for page in pages)
        # The pages' messages in the listing's order, with the error line of
        # each directory that could not be listed where the walk met it.
        texts = iter(page.output for page in pages)
        output = "".join(next(texts) if is_page else _UNLISTED
                         for _, is_page in self._listing)
        # A directory run ends with the total when there is one.
        if saved != 0 and not self._single_page:
            output += "\nTotal saved: %d bytes.\n" % saved
        visited = [page for page in pages if not page.missing]
        return TreeResult(
            output=output, pages=len(visited),
            steps_done=sum(page.steps_done for page in pages),
            steps_failed=sum(page.steps_failed for page in pages),
            steps_skipped=sum(page.steps_skipped for page in pages),
            bytes_saved=saved,
            failed=[page.path for page in pages if page.steps_failed],
            missing=[page.path for page in pages if page.missing],
            unlisted=[path for path, is_page in self._listing if not is_page])


def submit_tree(client: Any, root: PathType, command: Union[None, str, vokra.Command] = None,
                options: str = "", *, batch_size: int = 16, **flags: bool) -> TreeRun:
    """Lists the pages of ``root`` and hands them to ``client``'s workers in
    batches of ``batch_size``; gives the run in flight."""
    if not isinstance(batch_size, int) or isinstance(batch_size, bool) or batch_size < 1:
        raise ValueError("vokra: batch_size must be an int of 1 or more, not %r" % (batch_size,))
    # Bad options and commands fail here, before any page is handed out.
    vokra.option_bits(options, **flags)
    vokra._command_of(command)
    single_page = not os.path.isdir(root)
    listing = _listing(root)
    pages = [path for path, is_page in listing if is_page]
    batches = [pages[at:at + batch_size] for at in range(0, len(pages), batch_size)]
    futures = client.map(run_batch, batches, command=command, options=options,
                         flags=dict(flags), pure=False)
    return TreeRun(client, futures, single_page, listing)


def optimize_tree(client: Any, root: PathType, command: Union[None, str, vokra.Command] = None,
                  options: str = "", *, batch_size: int = 16, **flags: bool) -> TreeResult:
    """Runs ``command`` on every page of ``root`` across ``client``'s workers
    and gathers the outcome (see the module's help)."""
    return submit_tree(client, root, command, options, batch_size=batch_size,
                       **flags).result()
