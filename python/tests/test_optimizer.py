"""vokra.Optimizer: a page pushed in pieces gives the engine's chunks, the
same whatever the pieces, and exactly the page optimize() gives."""
import pytest

import vokra
from support import generated_pages, sample_pages
from test_optimize import EDGE_PAGES


def pieces(page, size):
    return [page[at:at + size] for at in range(0, len(page), size)]


def test_chunks_do_not_depend_on_the_pieces():
    pages = [path.read_bytes() for path in sample_pages()] + list(EDGE_PAGES.values())
    for page in pages:
        for letters in ("", "rdctmsa"):
            whole = list(vokra.Optimizer(letters).chunks([page]))
            assert b"".join(whole) == vokra.optimize(page, letters)
            for size in (1, 7, 4096):
                assert list(vokra.Optimizer(letters).chunks(pieces(page, size))) == whole


def test_a_long_page_comes_in_several_chunks_as_it_goes():
    page = generated_pages(1, 1 << 20)[0]
    optimizer = vokra.Optimizer()
    early = []
    for piece in pieces(page, 65536):
        optimizer.write(piece)
        early.extend(optimizer)
    optimizer.finish()
    rest = list(optimizer)
    assert len(early) > 1
    assert b"".join(early + rest) == vokra.optimize(page)
    assert list(optimizer) == []  # each chunk is given once


def test_an_optimizer_goes_on_with_the_next_page():
    optimizer = vokra.Optimizer("t")
    first = list(optimizer.chunks([b"<p>\n one</p>"]))
    optimizer.finish()  # an empty page
    empty = list(optimizer)
    second = list(optimizer.chunks([bytearray(b"<b>two</b>\n")]))
    assert (b"".join(first), b"".join(empty), b"".join(second)) == (
        vokra.optimize(b"<p>\n one</p>", "t"), vokra.optimize(b"", "t"),
        vokra.optimize(b"<b>two</b>\n", "t"))


def test_bad_pieces_and_options_are_refused():
    with pytest.raises(TypeError, match="not str"):
        vokra.Optimizer().write("<p>")
    with pytest.raises(TypeError, match="int"):
        vokra.Optimizer().write(3)
    with pytest.raises(ValueError, match="'S'"):
        vokra.Optimizer("S")
    with pytest.raises(TypeError, match="'dropalt'"):
        vokra.Optimizer(dropalt=True)
