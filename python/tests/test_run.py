"""vokra.run: the command line's whole job, with the same pages, backups,
messages and counts as the tool itself, and its errors as exceptions."""
import os
import subprocess

import pytest

import vokra
from support import REPO, copy_tree, tree_bytes

SITE = REPO / "examples" / "site"


@pytest.fixture(scope="module")
def banner(cli):
    return subprocess.run([str(cli), "--version"], stdout=subprocess.PIPE, check=True).stdout


def cli_run(cli, cwd, target, command, letters):
    args = [str(cli), target]
    if command is not None:
        args.append("-" + command)
    if letters:
        args.append("--" + letters)
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, check=False)
    assert done.returncode == 1
    return done.stdout


def counted(output):
    return (output.count("Done.\n"), output.count("Failed.\n"),
            output.count("Skipped") + output.count("Skipping"))


@pytest.mark.parametrize("steps", [
    [(None, "")],
    [("b", "rdct")],
    [("b", ""), ("b", "")],          # the backup is kept, not overwritten
    [("b", "c"), ("r", "")],
    [("b", ""), ("m", "")],
    [("b", ""), ("d", "")],
    [("r", "")],                     # no backups to restore
    [("B", "RDCTMsa")],
])
@pytest.mark.parametrize("target", ["site", "site/articles/second.html"])
def test_a_run_is_the_command_lines_run(cli, banner, tmp_path, monkeypatch, steps, target):
    # The same relative target in two copies, so the messages match too.
    copy_tree(SITE, tmp_path / "tool" / "site")
    copy_tree(SITE, tmp_path / "python" / "site")
    monkeypatch.chdir(tmp_path / "python")
    for command, letters in steps:
        want = cli_run(cli, tmp_path / "tool", target, command, letters)
        pieces = []
        got = vokra.run(target, command, letters, on_message=pieces.append)
        assert banner + got.output.encode() == want
        assert "".join(pieces) == got.output
        assert (got.steps_done, got.steps_failed, got.steps_skipped) == counted(got.output)
        assert got.pages == (1 if target.endswith(".html") else 3)
    assert tree_bytes(tmp_path / "python") == tree_bytes(tmp_path / "tool")


def test_the_saving_and_flags(tmp_path):
    tree = copy_tree(SITE, tmp_path / "site")
    before = sum(len(data) for name, data in tree_bytes(tree).items() if "htm" in name)
    result = vokra.run(tree, vokra.Command.BACKUP, capitalize_tags=True)
    after = sum(len(data) for name, data in tree_bytes(tree).items()
                if "htm" in name and not name.endswith(".Vokra.Save"))
    assert result.bytes_saved == before - after > 0
    assert "Total saved: %d bytes." % result.bytes_saved in result.output
    assert (tree / "index.html").read_bytes() == vokra.optimize(
        (SITE / "index.html").read_bytes(), "t")


@pytest.mark.parametrize("call, error, named", [
    (lambda tmp: vokra.run(tmp / "nothing"), FileNotFoundError, "nothing"),
    (lambda tmp: vokra.run(tmp, "x"), ValueError, "'x'"),
    (lambda tmp: vokra.run(tmp, "-bb"), ValueError, "'-bb'"),
    (lambda tmp: vokra.run(tmp, 1), TypeError, "int"),
    (lambda tmp: vokra.run(tmp, None, "q"), ValueError, "'q'"),
    (lambda tmp: vokra.run(tmp, threads=-1), ValueError, "threads"),
    (lambda tmp: vokra.run(str(tmp) + "\0/x"), ValueError, "null"),
])
def test_bad_runs_are_named_and_touch_nothing(tmp_path, call, error, named):
    copy_tree(SITE, tmp_path / "site")
    before = tree_bytes(tmp_path)
    with pytest.raises(error) as raised:
        call(tmp_path)
    assert named in str(raised.value)
    assert tree_bytes(tmp_path) == before


def test_an_exception_in_the_message_function_comes_after_the_run(tmp_path):
    tree = copy_tree(SITE, tmp_path / "site")

    def fail(piece):
        raise KeyError("from the message function")

    with pytest.raises(KeyError, match="from the message function"):
        vokra.run(tree, "b", on_message=fail)
    # The run itself went on to the end.
    assert sorted(os.listdir(tree / "articles")) == [
        "first.htm", "first.htm.Vokra.Save", "notes.txt", "second.html",
        "second.html.Vokra.Save"]


def test_a_run_from_a_message_function_is_refused(tmp_path):
    tree = copy_tree(SITE, tmp_path / "site")
    with pytest.raises(RuntimeError, match="message function"):
        vokra.run(tree, on_message=lambda piece: vokra.run(tree))
