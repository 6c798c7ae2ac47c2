"""vokra.optimize: the command line's bytes for every page and option set,
the option letters and flags, the errors, and the pass running unlocked."""
import sys
import threading
import time

import pytest

import vokra
from support import sample_pages

# A page on which every option letter changes something.
EVERY_OPTION = (b'<html><head><meta http-equiv="Content-Type" content="text/html">\r\n'
                b'<title>T</title></head><body>\n<!-- note -->\n'
                b'<p class="intro">Some <strong>big</strong> and <em>small</em>\n'
                b'   words</p>\n<ul><li>one</li>\n<li>two</li></ul>\n'
                b'<img alt="A cat" src="cat.gif">\n</body></html>\n')

EDGE_PAGES = {
    "empty": b"",
    "every option": EVERY_OPTION,
    "CR-only line ends": b"<p>\r  one\r  two\r</p>\r",
    "NUL bytes": b"<p>ab\0cd</p>\0\0<b\0>x</b>",
    "bytes that are not UTF-8": b"\xef\xbb\xbf<p title=\"\xff\">\x80 \x81\n\xfe</p>",
    "script": b"<script>\n  var a = 1 ;  // note\n  if (a) { f( a ); }\n</script>\n",
    "pre": b"<pre>\n  keep   this\n</pre>\n  <p>  x  </p>",
    # Each "-->" of a script comment becomes its own "//-->" line: five bytes more out.
    "a page that grows": b"<script>//&=-->-->-->",
}

LETTERS = ["", "rdctm", "rdctmsa", "sa", "as", "RDCTMs", "ccc", "x", "cx", "rdctmsax"]

FLAG_OF_LETTER = dict(zip("rdctmsa", vokra.OPTION_NAMES))


def pages():
    yield from ((path.name, path.read_bytes()) for path in sample_pages())
    yield from EDGE_PAGES.items()


def test_bytes_are_the_command_lines_bytes(cli_optimize):
    for name, page in pages():
        for letters in LETTERS:
            assert vokra.optimize(page, letters) == cli_optimize(page, letters), (name, letters)


def test_a_page_that_grows_is_given_whole():
    page = EDGE_PAGES["a page that grows"]
    assert vokra.optimize(page) == b"<script>//-->\n//-->\n//-->\n"
    assert vokra.optimize(page.decode()) == vokra.optimize(page).decode()


def test_each_flag_is_its_letter(cli_optimize):
    plain = vokra.optimize(EVERY_OPTION)
    for letter, name in FLAG_OF_LETTER.items():
        expected = cli_optimize(EVERY_OPTION, letter)
        assert expected != plain, "option %s does nothing on the page" % letter
        assert vokra.optimize(EVERY_OPTION, **{name: True}) == expected, name
        assert vokra.optimize(bytearray(EVERY_OPTION), letter) == expected, name


@pytest.mark.parametrize("letters, flags", [
    ("", {}),
    ("rdctm", dict(replace_strong_em=True, drop_closing_p_li=True, smart_comments=True,
                   capitalize_tags=True, drop_meta_content_type=True)),
    ("RDCTM", dict(replace_strong_em=True, drop_closing_p_li=True, smart_comments=True,
                   capitalize_tags=True, drop_meta_content_type=True)),
    # a clears an s before it, not one after it, as on the command line.
    ("sa", dict(drop_alt=True)),
    ("as", dict(drop_alt=True, squeeze_alt_spaces=True)),
    ("ttrr", dict(capitalize_tags=True, replace_strong_em=True)),
    ("x", dict(drop_default_attributes=True, drop_void_slash=True, compact_css=True,
                drop_optional_tags=True, decode_char_refs=True)),
])
def test_letters_read_as_on_the_command_line(letters, flags):
    assert vokra.option_bits(letters) == vokra.option_bits(**flags)


def test_flags_set_and_clear_after_the_letters():
    page = EVERY_OPTION
    assert vokra.optimize(page, "t", capitalize_tags=False) == vokra.optimize(page)
    assert vokra.optimize(page, "", capitalize_tags=True) == vokra.optimize(page, "t")
    assert vokra.optimize(page, "sa", squeeze_alt_spaces=True) == vokra.optimize(page, "as")


