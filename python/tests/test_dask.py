"""vokra.dask: a tree optimized across a local Dask cluster of several worker
processes is byte for byte the tree of one command-line run, with the same
messages, also when a second cluster run overlaps the first."""
import os
import re
import subprocess

import pytest

import vokra
import vokra.dask
from support import REPO, copy_tree, generated_pages, tree_bytes

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    with distributed.Client(cluster) as client:
        yield client
    cluster.close()


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    """Generated pages in nested directories, with the sample site and the
    names that test the listing: a directory sorting before a page of a
    longer name, links, upper-case and other names that are not pages."""
    root = tmp_path_factory.mktemp("corpus") / "tree"
    sizes = [1 << 10, 4 << 10, 16 << 10, 64 << 10]
    for index, page in enumerate(generated_pages(48, 1 << 10, seed=7)):
        size = sizes[index % len(sizes)]
        page = generated_pages(1, size, seed=index)[0]
        path = root / ("d%d" % (index % 5)) / ("e%d" % (index % 3)) / ("page%02d.html" % index)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(page)
    copy_tree(REPO / "examples" / "site", root / "site")
    (root / "a").mkdir()
    (root / "a" / "x.html").write_bytes(b"<p>\n in a </p>\n")
    (root / "a-b.html").write_bytes(b"<p>\n beside a </p>\n")
    (root / "UPPER.HTML").write_bytes(b"<p>\n not a page </p>\n")
    (root / "notes.shtml").write_bytes(b"<p>\n a page </p>\n")
    os.symlink("a-b.html", root / "link.html")
    os.symlink("a", root / "linked-dir")
    return root


def pages_of(tree):
    return {name: (tree / name).read_bytes() for name in vokra.dask.list_pages(tree)}


def test_pages_are_listed_as_a_directory_run_lists_them(corpus):
    pages = [os.path.relpath(page, corpus) for page in vokra.dask.list_pages(corpus)]
    assert pages.index("a/x.html") < pages.index("a-b.html")
    assert "notes.shtml" in pages and "site/articles/first.htm" in pages
    assert not {"UPPER.HTML", "link.html", "linked-dir/x.html"} & set(pages)
    assert len(pages) == 48 + 3 + 3


@pytest.mark.parametrize("steps", [[("b", "rdct")], [(None, ""), ("b", "c"), ("m", "")]])
def test_the_tree_is_the_command_lines_tree(cli, client, corpus, tmp_path, steps):
    tool = tmp_path / "tool"
    cluster = copy_tree(corpus, tmp_path / "cluster")
    copy_tree(corpus, tool)
    for command, letters in steps:
        args = (["-" + command] if command else []) + (["--" + letters] if letters else [])
        done = subprocess.run([str(cli), str(tool), *args], stdout=subprocess.PIPE, check=False)
        result = vokra.dask.optimize_tree(client, cluster, command, letters, batch_size=5)
        banner = subprocess.run([str(cli), "--version"], stdout=subprocess.PIPE).stdout
        assert result.output.replace(str(cluster), str(tool)).encode() == \
            done.stdout[len(banner):]
        assert result.pages == 54 and result.steps_failed == 0 and not result.missing
    assert tree_bytes(cluster) == tree_bytes(tool)


def test_a_second_run_overlapping_the_first_leaves_the_same_tree(cli, client, corpus, tmp_path):
    # A page that both runs optimize is optimized twice: that gives the same
    # bytes only where a second pass changes nothing, as on these pages.
    for data in pages_of(corpus).values():
        once = vokra.optimize(data, "rdct")
        assert vokra.optimize(once, "rdct") == once
    tool = tmp_path / "tool"
    copy_tree(corpus, tool)
    subprocess.run([str(cli), str(tool), "-b", "--rdct"], stdout=subprocess.PIPE, check=False)
    cluster = copy_tree(corpus, tmp_path / "cluster")

    first = vokra.dask.submit_tree(client, cluster, "b", "rdct", batch_size=1)
    # Start the second run once the first is under way and far from done.
    next(distributed.as_completed(first.futures))
    assert not all(future.done() for future in first.futures)
    second = vokra.dask.submit_tree(client, cluster, "b", "rdct", batch_size=1)
    results = [first.result(), second.result()]

    assert tree_bytes(cluster) == tree_bytes(tool)
    for result in results:
        # A page the other run held is not touched, and one the other run
        # replaced meanwhile is not replaced again: each says so.
        assert result.steps_failed == result.output.count("ERROR: Cannot open output file.") + \
            len(re.findall(r"^Replacing original file: .* Failed\.$", result.output, re.M))


def test_a_directory_that_cannot_be_listed_is_passed_over_as_the_walk_does(
        client, corpus, tmp_path, monkeypatch):
    # Root reads any directory, so the listing is refused here instead.
    tree = copy_tree(corpus, tmp_path / "tree")
    before = tree_bytes(tree / "d2")
    refused = os.fsencode(tree / "d2")
    real = os.scandir

    def scandir(path):
        if os.fsencode(path) == refused:
            raise PermissionError(13, "Permission denied", path)
        return real(path)

    monkeypatch.setattr(os, "scandir", scandir)
    result = vokra.dask.optimize_tree(client, tree, batch_size=4)
    monkeypatch.undo()
    assert result.unlisted == [str(tree / "d2")]
    assert tree_bytes(tree / "d2") == before
    assert result.pages == 54 - len(before)
    # The error line stands where the walk met the directory: after the
    # pages of d1, before those of d3.
    error = result.output.index("ERROR: Unknown error during directory browsing.\n\n")
    assert result.output.rindex(str(tree / "d1")) < error < result.output.index(str(tree / "d3"))
