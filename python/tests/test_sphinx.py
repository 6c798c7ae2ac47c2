"""The Sphinx extension: a small project built with it equals, file for
file, the command line's run over the same project built without it."""
import subprocess
import sys
import textwrap

import pytest

from support import copy_tree, run_cli, tree_bytes

SOURCES = {
    "index.rst": """\
        Welcome
        =======

        Some **strong** and *emphasised* words, and a list:

        - one
        - two

        .. toctree::

           guide

        .. raw:: html

           <!-- a comment -->
           <img alt="A cat" src="cat.png">
        """,
    "guide.rst": """\
        Guide
        =====

        ========  =========
        Step      What
        ========  =========
        1         Install
        ========  =========

        ::

            keep   this
                as it is
        """,
}


def build(tmp_path, name, conf, builder="html"):
    source = tmp_path / name / "source"
    source.mkdir(parents=True)
    for page, text in SOURCES.items():
        (source / page).write_text(textwrap.dedent(text), encoding="utf-8")
    (source / "conf.py").write_text("project = 'Test'\ncopyright = '2026, Test'\nversion = '1'\n" + conf,
                                    encoding="utf-8")
    out = tmp_path / name / "out"
    # The doctrees apart, as they hold the configuration too.
    done = subprocess.run([sys.executable, "-m", "sphinx", "-b", builder, "-q", "-W",
                           "-d", str(tmp_path / name / "doctrees"), str(source), str(out)],
                          capture_output=True, text=True, check=False)
    return done, out


def pages_and_files(root):
    # .buildinfo holds a hash of the configuration, which names the extension.
    return {name: data for name, data in tree_bytes(root).items() if name != ".buildinfo"}


@pytest.mark.parametrize("builder, letters", [("html", ""), ("html", "rdctm"),
                                              ("dirhtml", "c")])
def test_output_is_the_command_lines_run_over_the_plain_output(cli, tmp_path, builder, letters):
    plain, plain_out = build(tmp_path, "plain", "", builder)
    assert plain.returncode == 0, plain.stderr
    optimized, optimized_out = build(
        tmp_path, "optimized",
        "extensions = ['vokra.sphinx']\nvokra_options = %r\n" % letters, builder)
    assert optimized.returncode == 0, optimized.stderr

    expected = copy_tree(plain_out, tmp_path / "expected")
    run_cli(cli, expected, *(["--" + letters] if letters else []))
    want = pages_and_files(expected)
    got = pages_and_files(optimized_out)
    assert sorted(got) == sorted(want)
    pages = [name for name in want if name.endswith(".html")]
    assert len(pages) >= 4  # index, guide, genindex, search
    for name in want:
        assert got[name] == want[name], name
    assert got != pages_and_files(plain_out)


def test_other_builders_are_left_alone(tmp_path):
    plain, plain_out = build(tmp_path, "plain", "", "epub")
    assert plain.returncode == 0, plain.stderr
    optimized, optimized_out = build(tmp_path, "optimized",
                                     "extensions = ['vokra.sphinx']\n", "epub")
    assert optimized.returncode == 0, optimized.stderr
    xhtml = [name for name in tree_bytes(plain_out) if name.endswith(".xhtml")]
    assert xhtml
    for name in xhtml:
        assert tree_bytes(optimized_out)[name] == tree_bytes(plain_out)[name], name


def test_a_bad_letter_stops_the_build_naming_it(tmp_path):
    done, out = build(tmp_path, "bad", "extensions = ['vokra.sphinx']\nvokra_options = 'rS'\n")
    assert done.returncode != 0
    assert "'S'" in done.stderr
    assert not (out / "index.html").exists()
