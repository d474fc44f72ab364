"""uint16 and float32 arrays keep their depth: untouched samples keep every bit, changed ones
land within a level of the 8-bit result, nothing gets darker, nothing above 1.0 is clipped."""

import numpy as np
import pytest

import lensflare
from conftest import picture

SETTINGS = [  # lens, centre, brightness, area
    ("35mm", (0.5, 0.5), 200, None),
    ("105mm", (0.3, 0.6), 300, (10, 5, 70, 50)),
]


def deep(pixels8, seed=3):
    """16 bits whose 8-bit reading is pixels8, with low bits an 8-bit copy would lose."""
    rng = np.random.default_rng(seed)
    low = rng.integers(-100, 101, size=pixels8.shape)
    return np.clip(pixels8.astype(np.int64) * 257 + low, 0, 65535).astype(np.uint16)


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("lens, centre, brightness, area", SETTINGS)
def test_sixteen_bits_keep_their_depth(channels, lens, centre, brightness, area):
    pixels8 = picture(60, 90, channels)
    pixels16 = deep(pixels8)
    before = pixels16.copy()
    flared = lensflare.apply(pixels16, lens, centre, brightness, area)
    flared8 = lensflare.apply(pixels8, lens, centre, brightness, area)
    assert flared.shape == pixels16.shape and flared.dtype == np.uint16
    assert np.array_equal(pixels16, before)
    untouched = flared8 == pixels8
    assert np.array_equal(flared[untouched], pixels16[untouched])
    assert (flared >= pixels16).all()
    assert np.abs(flared.astype(np.int64) / 257 - flared8)[~untouched].max() <= 1
    assert (~untouched).sum() > 1000
    if channels == 4:
        assert np.array_equal(flared[..., 3], pixels16[..., 3])


def test_floats_above_white_take_light_and_are_not_clipped():
    rng = np.random.default_rng(5)
    floats = rng.uniform(0.0, 4.0, size=(60, 90, 3)).astype(np.float32)
    floats[:, :30] = 24.61  # a bright sky, far above white
    before = floats.copy()
    flared = lensflare.apply(floats, "zoom", (0.2, 0.5), 250)
    assert flared.dtype == np.float32 and flared.shape == floats.shape
    assert np.array_equal(floats, before)
    assert (flared >= floats).all()
    assert (flared[:, :30] > 24.61).any()
    assert flared.max() > 4.0


def test_deep_strided_arrays_give_the_bytes_of_their_copy():
    pixels16 = deep(picture(80, 120, 4))
    view = pixels16[::2, ::-1, 1:4]
    assert np.array_equal(lensflare.apply(view, "movie"),
                          lensflare.apply(np.ascontiguousarray(view), "movie"))
