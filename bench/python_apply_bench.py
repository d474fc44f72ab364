"""lensflare.apply on a 24-megapixel picture beside the host program's filter time on the same
picture (lensflare --timings), every lens, a plain copy of the picture as the floor of what
apply must do (the input is never changed), and apply on the same picture in 16 bits.
Medians of several samples, one run."""

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

import lensflare

WIDTH, HEIGHT, SAMPLES = 6000, 4000, 5
PROGRAM = os.path.join(os.environ["LENSFLARE_OUTPUT_DIR"], "bin", "lensflare")


def seconds(work):
    started = time.perf_counter()
    work()
    return time.perf_counter() - started


def host_filter_seconds(source, target, lens):
    run = subprocess.run([PROGRAM, "--timings", "--lens", lens, source, target], check=True,
                         capture_output=True, text=True)
    return float(re.search(r"filter ([0-9.]+) s", run.stderr).group(1))


def main():
    with tempfile.TemporaryDirectory() as folder:
        source, target = os.path.join(folder, "scene.png"), os.path.join(folder, "out.png")
        subprocess.run([PROGRAM, "--quiet", "--scene", f"{WIDTH}x{HEIGHT}", source], check=True)
        with Image.open(source) as image:
            picture = np.asarray(image.convert("RGB"))
        copy = statistics.median(seconds(picture.copy) for _ in range(SAMPLES))
        print(f"{WIDTH} x {HEIGHT} RGB, median of {SAMPLES}; a copy of the picture "
              f"{copy * 1000:.0f} ms")
        deep = picture.astype(np.uint16) * 257
        for lens in lensflare.lenses:
            host = statistics.median(host_filter_seconds(source, target, lens)
                                     for _ in range(SAMPLES))
            apply = statistics.median(seconds(lambda: lensflare.apply(picture, lens))
                                      for _ in range(SAMPLES))
            apply16 = statistics.median(seconds(lambda: lensflare.apply(deep, lens))
                                        for _ in range(SAMPLES))
            print(f"{lens:>6}: apply {apply * 1000:5.0f} ms, host program's filter "
                  f"{host * 1000:5.0f} ms, ratio {apply / host:.2f}; uint16 {apply16 * 1000:5.0f} "
                  f"ms, {apply16 / apply:.2f} of uint8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
