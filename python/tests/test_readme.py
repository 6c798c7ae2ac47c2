"""The README's "From Python" example runs and prints what the README says."""
import re
import subprocess
import sys

from support import REPO


def test_the_readme_example_prints_what_it_says(tmp_path):
    readme = (REPO / "README.md").read_text(encoding="utf-8")
    section = readme.split("\n## From Python\n", 1)[1].split("\n## ", 1)[0]
    code, printed = re.search(r"```python\n(.*?)```\n\nprints\n\n```text\n(.*?)```",
                              section, re.S).groups()
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path,
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout == printed
