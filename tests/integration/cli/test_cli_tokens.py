"""zerda list, info and watch on virtual tokens."""
import json
import os
import signal
import subprocess
import time
import unittest

from zerda_harness import ADMIN_LEVEL, PIN, ZERDA, TokenDir


class ListCommand(TokenDir):
    def test_every_token_with_its_state(self):
        self.create("a", "0A1B2C3D")
        self.create("b", "00000002", 32, "--version", "9.1", "--product", "Other Token")
        self.create("c", "00000003")
        self.vtoken("fault", self.path("b"), "crashed")
        self.vtoken("fault", self.path("c"), "no-reply")

        tokens = self.json("list", "--json")
        self.assertEqual(sorted(tokens, key=lambda t: t["serial"]), [
            {"serial": "00000002", "serial_dotted": "0.0.0.2", "name": "Other Token",
             "version": "9.1", "state": "crashed"},
            {"serial": "00000003", "serial_dotted": "0.0.0.3", "name": "Zerda Token",
             "version": "8.2", "state": "no reply"},
            {"serial": "0A1B2C3D", "serial_dotted": "10.27.44.61", "name": "Zerda Token",
             "version": "8.2", "state": "active"},
        ])

        lines = self.ok("list").out.splitlines()
        self.assertEqual(lines[0].split(), ["SERIAL", "NAME", "VERSION", "STATE"])
        self.assertIn("0A1B2C3D  Zerda Token  8.2      active", lines)
        self.assertEqual(len(lines), 4)

    def test_no_token_is_exit_3_with_a_hint(self):
        for args in (["list"], ["list", "--json"]):
            run = self.zerda(*args)
            self.assertEqual(run.code, 3)
            self.assertIn("no token found", run.err)
            self.assertIn("ZERDA_VIRTUAL_TOKENS=" + self.dir, run.err)
            self.assertIn("zerda diagnose", run.err)
        self.assertEqual(json.loads(self.zerda("list", "--json").out), [])


class InfoCommand(TokenDir):
    def test_fields_and_the_rsa_key(self):
        self.create(memory=300)
        info = self.json("info", "--json")
        self.assertEqual(info, {"serial": "0A1B2C3D", "serial_dotted": "10.27.44.61",
                                "name": "Zerda Token", "version": "8.2", "state": "active",
                                "ready": True, "memory_size": 300,
                                "memory": "300 Bytes (Ansi only)", "rsa_key_bits": 0})
        self.ok("rsa", "generate", "--bits", "512", secrets=[PIN])
        self.assertEqual(self.json("info", "--json")["rsa_key_bits"], 512)
        text = self.ok("info").out
        self.assertIn("serial:        0A1B2C3D (10.27.44.61)", text)
        self.assertIn("memory:        300 bytes", text)
        self.assertIn("RSA key pair:  512 bits", text)

    def test_choosing_the_token(self):
        self.create("a", "0A1B2C3D")
        self.create("b", "00000002")
        run = self.fails(2, "2 tokens are plugged in", "info")
        self.assertIn("0A1B2C3D", run.err)
        self.assertIn("--serial", run.err)
        for serial in ("0a1b2c3d", "10.27.44.61", "0A1B2C3D"):
            self.assertEqual(self.json("info", "--serial", serial, "--json")["serial"], "0A1B2C3D")
        self.fails(3, "no token with serial 0000000F", "info", "--serial", "0000000F")
        self.fails(2, "--serial needs", "info", "--serial", "12345")

    def test_a_token_that_does_not_answer(self):
        self.create()
        self.vtoken("fault", self.path("t1"), "no-reply")
        run = self.zerda("info", "--json")
        self.assertEqual(run.code, 1)
        self.assertIn("error 3, Error in USB IO", run.err)
        info = json.loads(run.out)
        self.assertEqual((info["state"], info["memory_size"], info["rsa_key_bits"]),
                         ("no reply", None, None))

    def test_disabled_and_crashed_tokens_are_states_not_failures(self):
        self.create("a", "0A1B2C3D")
        wrong = ["1.2.3.4", "9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9"]
        for _ in range(4):  # the token disables itself after four wrong passwords
            self.fails(1, "error 12, Invalid VID or Password", "read", "--length", "4", secrets=wrong)
        info = self.json("info", "--json")
        self.assertEqual((info["state"], info["ready"]), ("disabled", True))
        self.fails(1, "error 13, Device has been Disabled / And should be reset", "read",
                   "--length", "4", secrets=ADMIN_LEVEL)

        self.create("b", "00000002")
        self.vtoken("fault", self.path("b"), "crashed")
        self.assertEqual(self.json("info", "--serial", "00000002", "--json")["state"], "crashed")


class WatchCommand(TokenDir):
    def start(self, *args):
        proc = subprocess.Popen([ZERDA, "watch", "--interval", "50", *args], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, text=True, start_new_session=True)

        def stop():
            if proc.poll() is None:
                proc.kill()
            proc.communicate()  # closes the pipes

        self.addCleanup(stop)
        return proc

    def test_arrivals_and_removals_until_count(self):
        self.create("t1", "0A1B2C3D")
        proc = self.start("--json", "--count", "2", "--timeout", "30")
        present = json.loads(proc.stdout.readline())
        self.assertEqual((present["event"], present["serial"]), ("present", "0A1B2C3D"))
        self.vtoken("unplug", self.path("t1"))
        removed = json.loads(proc.stdout.readline())
        self.create("t2", "00000002")
        arrived = json.loads(proc.stdout.readline())
        self.assertEqual(proc.wait(timeout=10), 0)
        self.assertEqual((removed["event"], removed["serial"]), ("removed", "0A1B2C3D"))
        self.assertEqual((arrived["event"], arrived["serial"], arrived["name"], arrived["version"]),
                         ("arrived", "00000002", "Zerda Token", "8.2"))
        self.assertRegex(arrived["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(proc.stdout.read(), "")

    def test_stops_cleanly_on_sigint_and_sigterm(self):
        self.create()
        for sig in (signal.SIGINT, signal.SIGTERM):
            proc = self.start()
            self.assertIn("present  0A1B2C3D", proc.stdout.readline())
            proc.send_signal(sig)
            self.assertEqual(proc.wait(timeout=5), 0, sig)
            self.assertEqual(proc.stderr.read(), "")

    def test_timeout(self):
        started = time.monotonic()
        self.assertEqual(self.zerda("watch", "--timeout", "1").code, 0)
        self.fails(5, "timed out after 0 of 1 events", "watch", "--timeout", "1", "--count", "1")
        self.assertLess(time.monotonic() - started, 10)


if __name__ == "__main__":
    unittest.main()
