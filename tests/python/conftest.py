"""Pictures and the host program that the package's tests share."""

import os
import subprocess

import numpy as np
import pytest
from PIL import Image


def picture(height, width, channels=3, seed=7):
    """Smooth colours with noise over them: every sample differs, none is flat."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([x * 255 // max(width - 1, 1), y * 255 // max(height - 1, 1),
                     (x + y) * 127 // max(width + height - 2, 1)], axis=-1)
    noise = rng.integers(-20, 21, size=(height, width, 3))
    rgb = np.clip(base + noise, 0, 255).astype(np.uint8)
    if channels == 3:
        return rgb
    alpha = rng.integers(0, 256, size=(height, width, 1), dtype=np.uint8)
    return np.concatenate([rgb, alpha], axis=-1)


@pytest.fixture
def host_program(tmp_path):
    """Runs the host program on an array through PNG files; returns its output as an array."""

    def run(pixels, *options):
        source, target = tmp_path / "in.png", tmp_path / "out.png"
        Image.fromarray(pixels).save(source)
        subprocess.run([os.environ["LENSFLARE_PROGRAM"], "--quiet", *options, str(source),
                        str(target)], check=True, timeout=60)
        with Image.open(target) as output:
            return np.asarray(output)

    return run
