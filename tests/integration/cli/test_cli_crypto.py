"""zerda rsa, hash and pubkey fetch on a virtual token, checked against OpenSSL and hashlib, with a
loopback key server."""
import hashlib
import http.server
import os
import shutil
import subprocess
import threading
import unittest

from zerda_harness import PIN, TokenDir

OPENSSL = shutil.which("openssl")


def openssl_verifies(pem_path, message_path, signature_hex, digest="sha1"):
    sig_path = message_path + ".sig"
    with open(sig_path, "wb") as f:
        f.write(bytes.fromhex(signature_hex))
    done = subprocess.run([OPENSSL, "dgst", "-" + digest, "-verify", pem_path, "-signature",
                           sig_path, message_path], capture_output=True, text=True)
    return done.returncode == 0


class Rsa(TokenDir):
    def setUp(self):
        super().setUp()
        self.create()
        self.key = self.json("rsa", "generate", "--bits", "512", "--json", secrets=[PIN])
        self.pem = self.path("key.pem")
        self.ok("rsa", "public-key", "--output", self.pem)

    def test_generate_and_the_public_key(self):
        self.assertEqual(self.key["bits"], 512)
        self.assertRegex(self.key["modulus"], r"^[0-9A-F]{128}$")
        self.assertEqual(self.key["exponent"], "0" * 122 + "010001")
        with open(self.pem, "rb") as f:
            pem = f.read()
        self.assertTrue(pem.startswith(b"-----BEGIN PUBLIC KEY-----\r\n"), pem)
        self.assertTrue(pem.endswith(b"\r\n-----END PUBLIC KEY-----"), pem)
        self.assertEqual(self.ok("rsa", "public-key").out_bytes, pem)
        if OPENSSL:
            text = subprocess.run([OPENSSL, "pkey", "-pubin", "-in", self.pem, "-noout", "-text"],
                                  capture_output=True, text=True).stdout
            self.assertIn("Public-Key: (512 bit)", text)
            modulus = "".join(text.split("Modulus:")[1].split("Exponent")[0].split()).replace(":", "")
            self.assertEqual(int(modulus, 16), int(self.key["modulus"], 16))

    def test_sign_and_verify(self):
        for digest in ("md5", "sha1"):
            with self.subTest(digest=digest):
                signature = self.ok("rsa", "sign", "--hash", digest, "Pay 100",
                                    secrets=[PIN]).out.strip()
                self.assertRegex(signature, r"^[0-9A-F]{128}$")
                for via in ([], ["--pem", self.pem]):
                    self.assertEqual(self.ok("rsa", "verify", "--hash", digest, *via, "--signature",
                                             signature, "Pay 100").out, "signature valid\n")
                    self.fails(1, "verifying: error 65, Signature is not valid", "rsa", "verify",
                               "--hash", digest, *via, "--signature", signature, "Pay 900")
        # With a PEM key, verifying needs no token at all.
        os.mkdir(self.path("none"))
        empty = dict(self.env, ZERDA_VIRTUAL_TOKENS=self.path("none"))
        self.ok("rsa", "verify", "--pem", self.pem, "--signature", signature, "Pay 100", env=empty)

    @unittest.skipUnless(OPENSSL, "openssl is not installed")
    def test_signatures_of_files_verify_with_openssl(self):
        message = self.path("message.bin")
        with open(message, "wb") as f:
            f.write(bytes(range(256)) * 3)
        signature = self.ok("rsa", "sign", "--input", message, secrets=[PIN]).out.strip()
        self.assertTrue(openssl_verifies(self.pem, message, signature))
        sig_file = self.path("sig.hex")
        with open(sig_file, "w") as f:
            f.write(signature + "\n")
        self.ok("rsa", "verify", "--input", message, "--signature-file", sig_file)

    def test_encrypt_and_decrypt(self):
        text = "A message of some length, " * 4
        blocks = self.ok("rsa", "encrypt", text).out.strip()
        self.assertGreater(len(blocks.split(",")), 1)
        self.assertEqual(self.ok("rsa", "decrypt", blocks, secrets=[PIN]).out, text + "\n")
        # A PEM key encrypts (the library still wants a token selected); the token decrypts.
        blocks = self.ok("rsa", "encrypt", "--pem", self.pem, "--input", self.pem).out
        out = self.path("decrypted.pem")
        self.ok("rsa", "decrypt", "--input", "-", "--output", out, stdin=blocks.encode(),
                secrets_fd=[PIN])
        with open(out, "rb") as a, open(self.pem, "rb") as b:
            self.assertEqual(a.read(), b.read())
        # The private key encrypts, the public key decrypts.
        blocks = self.ok("rsa", "encrypt", "--key", "private", "signed", secrets=[PIN]).out.strip()
        self.assertEqual(self.ok("rsa", "decrypt", "--key", "public", blocks).out, "signed\n")

    def test_errors(self):
        wrong_pin = ["9." * 15 + "9"]
        cases = [  # exit status, error text, arguments, secrets
            (1, "signing: error 12, Invalid VID or Password", ["rsa", "sign", "x"], wrong_pin),
            (1, "decrypting: error 16, UNKNOWN ERROR", ["rsa", "decrypt", "ABCD,"], [PIN]),
            (2, "--key needs one of public, private", ["rsa", "encrypt", "--key", "both", "x"], None),
            (2, "either --key or --pem", ["rsa", "encrypt", "--key", "public", "--pem", self.pem, "x"],
             None),
            (2, "no message given", ["rsa", "sign"], [PIN]),
            (2, "no signature given", ["rsa", "verify", "x"], None),
            (2, "--bits needs one of 512, 1024", ["rsa", "generate", "--bits", "2048"], [PIN]),
        ]
        for code, message, args, secrets in cases:
            with self.subTest(args=args):
                self.fails(code, message, *args, secrets=secrets)

    def test_a_token_without_key_pair(self):
        self.create("t2", "00000002")
        for args, secrets in ((["rsa", "sign", "x"], [PIN]), (["rsa", "public-key"], None),
                              (["rsa", "encrypt", "x"], None)):
            with self.subTest(args=args):
                self.fails(1, "error 60, RSA Key pair not available", *args, "--serial", "00000002",
                           secrets=secrets)


