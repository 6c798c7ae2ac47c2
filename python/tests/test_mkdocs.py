"""The MkDocs plug-in: a small site built with it equals, file for file, the
command line's run over the same site built without it."""
import os
import subprocess
import sys
import textwrap

import pytest

import vokra
from support import copy_tree, run_cli, tree_bytes

PAGES = {
    "index.md": """\
        # Welcome

        Some **strong** and *emphasised* words, a [link](guide/setup.md),
        and a list:

        - one
        - two

        <!-- a comment in the page -->
        <img alt="A cat" src="cat.png">
        """,
    "guide/setup.md": """\
        # Set up

        | Step | What |
        |------|------|
        | 1    | Install |

        ```
        keep   this
            as it is
        ```

        <script>
          var a = 1 ;  // note
        </script>
        """,
}


def build(tmp_path, name, plugins):
    project = tmp_path / name
    for page, text in PAGES.items():
        path = project / "docs" / page
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text), encoding="utf-8")
    (project / "mkdocs.yml").write_text(
        "site_name: Test\nuse_directory_urls: false\nplugins:\n" + plugins, encoding="utf-8")
    # The sitemap's archive holds the build time; fix it for both builds.
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    return subprocess.run([sys.executable, "-m", "mkdocs", "build", "--quiet", "--strict"],
                          cwd=project, env=env, capture_output=True, text=True, check=False)


@pytest.mark.parametrize("letters", ["", "rdctm"])
def test_site_is_the_command_lines_run_over_the_plain_site(cli, tmp_path, letters):
    plain = build(tmp_path, "plain", "  - search\n")
    assert plain.returncode == 0, plain.stderr
    optimized = build(tmp_path, "optimized",
                      "  - search\n  - vokra:\n      options: '%s'\n" % letters)
    assert optimized.returncode == 0, optimized.stderr

    expected = copy_tree(tmp_path / "plain" / "site", tmp_path / "expected")
    run_cli(cli, expected, *(["--" + letters] if letters else []))
    want = tree_bytes(expected)
    got = tree_bytes(tmp_path / "optimized" / "site")
    assert sorted(got) == sorted(want)
    pages = [name for name in want if name.endswith("html")]
    assert {"index.html", "guide/setup.html", "404.html"} <= set(pages)
    for name in want:
        assert got[name] == want[name], name
    # The plug-in did something.
    assert got["index.html"] != tree_bytes(tmp_path / "plain" / "site")["index.html"]


def test_a_bad_letter_stops_the_build_naming_it(tmp_path):
    built = build(tmp_path, "bad", "  - vokra:\n      options: 'rz'\n")
    assert built.returncode != 0
    assert "'z'" in built.stderr
    assert not (tmp_path / "bad" / "site" / "index.html").exists()


def test_a_page_with_a_lone_surrogate_is_optimized_as_mkdocs_writes_it():
    from vokra.mkdocs import VokraPlugin
    plugin = VokraPlugin()
    plugin.load_config({"options": "t"})
    text = "<p>\n  odd \ud800 text</p>\n"
    written = text.encode("utf-8", errors="xmlcharrefreplace")
    assert plugin.on_post_page(text, page=None, config=None).encode() == \
        vokra.optimize(written, "t")
