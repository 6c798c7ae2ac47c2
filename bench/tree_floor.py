#!/usr/bin/env python3
"""The file-system floor of an in-place rewrite of a tree of pages.

Usage: tree_floor.py TREE [--fsync]

For every page (a name ending in "html" or ".htm"): write a copy beside it,
copy that over the page through a new file and a rename, delete the copy.
With --fsync, each new file is flushed to disk before its rename, as a
rewrite that must survive a crash does.
"""
import os
import sys


def write_file(path, data, sync):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        os.write(fd, data)
        if sync:
            os.fsync(fd)
    finally:
        os.close(fd)


def main():
    tree = sys.argv[1]
    sync = "--fsync" in sys.argv[2:]
    for directory, _, names in os.walk(tree):
        for name in names:
            if not (name.endswith("html") or name.endswith(".htm")):
                continue
            page = os.path.join(directory, name)
            with open(page, "rb") as f:
                data = f.read()
            copy = page + ".copy"
            write_file(copy, data, sync)
            with open(copy, "rb") as f:
                data = f.read()
            write_file(page + ".new", data, sync)
            os.replace(page + ".new", page)
            os.remove(copy)


if __name__ == "__main__":
    main()
