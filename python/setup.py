"""The extension of the lensflare package, built by the project's CMake in the source tree
above this folder; the filter module and the support library built with it travel inside the
package. The version is the CMake project's."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PROJECT = Path(__file__).resolve().parent.parent


def project_version():
    text = (PROJECT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*LensFlare\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Configures the project once per build folder and builds only the package's target."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(PROJECT), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=Release", "-DLENSFLARE_TESTS=OFF",
                     "-DLENSFLARE_BENCHMARKS=OFF", f"-DLENSFLARE_PYTHON={sys.executable}",
                     f"-DLENSFLARE_OUTPUT_DIR={build / 'out'}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "lensflare_python_package",
                        "-j", jobs], check=True)
        package = build / "python" / "lensflare"
        target = Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for library in package.glob("*.so"):
            shutil.copy2(library, target / library.name)


setup(
    version=project_version(),
    ext_modules=[Extension("lensflare._lensflare", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
