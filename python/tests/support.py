"""Helpers the tests share."""
import subprocess
import shutil
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def run_cli(cli, target, *args):
    """Runs the tool on `target`; gives its standard output, checking that it
    ended as a run that reached its target does (exit status 1)."""
    done = subprocess.run([str(cli), str(target), *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)
    assert done.returncode == 1, done.stdout.decode(errors="replace")
    assert done.stderr == b""
    return done.stdout


def copy_tree(source: Path, target: Path) -> Path:
    shutil.copytree(source, target, symlinks=True)
    return target


def tree_bytes(root: Path) -> dict:
    """Every file under `root` by its relative path, with its bytes."""
    return {str(p.relative_to(root)): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


def sample_pages():
    """The repository's sample site, page by page."""
    return sorted((REPO / "examples" / "site").rglob("*.htm*"))


def generated_pages(count, size, seed=1):
    """`count` pages of about `size` bytes from the benchmarks' corpus
    generator (bench/make_corpus.py), the same for the same seed."""
    import random
    import runpy
    page = runpy.run_path(str(REPO / "bench" / "make_corpus.py"))["page"]
    rng = random.Random(seed)
    return [page(rng, size) for _ in range(count)]
