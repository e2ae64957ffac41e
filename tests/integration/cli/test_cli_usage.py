"""zerda's help texts, version and usage errors: every command documents itself and its exit
status."""
import re
import unittest

from zerda_harness import TokenDir

COMMANDS = [
    "list", "info", "watch", "read", "write", "encrypt", "decrypt", "pin change", "key set",
    "rsa generate", "rsa public-key", "rsa encrypt", "rsa decrypt", "rsa sign", "rsa verify", "hash",
    "pubkey fetch", "diagnose",
]
TAKE_SECRETS = {"read", "write", "encrypt", "decrypt", "pin change", "key set", "rsa generate",
                "rsa encrypt", "rsa decrypt", "rsa sign"}


class Help(TokenDir):
    def test_overview_lists_every_command_and_the_exit_status(self):
        for args in (["--help"], ["-h"], ["help"]):
            out = self.ok(*args).out
            self.assertTrue(out.startswith("Usage: zerda COMMAND [OPTIONS]\n"))
            for command in COMMANDS:
                self.assertRegex(out, r"\n  " + re.escape(command) + r"  +\S")
            self.assertIn("Exit status:\n  0  success\n", out)
            self.assertIn("ZERDA_VIRTUAL_TOKENS", out)
        run = self.zerda()
        self.assertEqual(run.code, 2)
        self.assertIn("Usage: zerda COMMAND", run.err)

    def test_each_command_has_help(self):
        for command in COMMANDS:
            with self.subTest(command=command):
                words = command.split()
                out = self.ok(*words, "--help").out
                self.assertTrue(out.startswith("Usage: zerda " + command), out[:80])
                self.assertIn("  3  no token found", out)
                self.assertEqual("Secrets:\n" in out, command in TAKE_SECRETS)
                self.assertEqual(self.ok("help", *words).out, out)
                # --help wins over whatever else is on the line, and touches no token.
                self.assertEqual(self.ok(*words, "--bogus", "--help").out, out)
        self.assertIn("Subcommands: generate, public-key, encrypt, decrypt, sign, verify",
                      self.ok("rsa", "--help").out)

    def test_help_of_every_command_at_once(self):
        out = self.ok("help", "--all").out
        for command in COMMANDS:
            self.assertIn("Usage: zerda " + command, out)

    def test_version(self):
        self.assertRegex(self.ok("--version").out, r"^zerda \d+\.\d+\.\d+\n$")

    def test_usage_errors_exit_2(self):
        cases = [  # arguments, error text
            (["frobnicate"], "unknown command frobnicate"),
            (["rsa"], "rsa needs one of: generate, public-key"),
            (["rsa", "mangle"], "rsa needs one of"),
            (["list", "--bogus"], "unknown option --bogus"),
            (["list", "extra"], "unexpected argument extra"),
            (["info", "--serial"], "--serial needs a value"),
            (["list", "--json", "--json"], "--json given twice"),
            (["list", "--json=yes"], "--json takes no value"),
            (["watch", "--interval", "fast"], "--interval needs a number from 10 to 60000"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.fails(2, message, *args)
                self.assertIn("Try 'zerda", run.err)


if __name__ == "__main__":
    unittest.main()
