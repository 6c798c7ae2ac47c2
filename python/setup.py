"""Builds the extension module with CMake, from the engine sources one level
up; the metadata is in pyproject.toml. The version is the project's, read
from the top-level CMakeLists.txt."""
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(vokra VERSION ([0-9.]+)", text)
    if match is None:
        raise RuntimeError("no project version in " + str(ROOT / "CMakeLists.txt"))
    return match.group(1)


class CMakeBuild(build_ext):
    """Configures python/CMakeLists.txt and copies the module it builds."""

    def build_extension(self, ext):
        # VOKRA_CMAKE_ARGS adds to the configuration, for example
        # "-DVOKRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"; each set
        # of them builds in a directory of its own, so that no setting stays
        # behind in the cache of another.
        extra = os.environ.get("VOKRA_CMAKE_ARGS", "")
        name = "cmake-" + hashlib.sha1(extra.encode()).hexdigest()[:8] if extra else "cmake"
        build_dir = Path(self.build_temp).resolve() / name
        build_dir.mkdir(parents=True, exist_ok=True)
        subprocess.run(
            ["cmake", "-S", str(HERE), "-B", str(build_dir),
             "-DCMAKE_BUILD_TYPE=Release",
             "-DPython3_EXECUTABLE=" + sys.executable] + shlex.split(extra),
            check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(
            ["cmake", "--build", str(build_dir), "--target", "_vokra", "-j", jobs],
            check=True)
        built = list(build_dir.glob("_vokra*.so")) + list(build_dir.glob("_vokra*.pyd"))
        if len(built) != 1:
            raise RuntimeError("expected one built module in %s, found %s" % (build_dir, built))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    ext_modules=[Extension("vokra._vokra", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
