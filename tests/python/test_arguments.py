"""Bad settings and pictures raise ValueError or TypeError before anything is drawn, with the
command line's words."""

import math
import os
import subprocess

import numpy as np
import pytest
from PIL import Image

import lensflare
from conftest import picture

PIXELS = picture(40, 60)

# Settings and what they raise; the message starts as the command line's would after the
# option's name (see test_messages_are_the_command_lines).
SETTINGS = [
    (dict(brightness=301), ValueError, 'brightness must be a whole number from 10 to 300, not "301"'),
    (dict(brightness=9), ValueError, "brightness must be a whole number from 10 to 300"),
    (dict(brightness=100.0), TypeError, "brightness must be a whole number"),
    (dict(brightness=True), TypeError, "brightness must be a whole number"),
    (dict(brightness=2**70), ValueError, "brightness must be a whole number"),
    (dict(center=(math.nan, 0.5)), ValueError, "center must be X,Y as fractions from -10 to 10"),
    (dict(center=(0.5, math.inf)), ValueError, "center must be X,Y as fractions"),
    (dict(center=(10.5, 0)), ValueError, 'center must be X,Y as fractions from -10 to 10, or (x, '
                                         "y, 'px') in pixels, not \"(10.5, 0)\""),
    (dict(center=(0.5,)), TypeError, "center must be X,Y as fractions"),
    (dict(center="0.5,0.5"), TypeError, "center must be X,Y as fractions"),
    (dict(center=(1, 2, "mm")), TypeError, "center must be X,Y as fractions"),
    (dict(center=(1j, 2)), TypeError, "center must be X,Y as fractions"),
    (dict(center=(np.array([1.0, 2.0]), 2)), TypeError, "center must be X,Y as fractions"),
    (dict(center=(601, 20, "px")), ValueError, "center (601.0, 20.0, 'px') lies more than ten "
                                               "times the filtered area's size away from it"),
    (dict(center=(30, 20, "px"), area=(0, 0, 2, 2)), ValueError, "center (30.0, 20.0, 'px') lies"),
    (dict(lens="50mm"), ValueError, 'lens must be zoom, movie, 35mm or 105mm (or 0, 1, 2, 3), '
                                    'not "50mm"'),
    (dict(lens=4), ValueError, "lens must be zoom, movie, 35mm or 105mm"),
    (dict(lens=-1), ValueError, "lens must be zoom"),
    (dict(lens=1.0), TypeError, "lens must be zoom"),
    (dict(lens=None), TypeError, "lens must be zoom"),
    (dict(area=(0, 0, 0, 10)), ValueError, "area must be X,Y,W,H in pixels (X, Y from 0; W, H "
                                           "from 1)"),
    (dict(area=(-1, 0, 10, 10)), ValueError, "area must be X,Y,W,H"),
    (dict(area=(0, 0, 10)), TypeError, "area must be X,Y,W,H"),
    (dict(area=(0.5, 0, 10, 10)), TypeError, "area must be X,Y,W,H"),
    (dict(area=(50, 0, 11, 10)), ValueError, "area 50,0,11,10 lies outside the 60 x 40 image"),
    (dict(area=(0, 0, 60, 2**31)), ValueError, "area must be X,Y,W,H"),
]


@pytest.mark.parametrize("settings, error, message", SETTINGS)
def test_bad_settings_are_refused(settings, error, message):
    with pytest.raises(error) as raised:
        lensflare.apply(PIXELS, **settings)
    assert str(raised.value).startswith(message)
    with pytest.raises(error):
        lensflare.render(60, 40, **settings)


def cli_refusal(*options):
    """The host program's message for options it refuses, without the option's dashes."""
    run = subprocess.run([os.environ["LENSFLARE_PROGRAM"], *options, "in.png", "out.png"],
                         capture_output=True, text=True, timeout=30)
    assert run.returncode == 2
    line = run.stderr.strip().splitlines()[0]
    return line[line.index("--") + 2:]


@pytest.mark.parametrize("option, value, settings", [
    ("--brightness", "301", dict(brightness=301)),
    ("--brightness", "9", dict(brightness=9)),
    ("--lens", "50mm", dict(lens="50mm")),
    ("--lens", "4", dict(lens="4")),
])
def test_messages_are_the_command_lines(option, value, settings):
    with pytest.raises(ValueError) as raised:
        lensflare.apply(PIXELS, **settings)
    assert str(raised.value) == cli_refusal(option, value)


# Pictures the module cannot take. The huge ones are views of a few bytes: the refusal comes
# before anything is allocated or copied.
def huge(height, width, channels=3):
    return np.lib.stride_tricks.as_strided(np.zeros(1, np.uint8), (height, width, channels),
                                           (0, 0, 0))


PICTURES = [
    (np.zeros((40, 60), np.uint8), TypeError, "image must be an array of height x width x 3 or 4"),
    (np.zeros((40, 60, 2), np.uint8), TypeError, "image must be an array of height x width"),
    (np.zeros((2, 40, 60, 3), np.uint8), TypeError, "image must be an array of height x width"),
    (np.zeros((40, 60, 3), np.float64), TypeError, "image must hold uint8, uint16 or float32 "
                                                   "samples in the machine's byte order, not float64"),
    (np.zeros((40, 60, 3), np.int32), TypeError, "image must hold uint8, uint16 or float32"),
    (np.zeros((40, 60, 3), ">u2"), TypeError, "image must hold uint8, uint16 or float32 samples "
                                              "in the machine's byte order, not >u2"),
    (PIXELS.tolist(), TypeError, "image must be a numpy array or a Pillow image, not list"),
    (Image.new("L", (60, 40)), TypeError, "image must be a Pillow image in mode RGB or RGBA, "
                                          "not L"),
    (np.zeros((0, 60, 3), np.uint8), ValueError, "the image has no pixels (60 x 0 pixels)"),
    (huge(10, 32768), ValueError, "the image is 32768 x 10 pixels; the filter takes at most "
                                  "32767 in each direction"),
    (huge(100000, 100000, 4), ValueError, "the image is 100000 x 100000 pixels"),
]


@pytest.mark.parametrize("image, error, message", PICTURES)
def test_pictures_the_module_cannot_take_are_refused(image, error, message):
    with pytest.raises(error) as raised:
        lensflare.apply(image)
    assert str(raised.value).startswith(message)


def test_the_largest_side_is_taken():
    flared = lensflare.apply(huge(1, 32767), "zoom", (0.5, 0.5), 10)
    assert flared.shape == (1, 32767, 3)


@pytest.mark.parametrize("width, height, error", [
    (0, 10, ValueError),
    (-5, 10, ValueError),
    (10, 32768, ValueError),
    (2**40, 10, ValueError),
    (10.5, 10, TypeError),
    ("10", 10, TypeError),
])
def test_render_refuses_sizes_the_module_cannot_take(width, height, error):
    with pytest.raises(error):
        lensflare.render(width, height)


@pytest.mark.parametrize("lens", [0, 1, 2, 3, np.int64(3), "3"])
def test_lenses_by_number(lens):
    name = lensflare.lenses[int(lens)]
    assert np.array_equal(lensflare.apply(PIXELS, lens), lensflare.apply(PIXELS, name))
