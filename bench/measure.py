"""How bench/run measures one command: in a fresh process, timed and weighed from outside."""
import os
import subprocess
import sys
import time


def run(argv, env=None):
    """Runs argv in a fresh process: its last line of output as key=value pairs, its wall time
    (wall_s) and its peak resident memory in MB (rss_mb), taken from outside the process. Ends
    bench/run with the command's error when it fails."""
    started = time.monotonic()
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    out, err = child.stdout.read(), child.stderr.read()
    if status != 0:
        sys.exit(f"bench/run: {' '.join(argv)} failed: {err.decode(errors='replace').strip()}")
    values = dict(p.split('=', 1) for p in out.decode().split() if '=' in p)
    values['wall_s'] = wall
    values['rss_mb'] = usage.ru_maxrss / 1024.0
    return values
