"""pip installs the package offline into a virtual environment, from the source tree, with the
module and the support library inside it; the installed package draws the built one's bytes."""

import hashlib
import os
import subprocess
import sys
from pathlib import Path

import lensflare
from conftest import picture

SCRIPT = """
import hashlib, os, sys
import numpy as np
import lensflare
from conftest import picture
folder = os.path.dirname(lensflare.__file__)
assert folder.startswith(sys.prefix), folder
assert {"LensFlare.so", "libPLUGIN.so", "_lensflare.pyi", "py.typed"} <= set(os.listdir(folder))
print(hashlib.sha256(lensflare.apply(picture(60, 80), "35mm", (0.3, 0.6), 170)).hexdigest())
"""


def test_pip_installs_the_package_offline(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, timeout=120)
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    environment.update(PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
                       CMAKE_BUILD_PARALLEL_LEVEL="2")
    source = Path(os.environ["LENSFLARE_SOURCE_DIR"]) / "python"
    subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                    "--quiet", str(source)], check=True, env=environment, timeout=1200)
    # From a folder of its own, so that only the installed package can be imported (and the
    # picture helper beside this test).
    environment["PYTHONPATH"] = str(Path(__file__).parent)
    run = subprocess.run([str(venv / "bin" / "python"), "-c", SCRIPT], cwd=tmp_path,
                         env=environment, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    built = lensflare.apply(picture(60, 80), "35mm", (0.3, 0.6), 170)
    assert run.stdout.strip() == hashlib.sha256(built).hexdigest()
