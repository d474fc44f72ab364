"""apply draws exactly the host program's bytes, on any array it is given, and changes none."""

import numpy as np
import pytest
from PIL import Image

import lensflare
from conftest import picture

# lens, centre as apply takes it, brightness, area: every lens, a lens by number, a centre
# off the picture, and selections with the centre in pixels of the whole picture.
CASES = [
    ("zoom", (0.4, 0.4), 100, None),
    ("movie", (0.25, 0.625), 10, None),
    ("35mm", (0.75, 0.375), 140, None),
    ("105mm", (0.5, 0.5), 300, None),
    (1, (1.25, -0.125), 60, None),
    ("35mm", (50.0, 30.0, "px"), 120, (20, 10, 70, 45)),
    ("105mm", (0.3, 0.6), 200, (0, 30, 120, 40)),
    ("zoom", (-3.25, 7.5, "px"), 250, (5, 5, 1, 60)),
]


def command_line(lens, centre, brightness, area):
    """The host program's options for the same flare."""
    unit = "px" if len(centre) == 3 else ""
    options = ["--lens", str(lens), "--center", f"{centre[0]!r},{centre[1]!r}{unit}",
               "--brightness", str(brightness)]
    if area is not None:
        options += ["--area", ",".join(map(str, area))]
    return options


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("lens, centre, brightness, area", CASES)
def test_apply_gives_the_host_programs_bytes(host_program, channels, lens, centre, brightness,
                                             area):
    pixels = picture(80, 120, channels)
    flared = lensflare.apply(pixels, lens, centre, brightness, area)
    expected = host_program(pixels, *command_line(lens, centre, brightness, area))
    assert flared.shape == expected.shape and flared.dtype == np.uint8
    assert np.array_equal(flared, expected)
    assert not np.array_equal(flared, pixels)


@pytest.mark.parametrize("channels", [3, 4])
def test_result_is_a_new_array_and_the_input_is_unchanged(channels):
    pixels = picture(60, 90, channels)
    before = pixels.copy()
    flared = lensflare.apply(pixels, "105mm", (0.5, 0.5), 300)
    assert np.array_equal(pixels, before)
    assert flared.shape == pixels.shape and flared.dtype == pixels.dtype
    assert flared.flags.c_contiguous and flared.flags.writeable
    assert not np.shares_memory(flared, pixels)
    if channels == 4:
        assert np.array_equal(flared[..., 3], pixels[..., 3])


def test_alpha_is_untouched_where_the_flare_is_brightest():
    pixels = picture(50, 50, 4)
    pixels[..., 3] = 0
    flared = lensflare.apply(pixels, "zoom", (0.5, 0.5), 300)
    assert np.array_equal(flared[..., 3], pixels[..., 3])
    assert flared[25, 25, :3].min() > pixels[25, 25, :3].min()


def views(whole):
    """Arrays whose pixels apply must read through their strides."""
    read_only = whole.copy()
    read_only.setflags(write=False)
    return {
        "read-only": read_only,
        "every other row and third column": whole[::2, ::3],
        "upside down": whole[::-1],
        "mirrored": whole[:, ::-1],
        "column-major": np.asfortranarray(whole),
        "channels of a wider array": np.concatenate([whole, whole], axis=2)[..., 1:4],
    }


@pytest.mark.parametrize("name", list(views(picture(2, 2))))
def test_strided_and_read_only_arrays_give_the_bytes_of_their_copy(name):
    view = views(picture(90, 150))[name]
    before = view.copy()
    flared = lensflare.apply(view, "35mm", (0.3, 0.7), 160)
    assert np.array_equal(view, before)
    assert np.array_equal(flared, lensflare.apply(np.ascontiguousarray(view), "35mm",
                                                  (0.3, 0.7), 160))


@pytest.mark.parametrize("mode", ["RGB", "RGBA"])
def test_pillow_images_in_and_out(mode):
    pixels = picture(40, 64, len(mode))
    image = Image.fromarray(pixels, mode)
    image.info["note"] = "kept"
    flared = lensflare.apply(image, "movie", (0.6, 0.4), 180)
    assert isinstance(flared, Image.Image)
    assert flared.mode == mode and flared.size == image.size
    assert flared.info["note"] == "kept"
    assert np.array_equal(np.asarray(image), pixels)
    # np.asarray of a Pillow image is read-only: the package takes it as it is.
    assert np.array_equal(np.asarray(flared),
                          lensflare.apply(np.asarray(image), "movie", (0.6, 0.4), 180))


@pytest.mark.parametrize("lens", lensflare.lenses)
def test_render_is_the_flare_applied_to_black(lens):
    flare = lensflare.render(120, 80, lens, (0.4, 0.6), 150, area=(10, 10, 100, 60))
    assert flare.shape == (80, 120, 3) and flare.dtype == np.uint8
    black = np.zeros((80, 120, 3), np.uint8)
    assert np.array_equal(flare, lensflare.apply(black, lens, (0.4, 0.6), 150, (10, 10, 100, 60)))
    assert flare.max() > 0


def test_defaults_are_the_host_programs(host_program):
    pixels = picture(64, 96)
    assert np.array_equal(lensflare.apply(pixels), host_program(pixels))
