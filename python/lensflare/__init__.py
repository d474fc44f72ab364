"""Lens Flare for numpy arrays and Pillow images.

Paints a synthetic lens flare of one of four lenses onto an RGB or RGBA picture, through the
same filter module that the ``lensflare`` program and the GIMP plug-in load::

    import lensflare
    from PIL import Image

    flared = lensflare.apply(Image.open("photo.jpg"), lens="105mm", center=(0.7, 0.3))

The module renders with the interpreter lock released, so several threads can draw at once.
"""

from __future__ import annotations

import os
import sys
from typing import TYPE_CHECKING, Callable, Optional, Tuple, Union, overload

import numpy as np

from . import _lensflare

if TYPE_CHECKING:
    from PIL.Image import Image as PillowImage

__all__ = ["apply", "render", "lenses", "Cancelled", "__version__"]

_lensflare.load(os.path.join(os.path.dirname(os.path.abspath(__file__)), "LensFlare.so"))

#: The lenses by name, in the order of their numbers (``lenses.index(name)``).
lenses: Tuple[str, ...] = _lensflare.lenses
Cancelled = _lensflare.Cancelled
__version__: str = _lensflare.__version__

Lens = Union[str, int]
Centre = Union[Tuple[float, float], Tuple[float, float, str]]
Area = Tuple[int, int, int, int]
Progress = Callable[[int, int], Optional[bool]]

_DEFAULTS = _lensflare.defaults


@overload
def apply(
    image: np.ndarray,
    lens: Lens = ...,
    center: Centre = ...,
    brightness: int = ...,
    area: Optional[Area] = ...,
    progress: Optional[Progress] = ...,
) -> np.ndarray: ...


@overload
def apply(
    image: PillowImage,
    lens: Lens = ...,
    center: Centre = ...,
    brightness: int = ...,
    area: Optional[Area] = ...,
    progress: Optional[Progress] = ...,
) -> PillowImage: ...


def apply(
    image: Union[np.ndarray, PillowImage],
    lens: Lens = _DEFAULTS["lens"],
    center: Centre = _DEFAULTS["center"],
    brightness: int = _DEFAULTS["brightness"],
    area: Optional[Area] = None,
    progress: Optional[Progress] = None,
) -> Union[np.ndarray, PillowImage]:
    """Return a copy of ``image`` with a lens flare drawn onto it.

    image
        A numpy array of height x width x 3 (RGB) or 4 (RGBA) samples, or a Pillow image in
        mode RGB or RGBA. The result is a new array of the same shape and dtype (a new Pillow
        image of the same mode and info); ``image`` itself is never changed, and may be
        read-only or not contiguous. Alpha is left as it is. ``uint8`` samples get exactly
        the host program's bytes; ``uint16`` and ``float32`` ones keep their depth: a sample
        the flare leaves alone keeps every bit, a changed one lands within a level of the
        8-bit result, nothing gets darker, and float samples above 1.0 are never clipped.
    lens
        {lens}: a name or its number (``lensflare.lenses``).
    center
        The flare's centre: ``(x, y)`` as fractions of the area (0, 0 its top left corner,
        1, 1 its bottom right; {center}), or ``(x, y, 'px')`` in pixels of the whole
        picture, as the command line's ``--center X,Ypx`` takes them.
    brightness
        Percent, {brightness}.
    area
        ``(x, y, width, height)`` in pixels: the flare is sized by this rectangle and drawn
        only inside it. None: the whole picture.
    progress
        Called as ``progress(done, total)`` on the calling thread while the module draws;
        returning False cancels (``lensflare.Cancelled`` is raised), and an exception it
        raises cancels and comes out of ``apply``. Ctrl+C cancels with KeyboardInterrupt.

    Bad settings raise ValueError (a value out of range) or TypeError (a value of the wrong
    kind), with the words of the command line; a picture larger than the module takes raises
    ValueError before anything is drawn.
    """
    pillow = _pillow_mode(image)
    pixels = np.asarray(image) if pillow else image
    if not isinstance(pixels, np.ndarray):
        raise TypeError(
            "image must be a numpy array or a Pillow image, not " + type(image).__name__
        )
    result = _lensflare.apply(pixels, lens, center, brightness, area, progress)
    if not pillow:
        return result
    from PIL import Image

    flared = Image.fromarray(result, pillow)
    flared.info = dict(image.info)
    return flared


apply.__doc__ = apply.__doc__.format(**_lensflare.expected)


def render(
    width: int,
    height: int,
    lens: Lens = _DEFAULTS["lens"],
    center: Centre = _DEFAULTS["center"],
    brightness: int = _DEFAULTS["brightness"],
    area: Optional[Area] = None,
    progress: Optional[Progress] = None,
) -> np.ndarray:
    """Return the flare alone, drawn on black: a new height x width x 3 ``uint8`` array.

    Screened over a picture as a layer, it gives (within a level or two) what ``apply``
    draws onto it. The settings are those of ``apply``.
    """
    return _lensflare.render(width, height, lens, center, brightness, area, progress)


def _pillow_mode(image: object) -> Optional[str]:
    """The mode of a Pillow image that the module takes, or None for anything else."""
    # A Pillow image exists only once Pillow is imported: no need to import it here.
    image_class = getattr(sys.modules.get("PIL.Image"), "Image", None)
    if image_class is None or not isinstance(image, image_class):
        return None
    if image.mode not in ("RGB", "RGBA"):
        raise TypeError("image must be a Pillow image in mode RGB or RGBA, not " + image.mode)
    return image.mode
