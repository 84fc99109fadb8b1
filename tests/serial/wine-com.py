"""Runs a Windows test program under Wine with a pseudo-terminal mapped as
a serial port: $WINEPREFIX/dosdevices/com5 points at the pty's slave, the
program learns the port's name from JIX_TEST_COM, and this script holds
the far end open while the program runs.

    python3 wine-com.py program.exe arg ...
"""
import os, subprocess, sys

prefix = os.environ.get("WINEPREFIX") or os.environ.get("JIX_WINEPREFIX")
if not prefix:
    sys.exit("wine-com.py: WINEPREFIX is not set")
master, slave = os.openpty()
link = os.path.join(prefix, "dosdevices", "com5")
if os.path.lexists(link):
    os.remove(link)
os.symlink(os.ttyname(slave), link)
env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", JIX_TEST_COM="COM5")
try:
    code = subprocess.run(["timeout", "300", "wine"] + sys.argv[1:], env=env,
                          stdin=subprocess.DEVNULL).returncode
finally:
    os.remove(link)
    os.close(master)
    os.close(slave)
sys.exit(code)
