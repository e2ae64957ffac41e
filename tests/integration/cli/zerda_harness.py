"""Runs the zerda command on a directory of virtual tokens made with zerda-vtoken.

The programs come from the environment CTest sets: ZERDA_CLI (zerda) and ZERDA_VTOKEN_CLI
(zerda-vtoken). Every run gets its own session, so no terminal is ever asked for secrets unless a
test gives it one (a pseudo-terminal).
"""
import json
import os
import pty
import select
import shutil
import subprocess
import tempfile
import time
import unittest
from dataclasses import dataclass

ZERDA = os.environ.get("ZERDA_CLI", "zerda")
VTOKEN = os.environ.get("ZERDA_VTOKEN_CLI", "zerda-vtoken")

VID = "1.2.3.4"
ADMIN = "11.22.33.44.55.66.77.88.99.10.11.12.13.14.15.16"
PIN = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16"
ADMIN_LEVEL = [VID, ADMIN]  # the secrets of the administrator's access level, in order


@dataclass
class Run:
    code: int
    out: str
    err: str
    out_bytes: bytes = b""


class TokenDir(unittest.TestCase):
    """A temporary directory of virtual tokens that ZERDA_VIRTUAL_TOKENS points at."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zerda-cli-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.env = dict(os.environ, ZERDA_VIRTUAL_TOKENS=self.dir, LC_ALL="C.UTF-8")
        self.env.pop("ZERDA_DIAGNOSE_ROOT", None)

    def path(self, name):
        return os.path.join(self.dir, name)

    def vtoken(self, *args):
        done = subprocess.run([VTOKEN, *args], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def create(self, name="t1", serial="0A1B2C3D", memory=256, *extra):
        """A token as a factory delivers it: VID, administrator password and PIN set."""
        self.vtoken("create", self.path(name), "--serial", serial, "--memory", str(memory),
                    "--vid", VID, "--admin-pwd", ADMIN, "--pin", PIN, *extra)

    def zerda(self, *args, secrets=None, secrets_fd=None, stdin=None, env=None, timeout=60):
        """Runs zerda. secrets: lines on standard input; secrets_fd: lines on a pipe passed with
        --secrets-fd; stdin: bytes on standard input."""
        data = stdin if stdin is not None else b""
        if secrets is not None:
            data = ("\n".join(secrets) + "\n").encode()
        args, pass_fds = list(args), []
        if secrets_fd is not None:
            r, w = os.pipe()
            os.write(w, ("\n".join(secrets_fd) + "\n").encode())
            os.close(w)
            args += ["--secrets-fd", str(r)]
            pass_fds.append(r)
        try:
            done = subprocess.run([ZERDA, *args], input=data, capture_output=True,
                                  env=env or self.env, timeout=timeout, pass_fds=pass_fds,
                                  start_new_session=True)
        finally:
            for fd in pass_fds:
                os.close(fd)
        return Run(done.returncode, done.stdout.decode("utf-8", "replace"),
                   done.stderr.decode("utf-8", "replace"), done.stdout)

    def ok(self, *args, **kw):
        run = self.zerda(*args, **kw)
        self.assertEqual(run.code, 0, f"zerda {' '.join(args)}: {run.err}")
        return run

    def json(self, *args, **kw):
        return json.loads(self.ok(*args, **kw).out)

    def fails(self, code, fragment, *args, **kw):
        """Runs zerda, expects exit status `code` and `fragment` in its error output."""
        run = self.zerda(*args, **kw)
        self.assertEqual(run.code, code, f"zerda {' '.join(args)}: {run.out}{run.err}")
        self.assertIn(fragment, run.err)
        return run


class Terminal:
    """A program run with a pseudo-terminal as its controlling terminal, standard input and standard
    error; standard output goes to a pipe."""

    def __init__(self, argv, env):
        out_r, out_w = os.pipe()
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.dup2(out_w, 1)
            os.close(out_r)
            os.execve(argv[0], argv, env)
        os.close(out_w)
        self.out_r = out_r
        self.shown = b""

    def read_until(self, marker, timeout=10):
        end = time.monotonic() + timeout
        while marker not in self.shown and time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    self.shown += os.read(self.master, 4096)
                except OSError:
                    break
        return marker in self.shown

    def type(self, line):
        os.write(self.master, line.encode() + b"\n")

    def finish(self, timeout=20):
        end = time.monotonic() + timeout
        out = b""
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master, self.out_r], [], [], 0.05)
            for fd in ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    chunk = b""
                if fd == self.master:
                    self.shown += chunk
                else:
                    out += chunk
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
        else:
            os.kill(self.pid, 9)
            _, status = os.waitpid(self.pid, 0)
        for fd in (self.master, self.out_r):
            try:
                while True:
                    chunk = os.read(fd, 4096)
                    if not chunk:
                        break
                    if fd == self.master:
                        self.shown += chunk
                    else:
                        out += chunk
            except OSError:
                pass
            os.close(fd)
        return os.waitstatus_to_exitcode(status), self.shown.decode("utf-8", "replace"), out
