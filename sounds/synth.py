#!/usr/bin/env python3
"""Synthesises the five reminder sounds as 16-bit mono WAV files (standard library only).

Usage: synth.py OUTPUT_DIR  -> OUTPUT_DIR/mirelo_<id>.wav for every sound id.
The output is deterministic, so a build always installs the same sounds.
"""

import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 44100


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix(into, sound, at_seconds, gain=1.0):
    start = int(RATE * at_seconds)
    if len(into) < start + len(sound):
        into.extend([0.0] * (start + len(sound) - len(into)))
    for i, v in enumerate(sound):
        into[start + i] += v * gain


def tone(freq, seconds, partials, decay, attack=0.004):
    """A struck tone: partials are (ratio, amplitude, decay factor) over an exponential decay."""
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) if attack > 0 else 1.0
        v = 0.0
        for ratio, amp, d in partials:
            v += amp * math.exp(-t * decay * d) * math.sin(2 * math.pi * freq * ratio * t)
        out.append(v * env)
    return out


def note(name):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]] + 12 * (int(name[1:]) - 4)
    return 440.0 * 2 ** (semis / 12)


BELL = [(1.0, 1.0, 1.0), (2.76, 0.45, 1.8), (5.4, 0.2, 3.0), (8.93, 0.08, 4.5)]
MARIMBA = [(1.0, 1.0, 1.0), (3.9, 0.35, 2.5), (9.9, 0.08, 5.0)]
DOORBELL = [(1.0, 1.0, 1.0), (2.0, 0.3, 1.5), (3.0, 0.12, 2.2)]


def starlight():
    """Rising little chimes."""
    out = silence(1.6)
    for k, n in enumerate(["C6", "E6", "G6", "C7"]):
        mix(out, tone(note(n), 1.0, BELL, 4.0), 0.11 * k, 0.22)
    return out


def morning():
    """Bright, bouncy marimba."""
    out = silence(1.3)
    for k, n in enumerate(["G5", "B5", "D6", "G6", "D6", "G6"]):
        mix(out, tone(note(n), 0.45, MARIMBA, 9.0, attack=0.002), 0.12 * k, 0.3)
    return out


def dingdong():
    """Two doorbell tones."""
    out = silence(2.0)
    mix(out, tone(note("E5"), 1.4, DOORBELL, 2.2), 0.0, 0.35)
    mix(out, tone(note("C5"), 1.5, DOORBELL, 2.0), 0.55, 0.35)
    return out


def ripple():
    """The softest: a slow, quiet shimmer that swells and fades."""
    seconds = 1.8
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.sin(math.pi * t / seconds) ** 2
        wobble = 1.0 + 0.25 * math.sin(2 * math.pi * 5.0 * t)
        v = math.sin(2 * math.pi * note("A5") * t) + 0.4 * math.sin(2 * math.pi * note("E6") * t)
        out.append(0.12 * env * wobble * v)
    return out


def knock():
    """The most noticeable: three firm knocks, twice."""
    rnd = random.Random(7)
    out = silence(1.5)
    hit = []
    for i in range(int(RATE * 0.12)):
        t = i / RATE
        thump = math.sin(2 * math.pi * 180 * t) * math.exp(-t * 40)
        click = (rnd.random() * 2 - 1) * math.exp(-t * 120)
        hit.append(0.8 * thump + 0.35 * click)
    for at in (0.0, 0.16, 0.32, 0.75, 0.91, 1.07):
        mix(out, hit, at, 0.9)
    return out


SOUNDS = {
    "starlight": starlight,
    "morning": morning,
    "dingdong": dingdong,
    "ripple": ripple,
    "knock": knock,
}


def write_wav(path, samples):
    peak = max(1.0, max(abs(s) for s in samples))
    frames = b"".join(struct.pack("<h", int(32767 * s / peak * 0.95)) for s in samples)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: synth.py OUTPUT_DIR")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for sound_id, make in SOUNDS.items():
        write_wav(out / f"mirelo_{sound_id}.wav", make())


if __name__ == "__main__":
    main()