@pytest.mark.parametrize("call, error, named", [
    (lambda: vokra.optimize(b"", "rz"), ValueError, "'z'"),
    (lambda: vokra.optimize(b"", "X"), ValueError, "'X'"),
    (lambda: vokra.optimize(b"", "S"), ValueError, "'S'"),
    (lambda: vokra.optimize(b"", "A"), ValueError, "'A'"),
    (lambda: vokra.optimize(b"", "--rd"), ValueError, "without the leading --"),
    (lambda: vokra.optimize(b"", capitalise_tags=True), TypeError, "'capitalise_tags'"),
    (lambda: vokra.optimize(b"", capitalizeTags=True), TypeError, "'capitalizeTags'"),
    (lambda: vokra.optimize(b"", drop_alt=1), TypeError, "drop_alt"),
    (lambda: vokra.optimize(b"", b"rd"), TypeError, "options must be a str"),
    (lambda: vokra.optimize(42), TypeError, "int"),
    (lambda: vokra.optimize(["<p>"]), TypeError, "list"),
])
def test_bad_options_and_pages_are_named(call, error, named):
    with pytest.raises(error) as raised:
        call()
    assert named in str(raised.value)


def test_text_is_optimized_as_utf8_and_given_back_as_text(cli_optimize):
    text = "\ufeff<p class=\"x\">\n  naïve   café, 日本語 \U0001f600\n</p>\n"
    out = vokra.optimize(text, "t")
    assert isinstance(out, str)
    assert out.encode("utf-8") == cli_optimize(text.encode("utf-8"), "t")
    assert isinstance(vokra.optimize(memoryview(b"<p> x </p>")), bytes)
    with pytest.raises(UnicodeEncodeError):
        vokra.optimize("<p>\ud800</p>")


BIG_PAGE = b"<p>\n   Hello,   <b>world</b>\n</p>\n" * (2 << 20)  # 64 MB


def optimize_big(tmp_path):
    vokra.optimize(BIG_PAGE)


def write_big(tmp_path):
    vokra.Optimizer().write(BIG_PAGE)


def run_big(tmp_path):
    vokra.run(tmp_path / "big.html", threads=1)


@pytest.mark.parametrize("work", [optimize_big, write_big, run_big])
def test_other_threads_run_during_the_pass(tmp_path, work):
    # The pass runs in a thread while this thread samples that thread's CPU
    # clock. Were the interpreter lock held for the pass, that thread could
    # run only while this one waits for the lock, so this one would see its
    # clock move only at the few hand-overs of the lock just before and after
    # the call (fewer still with a long switch interval). Without the lock,
    # the clock moves between samples all through the pass.
    (tmp_path / "big.html").write_bytes(BIG_PAGE)
    state = {"entered": False, "returned": False}

    def worker_body():
        state["entered"] = True
        work(tmp_path)
        state["returned"] = True

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.05)
    try:
        worker = threading.Thread(target=worker_body)
        worker.start()
        clock = time.pthread_getcpuclockid(worker.ident)
        while not state["entered"]:
            pass
        seen = set()
        while not state["returned"]:
            try:
                now = time.clock_gettime_ns(clock)
            except OSError:  # the thread has ended
                break
            if not state["returned"]:
                seen.add(now)
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert len(seen) >= 20, "the thread's clock moved %d times during its pass" % len(seen)


def test_letters_are_read_as_the_c_interface_reads_them():
    from vokra import _vokra
    singles = [chr(code) for code in range(1, 128)]
    for letters in singles + ["", "rdctmsa", "as", "sa", "sas", "RDCTM", "rd-ct", "rdctmsax"]:
        try:
            bits = vokra.option_bits(letters)
        except ValueError:
            bits = None
        assert bits == _vokra.parse_options(letters), repr(letters)


def test_the_package_names_its_version_and_ships_its_types(cli):
    import importlib.metadata
    import importlib.resources
    import subprocess
    banner = subprocess.run([str(cli), "--version"], stdout=subprocess.PIPE, check=True).stdout
    assert vokra.__version__.encode() in banner
    assert importlib.metadata.version("vokra") == vokra.__version__
    files = importlib.resources.files("vokra")
    assert (files / "py.typed").is_file() and (files / "_vokra.pyi").is_file()
