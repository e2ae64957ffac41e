"""zerda read, write, encrypt, decrypt, pin change and key set on a virtual token, and where their
secrets come from."""
import os
import unittest

from zerda_harness import ADMIN, ADMIN_LEVEL, PIN, VID, ZERDA, Terminal, TokenDir


class ReadWrite(TokenDir):
    def setUp(self):
        super().setUp()
        self.create(memory=1000)

    def read(self, *args):
        return self.ok("read", *args, secrets=ADMIN_LEVEL)

    def test_round_trip_in_each_format(self):
        persian = "سلام"
        cases = [  # write arguments, read arguments, expected output
            (["--format", "hex", "48:65-6c 6C6F"], ["--length", "5"], "48656C6C6F\n"),
            (["--format", "text", "--start", "10", "Hello, token"],
             ["--format", "text", "--start", "10", "--length", "12"], "Hello, token\n"),
            (["--format", "text", "--start", "30", persian],  # one byte a character (Windows-1256)
             ["--start", "30", "--length", "4"], "D3E1C7E3\n"),
            (["--format", "text", "--start", "30", persian],
             ["--format", "text", "--start", "30", "--length", "4"], persian + "\n"),
        ]
        for write, read, expected in cases:
            with self.subTest(write=write):
                self.ok("write", *write, secrets=ADMIN_LEVEL)
                self.assertEqual(self.read(*read).out, expected)

    def test_binary_files_over_many_block_calls(self):
        data = bytes((i * 37 + 11) % 256 for i in range(900))
        source, target = self.path("in.bin"), self.path("out.bin")
        with open(source, "wb") as f:
            f.write(data)
        self.ok("write", "--format", "binary", "--input", source, "--start", "50",
                secrets=ADMIN_LEVEL)
        self.read("--format", "binary", "--start", "50", "--length", "900", "--output", target)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), data)
        out = self.read("--format", "binary", "--start", "50", "--length", "900").out_bytes
        self.assertEqual(out, data)

    def test_lengths_padding_and_defaults(self):
        self.ok("write", "--format", "text", "--length", "6", "--pad", "*", "AB", secrets=ADMIN_LEVEL)
        self.ok("write", "--start", "6", "--length", "3", "FF", secrets=ADMIN_LEVEL)
        self.assertEqual(self.read("--length", "9").out, "4142" + "2A" * 4 + "FF0000\n")
        whole = self.read().out.strip()  # without --length: to the end of the memory
        self.assertEqual(len(whole), 2000)
        self.assertEqual(len(self.read("--start", "990").out.strip()), 20)
        with open(self.path("note.txt"), "w") as f:
            f.write("note\n")
        self.ok("write", "--format", "text", "--input", self.path("note.txt"), secrets=ADMIN_LEVEL)
        self.assertEqual(self.read("--format", "text", "--length", "5").out, "note*\n")

    def test_errors_of_the_token(self):
        cases = [  # secrets, arguments, error text
            (["1.2.3.4", "9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9"], ["read", "--length", "4"],
             "reading 4 bytes at 0: error 12, Invalid VID or Password"),
            ([PIN], ["read", "--user", "--length", "4"], "error 11, Access Denied"),
            (ADMIN_LEVEL, ["read", "--start", "990", "--length", "20"],
             "error 4, Function Parameters is INCORRECT"),
            (ADMIN_LEVEL, ["write", "--start", "995", "00112233445566778899"],
             "error 4, Function Parameters is INCORRECT"),
        ]
        for secrets, args, message in cases:
            with self.subTest(args=args):
                self.fails(1, message, *args, secrets=secrets)

    def test_usage_errors(self):
        cases = [  # arguments, error text
            (["write"], "no data given"),
            (["write", "--format", "binary", "00"], "--format binary needs --input FILE"),
            (["write", "--length", "2", "001122"], "holds 3 bytes, more than --length 2"),
            (["write", "XYZ"], "not hexadecimal"),
            (["write", "--input", "f", "00"], "either as DATA or with --input"),
            (["write", "--format", "text", "--pad", "ab", "x"], "--pad needs one character"),
            (["read", "--start", "1000"], "--start 1000 is past the end of the 1000-byte memory"),
            (["read", "--start", "70000"], "--start needs a number from 0 to 65535"),
            (["read", "--start", "65000", "--length", "1000"], "pass address 65535"),
            (["read", "--format", "octal"], "--format needs one of hex, text, binary"),
            (["read", "--password", ADMIN], "unknown option --password"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.fails(2, message, *args, secrets=ADMIN_LEVEL)
                self.assertIn("Try 'zerda " + args[0] + " --help'", run.err)

    def test_missing_input_file(self):
        self.fails(4, "cannot open " + self.path("absent"), "write", "--input", self.path("absent"),
                   secrets=ADMIN_LEVEL)

    def test_progress_bar_only_on_a_terminal(self):
        terminal = Terminal([ZERDA, "read", "--length", "1000", "--secrets-fd", "0"], self.env)
        terminal.type(VID)
        terminal.type(ADMIN)
        code, shown, out = terminal.finish()
        self.assertEqual(code, 0, shown)
        self.assertIn("\rreading [", shown)
        self.assertIn("100% 1000/1000 bytes", shown)
        self.assertEqual(len(out.strip()), 2000)
        for args in (["--length", "1000"], ["--length", "1000", "--no-progress"]):
            self.assertEqual(self.read(*args).err, "")  # standard error is a pipe here


class Secrets(TokenDir):
    def setUp(self):
        super().setUp()
        self.create()

    def test_from_a_file_descriptor_while_data_comes_on_standard_input(self):
        self.ok("write", "--format", "text", "--input", "-", secrets_fd=ADMIN_LEVEL,
                stdin="from stdin".encode())
        run = self.ok("read", "--format", "text", "--length", "10", secrets_fd=ADMIN_LEVEL)
        self.assertEqual(run.out, "from stdin\n")

    def test_forms_of_a_secret(self):
        hex_level = ["01020304", "0B16212C37424D58630A0B0C0D0E0F10"]
        self.assertEqual(self.ok("read", "--length", "2", secrets=hex_level).out, "2020\n")
        cases = [  # secrets, error text
            (["1.2.3", ADMIN], 'VID (from standard input) needs 4 decimal values joined by "." or 8'),
            ([VID, "1.2.3.4"], "Password (from standard input) needs 16 decimal values"),
            ([VID, ADMIN.replace("11.", "256.", 1)], "Password (from standard input) needs 16"),
            ([VID], "no more secrets on standard input"),
        ]
        for secrets, message in cases:
            with self.subTest(secrets=secrets):
                self.fails(4, message, "read", "--length", "2", secrets=secrets)

    def test_standard_input_cannot_hold_both(self):
        self.fails(2, "secrets and data cannot both come from standard input", "write",
                   "--input", "-", "--secrets-fd", "0", stdin=b"00")
        # Without a terminal there is nowhere else to ask.
        self.fails(4, "no terminal to ask for secrets", "write", "--input", "-", stdin=b"00")
        self.fails(4, "file descriptor 9 of --secrets-fd is not open", "read", "--secrets-fd", "9")

    def test_terminal_prompts_without_echo(self):
        terminal = Terminal([ZERDA, "read", "--length", "2"], self.env)
        self.assertTrue(terminal.read_until(b"VID: "), terminal.shown)
        terminal.type(VID)
        self.assertTrue(terminal.read_until(b"Password: "), terminal.shown)
        terminal.type(ADMIN)
        code, shown, out = terminal.finish()
        self.assertEqual((code, out), (0, b"2020\n"), shown)
        self.assertNotIn(VID, shown)
        self.assertNotIn(ADMIN, shown)

    def test_a_new_pin_is_asked_twice_on_a_terminal(self):
        terminal = Terminal([ZERDA, "pin", "change"], self.env)
        for prompt, answer in ((b"Current PIN: ", PIN), (b"New PIN: ", "5." * 15 + "5"),
                               (b"New PIN again: ", "6." * 15 + "6")):
            self.assertTrue(terminal.read_until(prompt), terminal.shown)
            terminal.type(answer)
        code, shown, _ = terminal.finish()
        self.assertEqual(code, 4)
        self.assertIn("the two entries of New PIN differ", shown)


class Cipher(TokenDir):
    def setUp(self):
        super().setUp()
        self.create()

    def test_round_trips(self):
        block = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16"
        once = self.ok("encrypt", block, secrets=ADMIN_LEVEL).out.strip()
        self.assertEqual(len(once.split(".")), 16)
        self.assertNotEqual(once, block)
        self.assertEqual(self.ok("decrypt", once, secrets=ADMIN_LEVEL).out.strip(), block)
        thrice = self.ok("encrypt", "--hex", "--repeat", "3", "0102030405060708090A0B0C0D0E0F10",
                         secrets=ADMIN_LEVEL).out.strip()
        self.assertRegex(thrice, r"^[0-9A-F]{32}$")
        back = self.ok("decrypt", "--repeat", "3", thrice, secrets=ADMIN_LEVEL).out.strip()
        self.assertEqual(back, block)

    def test_errors(self):
        self.fails(2, "BLOCK needs 16 decimal values", "encrypt", "1.2.3", secrets=ADMIN_LEVEL)
        self.fails(2, "--repeat needs a number from 1 to 255", "encrypt", "--repeat", "0",
                   "00" * 16, secrets=ADMIN_LEVEL)
        self.fails(1, "enciphering: error 12", "encrypt", "00" * 16,
                   secrets=[VID, "3." * 15 + "3"])


class Credentials(TokenDir):
    def setUp(self):
        super().setUp()
        self.create()

    def test_pin_change(self):
        new = "5." * 15 + "5"
        self.ok("pin", "change", secrets=[PIN, new])
        self.fails(1, "changing the PIN: error 12, Invalid VID or Password", "pin", "change",
                   secrets=[PIN, PIN])
        self.fails(1, "error 12", "rsa", "generate", "--bits", "512", secrets=[PIN])
        self.ok("rsa", "generate", "--bits", "512", secrets=[new])

    def test_key_set_changes_the_cipher(self):
        block = "00" * 16
        before = self.ok("encrypt", block, secrets=ADMIN_LEVEL).out
        self.ok("key", "set", secrets=[PIN, "7." * 15 + "7"])
        after = self.ok("encrypt", block, secrets=ADMIN_LEVEL).out
        self.assertNotEqual(before, after)
        self.fails(1, "setting the user key: error 12", "key", "set",
                   secrets=["9." * 15 + "9", "7." * 15 + "7"])


if __name__ == "__main__":
    unittest.main()
