"""The filter module hosted in memory; ``lensflare`` wraps it."""

from typing import Callable, Dict, Optional, Tuple, Union

import numpy as np

__version__: str
lenses: Tuple[str, ...]
defaults: Dict[str, object]
expected: Dict[str, str]

class Cancelled(Exception): ...

def load(path: str) -> None: ...
def apply(
    image: np.ndarray,
    lens: Union[str, int],
    center: Union[Tuple[float, float], Tuple[float, float, str]],
    brightness: int,
    area: Optional[Tuple[int, int, int, int]],
    progress: Optional[Callable[[int, int], Optional[bool]]],
) -> np.ndarray: ...
def render(
    width: int,
    height: int,
    lens: Union[str, int],
    center: Union[Tuple[float, float], Tuple[float, float, str]],
    brightness: int,
    area: Optional[Tuple[int, int, int, int]],
    progress: Optional[Callable[[int, int], Optional[bool]]],
) -> np.ndarray: ...