class Hash(TokenDir):
    def test_digests(self):
        cases = [  # algorithm, text, digest
            ("md2", "abc", "DA853B0D3F88D99B30283A69E6DED6BB"),
            ("md4", "abc", "A448017AAF21D8525FC10AE87AA6729D"),
            ("md5", "abc", "900150983CD24FB0D6963F7D28E17F72"),
            ("sha1", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"),
            ("sha1", "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"),
        ]
        for algorithm, text, digest in cases:
            with self.subTest(algorithm=algorithm, text=text):
                self.assertEqual(self.ok("hash", "--algorithm", algorithm, text).out, digest + "\n")

    def test_files_hash_their_bytes(self):
        data = bytes(range(256)) * 5
        path = self.path("data.bin")
        with open(path, "wb") as f:
            f.write(data)
        self.assertEqual(self.ok("hash", "--input", path).out.strip().lower(),
                         hashlib.sha1(data).hexdigest())
        self.assertEqual(self.ok("hash", "--algorithm", "md5", "--input", "-", stdin=data).out.strip(),
                         hashlib.md5(data).hexdigest().upper())
        self.fails(2, "--algorithm needs one of md2, md4, md5, sha1", "hash", "--algorithm", "sha256",
                   "abc")


class KeyServer(http.server.BaseHTTPRequestHandler):
    """Answers GetPublicKey: the PEM for serial 10.27.44.61, "Err1" for others, 404 under /gone."""
    pem = b""
    bodies = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"])).decode()
        KeyServer.bodies.append((self.headers["Content-Type"], body))
        if self.path == "/gone":
            self.send_response(404)
            self.end_headers()
            return
        answer = KeyServer.pem if "Serial=10.27.44.61&" in body else b"Err1"
        self.send_response(200)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


class PubkeyFetch(TokenDir):
    def setUp(self):
        super().setUp()
        self.create()
        self.ok("rsa", "generate", "--bits", "512", secrets=[PIN])
        KeyServer.pem = self.ok("rsa", "public-key").out_bytes
        KeyServer.bodies = []
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), KeyServer)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.url = f"http://127.0.0.1:{server.server_address[1]}"

    def test_by_serial_and_for_the_plugged_in_token(self):
        for args in (["--serial", "0A1B2C3D"], ["--serial", "10.27.44.61"], []):
            with self.subTest(args=args):
                self.assertEqual(self.ok("pubkey", "fetch", "--url", self.url + "/keys", *args).out_bytes,
                                 KeyServer.pem)
        content_type, body = KeyServer.bodies[0]
        self.assertEqual(content_type, "application/x-www-form-urlencoded")
        self.assertTrue(body.startswith("Action=GetPublicKey&Serial=10.27.44.61&AntiCache="), body)

    def test_a_token_must_be_plugged_in(self):
        self.vtoken("unplug", self.path("t1"))
        self.fails(3, "no token found", "pubkey", "fetch", "--url", self.url, "--serial", "0A1B2C3D")

    def test_what_the_server_refuses(self):
        self.fails(1, "error 62, Serial is not Valid for CA", "pubkey", "fetch", "--url", self.url,
                   "--serial", "00000009")
        self.fails(1, "error 32, the key server answered an HTTP status other than 200", "pubkey",
                   "fetch", "--url", self.url + "/gone", "--serial", "00000009")
        self.fails(1, "error 16", "pubkey", "fetch", "--url", "http://127.0.0.1:1/", "--serial",
                   "00000009")
        self.fails(2, "--url URL is needed", "pubkey", "fetch", "--serial", "00000009")


if __name__ == "__main__":
    unittest.main()
