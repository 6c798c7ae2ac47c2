"""The fixtures the tests share: the command-line tool they compare against,
found by VOKRA_CLI (.ci/python.sh sets it to build/cli/vokra)."""
import os
from pathlib import Path

import pytest

from support import run_cli


@pytest.fixture(scope="session")
def cli() -> Path:
    path = os.environ.get("VOKRA_CLI")
    if not path:
        pytest.fail("set VOKRA_CLI to the command-line tool (build/cli/vokra)")
    return Path(path).resolve()


@pytest.fixture
def cli_optimize(cli, tmp_path):
    """The tool's bytes for a page and option letters."""
    counter = iter(range(1 << 30))

    def optimize(page: bytes, letters: str = "") -> bytes:
        path = tmp_path / ("page%d.html" % next(counter))
        path.write_bytes(page)
        run_cli(cli, path, *(["--" + letters] if letters else []))
        return path.read_bytes()

    return optimize
