"""Runs the event-loop workloads of bench/events and prints one table.

Arguments: jixcon, the workload directory, a scratch directory, runs.
Each cell is the median of the runs. Times are wall-clock seconds unless
the row says otherwise; CPU is user + system time of the child.
"""
import os, resource, statistics, subprocess, sys, time

jixcon, wdir, scratch, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
langs = [("jix", [jixcon], ".jix"), ("python3", ["python3"], ".py"), ("perl", ["perl"], ".pl")]

def run(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, out

def median(values):
    return statistics.median(values)

fifo = os.path.join(scratch, "bench-events.fifo")
if not os.path.exists(fifo):
    os.mkfifo(fifo)

rows = []
def row(name, unit, fn):
    cells = []
    for lang, cmd, ext in langs:
        path = os.path.join(wdir, name + ext)
        if not os.path.exists(path):
            cells.append(None)
            continue
        cells.append(median([fn(run(cmd + [path, fifo])) for _ in range(runs)]))
    rows.append((name, unit, cells))

row("idle", "CPU s over a 2 s wait", lambda r: r[1])
row("timer", "mean lateness of 10 ms timers, ms", lambda r: int(r[2].split()[1]) / 1000.0)
row("after0", "100,000 after 0 events, s", lambda r: r[0])
row("pipe", "100,000 fifo wake-ups, s", lambda r: r[0])

print("%-8s %-38s %10s %10s %10s %9s %9s" % ("workload", "measure", "jix", "python3", "perl",
                                              "jix/py", "jix/pl"))
for name, unit, cells in rows:
    text = ["%10.4f" % c if c is not None else "%10s" % "-" for c in cells]
    ratio = lambda a, b: "%9.2f" % (a / b) if a is not None and b else "%9s" % "-"
    print("%-8s %-38s %s %s %s %s %s" % (name, unit, text[0], text[1], text[2],
                                       ratio(cells[0], cells[1]), ratio(cells[0], cells[2])))

# Background fcopy of 100 MB against cat (the file is in the page cache).
big = os.path.join(scratch, "bench-events-100mb.bin")
if not os.path.exists(big) or os.path.getsize(big) != 100 * 1024 * 1024:
    with open(big, "wb") as f:
        block = os.urandom(1024 * 1024)
        for _ in range(100):
            f.write(block)
out = os.path.join(scratch, "bench-events-copy.bin")
cat = median([run(["sh", "-c", 'cat "$0" > "$1"', big, out])[0] for _ in range(runs)])
jix = median([run([jixcon, os.path.join(wdir, "fcopy.jix"), big, out])[0] for _ in range(runs)])
if os.path.getsize(out) != os.path.getsize(big):
    sys.exit("fcopy copied the wrong number of bytes")
print("%-8s %-38s %10.1f %10s %10s   cat: %.1f MB/s, jix/cat throughput %.2f" % (
    "fcopy", "100 MB background copy, MB/s", 100 / jix, "-", "-", 100 / cat, cat / jix))
os.remove(out)
