#!/usr/bin/env python3
"""Drives jixcon on a pseudo-terminal: the line editor's keys, history,
search and completion, the prompts, and the end of input.

    python3 jixcon_pty.py <jixcon> <scratch dir> [case ...]

Each case starts a shell of its own on a fresh terminal (80 columns), types
at it and waits, with a time limit, for what it must print; nothing sleeps
for a fixed time. The editor's echo and redrawing hold escape sequences and
carriage returns: they are removed before the output is compared.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import termios
import time

SKIPPED = 77       # the exit status that tells ctest the cases could not run
WAIT = 15          # seconds for one expected text
CASE_LIMIT = 60    # seconds for a whole case

ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78]|[\r\x07]")

UP = "\x1b[A"
CTRL_D = "\x04"
CTRL_R = "\x12"
TAB = "\t"


class Failure(Exception):
    pass


class Shell:
    def __init__(self, program, work, env_extra=None, stdout_file=None):
        env = {k: v for k, v in os.environ.items()
               if k not in ("JIX_LIBRARY", "EDITRC", "LANG", "LC_ALL", "LC_CTYPE")}
        env.update({"HOME": work, "TERM": "xterm", "LC_ALL": "C"})
        env.update(env_extra or {})
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                # The size is the terminal's before the editor asks for it.
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
                os.chdir(work)
                if stdout_file is not None:
                    out = os.open(stdout_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
                    os.dup2(out, 1)
                os.execve(program, [program], env)
            finally:
                os._exit(127)
        self.raw = b""
        self.seen = 0          # the part of the clean output already matched
        self.status = None

    def text(self):
        return ESCAPES.sub(b"", self.raw).decode("utf-8", "replace")

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 4096)
        except OSError:
            data = b""
        if not data:
            return False
        self.raw += data
        return True

    def expect(self, wanted):
        """Waits for wanted after what was matched before; returns the
        output up to it."""
        deadline = time.monotonic() + WAIT
        while True:
            clean = self.text()
            at = clean.find(wanted, self.seen)
            if at >= 0:
                before = clean[self.seen:at]
                self.seen = at + len(wanted)
                return before
            left = deadline - time.monotonic()
            if left <= 0 or not self._read(min(left, 0.5)):
                if clean.find(wanted, self.seen) >= 0:
                    continue
                raise Failure("waited for %r; the output after the last match was %r"
                              % (wanted, clean[self.seen:]))

    def send(self, keys):
        os.write(self.fd, keys.encode("utf-8"))

    def wait_exit(self):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
                return os.waitstatus_to_exitcode(status)
            self._read(0.2)
        raise Failure("the shell did not end; its output was %r" % self.text())

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        os.close(self.fd)


PROMPT = "% "


def run_command(sh, line, result):
    """Types a line at a prompt and waits for its result and the next prompt."""
    sh.send(line + "\r")
    sh.expect(line + "\n" + result + PROMPT)


# The cases: each gets a shell at its first prompt.

def case_command(sh):
    run_command(sh, "puts [expr {6 * 7}]", "42\n")
    run_command(sh, "set x 5", "5\n")
    run_command(sh, "set empty {}", "")


def case_error(sh):
    run_command(sh, "nosuchcmd", 'invalid command name "nosuchcmd"\n')


def case_continuation(sh):
    # Both lines at once: the second waits in the terminal for the editor.
    sh.send("puts {a\rb}\r")
    sh.expect("puts {a\nb}\na\nb\n" + PROMPT)


def case_secondary_prompt(sh):
    run_command(sh, 'set jix_prompt2 {puts -nonewline "more> "}',
                'puts -nonewline "more> "\n')
    sh.send("puts {x\r")
    sh.expect("puts {x\nmore> ")
    sh.send("y}\r")
    sh.expect("y}\nx\ny\n" + PROMPT)


def case_primary_prompt(sh):
    run_command(sh, "set n 0", "0\n")
    sh.send('set jix_prompt1 {puts -nonewline "jix[incr ::n]> "}\r')
    sh.expect('\njix1> ')
    sh.send("set z 3\r")
    sh.expect("set z 3\n3\njix2> ")
    # A prompt of two lines: the editor shows the last one.
    sh.send('set jix_prompt1 {puts "line one"; puts -nonewline "two> "}\r')
    sh.expect("\nline one\ntwo> ")
    sh.send("set z\r")
    sh.expect("set z\n3\nline one\ntwo> ")


def case_prompt_error(sh):
    # The failure is reported before each prompt, and the default is used.
    sh.send("set jix_prompt1 {error oops}\r")
    sh.expect("\noops\n" + PROMPT)
    sh.send("set z 1\r")
    sh.expect("set z 1\n1\noops\n" + PROMPT)
    run_command(sh, "unset jix_prompt1", "")


def case_prompt_closes_stdout(sh):
    # The prompt script's stdout is the channel that catches the prompt:
    # closing it leaves the terminal's own stdout alone.
    sh.send("set jix_prompt1 {close stdout}\r")
    sh.expect("set jix_prompt1 {close stdout}\nclose stdout\n")
    sh.send("set z 5\r")
    sh.expect("set z 5\n5\n")
    sh.send("unset jix_prompt1\r")
    sh.expect("unset jix_prompt1\n" + PROMPT)


def case_history_up(sh):
    run_command(sh, "set n 0", "0\n")
    run_command(sh, "incr n", "1\n")
    sh.send(UP + "\r")
    sh.expect("incr n\n2\n" + PROMPT)
    sh.send(UP + UP + "\r")
    sh.expect("set n 0\n0\n" + PROMPT)


def case_history_multiline(sh):
    sh.send("set m {p\rq}\r")
    sh.expect("q}\np\nq\n" + PROMPT)
    sh.send(UP + "\r")
    sh.expect("p\nq\n" + PROMPT)


def case_search(sh):
    run_command(sh, "set searchme 123", "123\n")
    run_command(sh, "set other 5", "5\n")
    sh.send(CTRL_R + "searchm\r")
    sh.expect("\n123\n" + PROMPT)


def case_complete_command(sh):
    run_command(sh, "proc zebraCmd {} {return zz}", "")
    sh.send("zebraC" + TAB + "\r")
    sh.expect("zebraCmd \nzz\n" + PROMPT)
    # In a nested command, and after a namespace.
    sh.send("puts [zebr" + TAB + "]\r")
    sh.expect("puts [zebraCmd ]\nzz\n" + PROMPT)
    run_command(sh, "namespace eval ::nsx {proc helper {} {return hh}}", "")
    sh.send("::ns" + TAB + "hel" + TAB + "\r")
    sh.expect("::nsx::helper \nhh\n" + PROMPT)


def case_complete_variable(sh):
    run_command(sh, "set uniqueVar 77", "77\n")
    sh.send("puts $uniqueV" + TAB + "\r")
    sh.expect("puts $uniqueVar\n77\n" + PROMPT)
    run_command(sh, "namespace eval ::nsv {variable inner 8}", "")
    sh.send("puts ${::nsv::in" + TAB + "}\r")
    sh.expect("puts ${::nsv::inner}\n8\n" + PROMPT)
    # An array's elements after the parenthesis.
    run_command(sh, "array set colours {red 1 green 2 grey 3}", "")
    sh.send("puts $colours(r" + TAB + "\r")
    sh.expect("puts $colours(red)\n1\n" + PROMPT)
    sh.send("puts $colours(g" + TAB + "e" + TAB + "\r")
    sh.expect("puts $colours(green)\n2\n" + PROMPT)


def case_complete_list(sh):
    run_command(sh, "proc zzAlpha {} {return A}", "")
    run_command(sh, "proc zzBeta {} {return B}", "")
    sh.send("zz" + TAB)
    sh.expect("zzAlpha  zzBeta\n")
    sh.send("B" + TAB + "\r")
    sh.expect("zzBeta \nB\n" + PROMPT)


def case_complete_keeps_state(sh):
    # Completing asks the interpreter, which leaves what the user sees.
    run_command(sh, "catch {error first} msg", "1\n")
    sh.send("set nosuch" + TAB + "\r")
    sh.expect("\ncan't read \"nosuch\": no such variable\n" + PROMPT)
    run_command(sh, "list $errorInfo", "{can't read \"nosuch\": no such variable\n"
                "    while executing\n\"set nosuch\"}\n")


def case_eof(sh):
    run_command(sh, "set a 1", "1\n")
    sh.send(CTRL_D)
    status = sh.wait_exit()
    if status != 0:
        raise Failure("exit status %r after ^D" % status)


def case_exit_status(sh):
    sh.send("exit 4\r")
    status = sh.wait_exit()
    if status != 4:
        raise Failure("exit status %r after exit 4" % status)


def case_gets_stdin(sh):
    # A script reading standard input itself gets the terminal's line.
    sh.send("gets stdin\r")
    sh.expect("gets stdin\n")
    sh.send("typed line\r")
    sh.expect("typed line\n" + PROMPT)


def case_editor_off(sh):
    # Without the editor a Tab is a character of the line.
    run_command(sh, "set jix_lineEdit 0", "0\n")
    sh.send('string length "a\tb"\r')
    sh.expect("\n3\n" + PROMPT)
    run_command(sh, "set jix_lineEdit 1", "1\n")
    sh.send("set jix_line" + TAB + "\r")
    sh.expect("set jix_lineEdit \n1\n" + PROMPT)


def case_output_redirected(program, work):
    # Input from the terminal, output to a file: no editor, the loop as it is.
    path = os.path.join(work, "redirected.txt")
    sh = Shell(program, work, stdout_file=path)
    try:
        sh.send("set x 5\rputs hi\rexit 2\r")
        status = sh.wait_exit()
    finally:
        sh.close()
    with open(path) as f:
        written = f.read()
    if status != 2 or written != "% 5\n% hi\n% ":
        raise Failure("status %r, standard output %r" % (status, written))


def case_utf8(sh):
    sh.send("string length caf\u00e9\r")
    sh.expect("caf\u00e9\n4\n" + PROMPT)
    sh.send(UP + "\r")
    sh.expect("\n4\n" + PROMPT)


CASES = {
    "command": (case_command, None),
    "error": (case_error, None),
    "continuation": (case_continuation, None),
    "secondary-prompt": (case_secondary_prompt, None),
    "primary-prompt": (case_primary_prompt, None),
    "prompt-error": (case_prompt_error, None),
    "prompt-closes-stdout": (case_prompt_closes_stdout, None),
    "history-up": (case_history_up, None),
    "history-multiline": (case_history_multiline, None),
    "search": (case_search, None),
    "complete-command": (case_complete_command, None),
    "complete-variable": (case_complete_variable, None),
    "complete-list": (case_complete_list, None),
    "complete-keeps-state": (case_complete_keeps_state, None),
    "eof": (case_eof, None),
    "exit-status": (case_exit_status, None),
    "gets-stdin": (case_gets_stdin, None),
    "editor-off": (case_editor_off, None),
    "utf8": (case_utf8, {"LC_ALL": "C.UTF-8"}),
}

# Cases that start their shells themselves.
OWN_SHELL_CASES = {
    "output-redirected": case_output_redirected,
}


def on_alarm(signum, frame):
    raise Failure("the case took more than %d s" % CASE_LIMIT)


def main():
    program, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    names = sys.argv[3:] or list(CASES) + list(OWN_SHELL_CASES)
    os.makedirs(work, exist_ok=True)
    try:
        os.close(os.open("/dev/ptmx", os.O_RDWR | os.O_NOCTTY))
    except OSError as error:
        print("no pseudo-terminals here (%s): skipped" % error)
        return SKIPPED
    signal.signal(signal.SIGALRM, on_alarm)
    failures = 0
    for name in names:
        if name in OWN_SHELL_CASES:
            signal.alarm(CASE_LIMIT)
            try:
                OWN_SHELL_CASES[name](program, work)
                print("ok   %s" % name)
            except Failure as failure:
                failures += 1
                print("FAIL %s: %s" % (name, failure))
            finally:
                signal.alarm(0)
            continue
        function, env = CASES[name]
        sh = Shell(program, work, env)
        signal.alarm(CASE_LIMIT)
        try:
            sh.expect(PROMPT)
            function(sh)
            print("ok   %s" % name)
        except Failure as failure:
            failures += 1
            print("FAIL %s: %s" % (name, failure))
        finally:
            signal.alarm(0)
            sh.close()
    if failures:
        print("%d of %d case(s) failed" % (failures, len(names)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
