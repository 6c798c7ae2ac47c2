#!/usr/bin/env python3
"""The file-system floors of an in-place rewrite of a tree of pages.

Usage: tree_floor.py TREE [--fsync | --both]

For every page (a name ending in "html" or ".htm"): read it, write its bytes
to a new file beside it, rename that over the page. That is the least an
in-place rewrite must do. With --fsync, each new file is flushed to disk
(fsync) before its rename, as a rewrite that must survive a crash without
batching does. With --both, both floors run one after the other over the
same tree (the bytes stay as they are) and each prints its time.
"""
import os
import sys
import time


def pages(tree):
    for directory, _, names in os.walk(tree):
        for name in sorted(names):
            if name.endswith("html") or name.endswith(".htm"):
                yield os.path.join(directory, name)


def rewrite(tree, sync):
    for page in pages(tree):
        with open(page, "rb") as f:
            data = f.read()
        new = page + ".floor-new"
        fd = os.open(new, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            os.write(fd, data)
            if sync:
                os.fsync(fd)
        finally:
            os.close(fd)
        os.replace(new, page)


def main():
    tree = sys.argv[1]
    flags = sys.argv[2:]
    if "--both" in flags:
        for name, sync in (("floor without flushes", False),
                           ("floor with fsync per page", True)):
            start = time.monotonic()
            rewrite(tree, sync)
            print("%-26s %8.3f s" % (name, time.monotonic() - start))
        return
    rewrite(tree, "--fsync" in flags)


if __name__ == "__main__":
    main()
