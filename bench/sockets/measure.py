# Runs the socket benchmark: each echo server (Jix, Python asyncio, Perl,
# and Jix under Wine when a Windows jixcon is given) serves the load
# generator in turn; prints one row per server with the clients, the
# requests answered, the bytes echoed, lost and corrupted requests, the
# time and the throughput.
#   measure.py jixcon bench_dir clients requests [jixcon.exe clients]
import os
import signal
import subprocess
import sys


def serve(command, env=None):
    # A session of its own, so that stopping it stops what it started.
    proc = subprocess.Popen(command, stdout=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, env=env, text=True,
                            start_new_session=True)
    line = proc.stdout.readline().split()
    if len(line) != 2 or line[0] != "port":
        proc.kill()
        raise SystemExit("%s did not start: %r" % (command[0], line))
    return proc, int(line[1])


def run(name, command, bench, clients, requests, env=None):
    proc, port = serve(command, env)
    try:
        out = subprocess.run([sys.executable, os.path.join(bench, "load.py"),
                              "127.0.0.1", str(port), str(clients),
                              str(requests)], capture_output=True, text=True,
                             timeout=900).stdout.split()
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    c, done, total, lost, corrupted, secs = out
    rate = int(done) / float(secs) if float(secs) > 0 else 0.0
    print("%-14s %7s %8s %10s %5s %9s %8s %10.0f %8.1f" % (
        name, c, done, total, lost, corrupted, secs, rate,
        int(total) / float(secs) / 1e6))


def main():
    jixcon, bench, clients, requests = sys.argv[1:5]
    clients, requests = int(clients), int(requests)
    print("%-14s %7s %8s %10s %5s %9s %8s %10s %8s" % (
        "server", "clients", "answered", "bytes", "lost", "corrupted",
        "seconds", "req/s", "MB/s"))
    run("jix", [jixcon, os.path.join(bench, "echo.jix"), "0"], bench,
        clients, requests)
    run("python-asyncio", [sys.executable, os.path.join(bench, "echo.py"), "0"],
        bench, clients, requests)
    run("perl", ["perl", os.path.join(bench, "echo.pl"), "0"], bench, clients,
        requests)
    if len(sys.argv) > 6:
        exe, wineClients = sys.argv[5], int(sys.argv[6])
        env = dict(os.environ, WINEDEBUG="-all")
        # Wine's server and services outlive the program: started here,
        # detached from every pipe, so that they hold none of ours.
        subprocess.Popen(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
        subprocess.run(["timeout", "120", "wineboot"], env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        run("jix-wine", ["wine", exe,
                         os.path.join(bench, "echo.jix"), "0"],
            bench, wineClients, requests, env)


main()
