#!/usr/bin/python3
"""Start-up time to first paint and idle memory (RSS, PSS over the process and all its
descendants, WebKit's web and network processes included) of each program given, side by side.
Each program is launched once before the measured runs: that first launch in a new home folder
fills the caches a user's every later start finds filled (GL shaders above all, which software
rendering compiles slowly), so it is shown on its own and kept out of the median. The measured
launches take turns, one of each program per round. Each launch starts once every process of the
one before has exited, as a user's start does. Every launch gives a first paint; the first
MEMORY_RUNS rounds' launches are also kept open for the memory figures, the others end soon
after their first paint.
Usage: measure.py [--json FILE] NAME=COMMAND [NAME=COMMAND ...]; run inside a display and a
session bus. With --json the figures also go to FILE, for bench/ui to put in its table."""
import collections
import json
import os
import shlex
import signal
import subprocess
import sys
import threading
import time

IDLE_SECONDS = 4
# The web process hands back what its start-up left for the collector only at a full
# collection, which JavaScriptCore runs when it sees fit: with a large data file, from about ten
# seconds after launch to later than this run waits. Memory is taken a second time, later, as a
# user's idle application holds it.
SETTLED_SECONDS = 20
# A bare page's first paint moves by a fifth from launch to launch: the median of five put the
# same two builds' ratio anywhere from 1.2 to 1.6. Memory moves far less, and each of its
# launches is held open for SETTLED_SECONDS, so it is taken from fewer of them.
RUNS = 15
MEMORY_RUNS = 5
# How long a launch kept only for its first paint stays open after it: the start's own work
# after the first paint (the first refresh, a write) ends before it is told to quit.
PAINT_ONLY_SECONDS = 2
# How long the processes of one launch may take to be gone before the next launch starts anyway.
GONE_LIMIT_SECONDS = 15


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def memory_kib(pids):
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            continue
    return rss, pss


def wait_until_gone(group):
    """Waits until no process of the launch's group is left. Its web and network processes and
    its helpers exit a second or two after the program; a launch started meanwhile shares the
    processor with their exit and its figures swing by a third from run to run."""
    deadline = time.time() + GONE_LIMIT_SECONDS
    while time.time() < deadline:
        try:
            os.killpg(group, 0)
        except ProcessLookupError:
            return
        time.sleep(0.02)
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


def measure(command, memory=True):
    env = dict(os.environ, MIRELO_TEST_PAINT_MARK="1")
    started_ms = time.time() * 1000
    proc = subprocess.Popen(shlex.split(command), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, start_new_session=True)
    painted = {}
    last_lines = collections.deque(maxlen=20)

    def read():
        for line in proc.stderr:
            last_lines.append(line.rstrip("\n"))
            if line.startswith("[bench] first-paint ") and "ms" not in painted:
                painted["ms"] = int(line.split()[-1])

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    deadline = time.time() + 60
    while "ms" not in painted and time.time() < deadline and proc.poll() is None:
        time.sleep(0.01)
    if "ms" not in painted:
        status = proc.poll()
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        reader.join(timeout=2)
        ended = "still running" if status is None else f"exit status {status}"
        tail = "\n".join(last_lines)
        raise RuntimeError(f"no first-paint mark from: {command} ({ended}); its last lines:\n{tail}")
    if memory:
        time.sleep(IDLE_SECONDS)
        pids = descendants(proc.pid)
        rss, pss = memory_kib(pids)
        time.sleep(SETTLED_SECONDS - IDLE_SECONDS)
        settled_rss, settled_pss = memory_kib(descendants(proc.pid))
    else:
        time.sleep(PAINT_ONLY_SECONDS)
        pids = descendants(proc.pid)
        rss = pss = settled_rss = settled_pss = None
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    wait_until_gone(proc.pid)
    return painted["ms"] - started_ms, rss, pss, len(pids), settled_rss, settled_pss


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    args = sys.argv[1:]
    json_out = None
    if len(args) >= 2 and args[0] == "--json":
        json_out, args = args[1], args[2:]
    programs = [spec.split("=", 1) for spec in args]
    # The launches take turns, program after program, so that every program meets the machine as
    # it is at that moment: run one after another, the programs met different loads and caches,
    # and the ratio of the same two builds swung from 1.3 to 1.6 between runs.
    firsts = [measure(command, memory=False)[0] for _, command in programs]
    samples = [[] for _ in programs]
    for round_index in range(RUNS):
        for i, (_, command) in enumerate(programs):
            samples[i].append(measure(command, memory=round_index < MEMORY_RUNS))
    rows = []
    for (name, _), first, runs in zip(programs, firsts, samples):
        held = runs[:MEMORY_RUNS]
        paint = median([s[0] for s in runs])
        rss, pss = median([s[1] for s in held]), median([s[2] for s in held])
        settled_rss, settled_pss = median([s[4] for s in held]), median([s[5] for s in held])
        rows.append((name, paint, rss, pss, held[-1][3], first, settled_rss, settled_pss))
    print(f"{'program':<16}{'first paint (ms)':>18}{'RSS (MiB)':>12}{'PSS (MiB)':>12}{'settled PSS':>13}"
          f"{'processes':>11}{'first launch paint (ms)':>25}")
    for name, paint, rss, pss, count, first, _, settled_pss in rows:
        print(f"{name:<16}{paint:>18.0f}{rss / 1024:>12.1f}{pss / 1024:>12.1f}{settled_pss / 1024:>13.1f}"
              f"{count:>11}{first:>25.0f}")
    for (name, _), runs in zip(programs, samples):
        print(f"  {name} first paint of each run (ms): {' '.join(f'{s[0]:.0f}' for s in runs)}")
    print(f"(first paint: median of {RUNS} runs after the first launch, the programs taking turns; memory: median of "
          f"the first {MEMORY_RUNS} of those runs, {IDLE_SECONDS} s and {SETTLED_SECONDS} s after the first paint, "
          f"summed over the process and its descendants)")
    if json_out is not None:
        entries = [{"name": name, "paint_ms": paint, "rss_kib": rss, "pss_kib": pss, "processes": count,
                    "first_launch_paint_ms": first, "settled_rss_kib": settled_rss,
                    "settled_pss_kib": settled_pss}
                   for name, paint, rss, pss, count, first, settled_rss, settled_pss in rows]
        with open(json_out, "w") as f:
            json.dump({"runs": RUNS, "memory_runs": MEMORY_RUNS, "idle_seconds": IDLE_SECONDS, "settled_seconds": SETTLED_SECONDS,
                       "programs": entries}, f)


if __name__ == "__main__":
    main()
