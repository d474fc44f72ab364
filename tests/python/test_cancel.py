"""Progress reaches the caller on its own thread; returning False, raising or Ctrl+C cancels."""

import queue
import signal
import threading

import numpy as np
import pytest

import lensflare
from conftest import picture

PIXELS = picture(120, 160)


def test_progress_is_told_on_the_calling_thread_and_changes_nothing():
    calls = []
    caller = threading.get_ident()

    def progress(done, total):
        calls.append((done, total, threading.get_ident()))
        return True  # anything but False goes on

    flared = lensflare.apply(PIXELS, "105mm", (0.5, 0.5), 200, progress=progress)
    assert calls and all(thread == caller for _, _, thread in calls)
    assert all(0 <= done <= total for done, total, _ in calls)
    assert np.array_equal(flared, lensflare.apply(PIXELS, "105mm", (0.5, 0.5), 200))


def test_false_from_progress_cancels():
    calls = []
    before = PIXELS.copy()

    def progress(done, total):
        calls.append(done)
        return False

    with pytest.raises(lensflare.Cancelled):
        lensflare.apply(PIXELS, "zoom", progress=progress)
    assert len(calls) == 1
    assert np.array_equal(PIXELS, before)
    with pytest.raises(lensflare.Cancelled):
        lensflare.render(160, 120, progress=lambda done, total: False)


class Stop(Exception):
    pass


def test_an_exception_in_progress_cancels_and_comes_out():
    calls = []

    def progress(done, total):
        calls.append(done)
        raise Stop("enough")

    with pytest.raises(Stop, match="enough"):
        lensflare.apply(PIXELS, "35mm", progress=progress)
    assert len(calls) == 1


def test_a_cancel_on_another_thread_leaves_this_ones_render_alone():
    results = {}

    def cancelled():
        try:
            lensflare.apply(PIXELS, "35mm", progress=lambda done, total: False)
        except lensflare.Cancelled:
            results["cancelled"] = True

    thread = threading.Thread(target=cancelled)
    thread.start()
    flared = lensflare.apply(PIXELS, "35mm", progress=lambda done, total: None)
    thread.join(timeout=60)
    assert results == {"cancelled": True}
    assert np.array_equal(flared, lensflare.apply(PIXELS, "35mm"))


def test_ctrl_c_cancels_the_render():
    """SIGINT while the module draws: KeyboardInterrupt comes out of apply, before the end.

    The progress callback is a queue's put, which runs no Python code: the interrupt can be
    seen only by the render (or after it, too late)."""
    black = np.zeros((3000, 4000, 3), np.uint8)
    every = queue.SimpleQueue()
    lensflare.apply(black, "zoom", (0.5, 0.5), 300, progress=every.put)
    seen = queue.SimpleQueue()

    def interrupt():
        seen.get(timeout=60)
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    threading.Thread(target=interrupt).start()
    with pytest.raises(KeyboardInterrupt):
        lensflare.apply(black, "zoom", (0.5, 0.5), 300, progress=seen.put)
    assert seen.qsize() + 1 < every.qsize()


def test_a_render_inside_progress_and_ctrl_c_around_it():
    inner = []

    def progress(done, total):
        if not inner:
            inner.append(lensflare.apply(PIXELS, "35mm"))
            signal.raise_signal(signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        lensflare.apply(PIXELS, "zoom", progress=progress)
    assert np.array_equal(inner[0], lensflare.apply(PIXELS, "35mm"))
    flared = lensflare.apply(PIXELS, "zoom", progress=lambda done, total: None)
    assert np.array_equal(flared, lensflare.apply(PIXELS, "zoom"))
