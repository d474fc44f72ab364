"""The module draws without the interpreter lock: threads render at once, each its own bytes."""

import threading
import time

import numpy as np

import lensflare
from conftest import picture

JOBS = [  # picture seed, lens, centre, brightness
    (1, "105mm", (0.3, 0.4), 220),
    (2, "35mm", (0.7, 0.6), 90),
    (3, "zoom", (0.5, 0.2), 300),
    (5, "105mm", (0.6, 0.5), 120),
    (4, "movie", (0.1, 0.9), 150),
]


def render(job):
    seed, lens, centre, brightness = job
    return lensflare.apply(picture(300, 400, seed=seed), lens, centre, brightness)


def test_threads_at_once_give_the_bytes_of_one_after_the_other():
    alone = [render(job) for job in JOBS]
    together = [None] * len(JOBS)
    start = threading.Barrier(len(JOBS))

    def run(index):
        start.wait()
        together[index] = render(JOBS[index])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(JOBS))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    for one, other in zip(alone, together):
        assert np.array_equal(one, other)


def test_python_runs_while_the_module_draws():
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    began = time.monotonic()
    lensflare.render(3000, 2000, "zoom", (0.5, 0.5), 300)  # no copy: the module's work alone
    ended = time.monotonic()
    done.set()
    ticker.join(timeout=60)
    # With the lock held all along, no tick could fall in the middle half of the render.
    quarter = (ended - began) / 4
    assert any(began + quarter < t < ended - quarter for t in ticks)
