"""zerda diagnose against a fake machine: a tree with sys/, dev/, udev rule folders, run/lock and tmp
under --root (or ZERDA_DIAGNOSE_ROOT)."""
import fcntl
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from zerda_harness import ZERDA, Run, TokenDir

SOURCE_DIR = os.path.dirname(os.path.abspath(__file__))
RULE_FILE = os.path.join(SOURCE_DIR, "..", "..", "..", "packaging", "udev", "70-zerda-token.rules")
NOBODY = 65534


class FakeMachine:
    def __init__(self, root):
        self.root = root

    def file(self, relative, content="", mode=0o644):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(content)
        os.chmod(path, mode)
        return path

    def dir(self, relative, mode=0o755):
        path = os.path.join(self.root, relative)
        os.makedirs(path, exist_ok=True)
        os.chmod(path, mode)
        return path

    def hidraw(self, number, vendor=0x03EB, product=0x8AC7, name="Zerda Token", serial="0A1B2C3D",
               node_mode=0o666):
        self.file(f"sys/class/hidraw/hidraw{number}/device/uevent",
                  f"DRIVER=hid-generic\nHID_ID=0003:{vendor:08X}:{product:08X}\nHID_NAME={name}\n"
                  f"HID_PHYS=usb-0000:00:14.0-1/input0\nHID_UNIQ={serial}\nMODALIAS=hid:b0003\n")
        if node_mode is not None:
            return self.file(f"dev/hidraw{number}", mode=node_mode)

    def usb_device(self, name, vendor, product):
        self.file(f"sys/bus/usb/devices/{name}/idVendor", vendor + "\n")
        self.file(f"sys/bus/usb/devices/{name}/idProduct", product + "\n")

    def rule(self, folder="usr/lib/udev/rules.d", name="70-zerda-token.rules", text=None):
        if text is None:
            with open(RULE_FILE) as f:
                text = f.read()
        return self.file(f"{folder}/{name}", text)


class Diagnose(TokenDir):
    def setUp(self):
        super().setUp()
        self.env.pop("ZERDA_VIRTUAL_TOKENS")
        self.root = tempfile.mkdtemp(prefix="zerda-machine-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.chmod(self.root, 0o755)
        self.machine = FakeMachine(self.root)
        # Everything in place: the token's node, another HID device, the packaged rule, the lock
        # folders.
        self.node = self.machine.hidraw(0)
        self.machine.hidraw(1, vendor=0x046D, product=0xC52B, name="Mouse", serial="")
        self.machine.rule()
        self.machine.dir("run/lock", 0o1777)
        self.machine.dir("tmp", 0o1777)

    def diagnose(self, code=None, env=None, user=None):
        """The findings as {check: [(level, text, fix)]}, after checking the exit status."""
        run = self.zerda_as(user, env or self.env, "diagnose", "--root", self.root, "--json")
        report = json.loads(run.out)
        if code is not None:
            self.assertEqual(run.code, code, run.out + run.err)
        self.assertEqual(report["root"], self.root)
        self.assertEqual(report["problems"],
                         sum(f["level"] == "problem" for f in report["findings"]))
        by_check = {}
        for f in report["findings"]:
            self.assertIn(f["level"], ("ok", "info", "warning", "problem"))
            by_check.setdefault(f["check"], []).append((f["level"], f["text"], f["fix"]))
        return by_check

    def zerda_as(self, user, env, *args):
        """zerda run by this user, or by the user id `user` (the test then runs as root)."""
        if user is None:
            return self.zerda(*args, env=env)
        def drop():
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)

        try:
            done = subprocess.run([ZERDA, *args], capture_output=True, text=True, env=env,
                                  stdin=subprocess.DEVNULL, preexec_fn=drop, start_new_session=True)
        except (PermissionError, subprocess.SubprocessError) as e:
            return Run(126, "", str(e))
        return Run(done.returncode, done.stdout, done.stderr)

    def assertFinding(self, findings, check, level, text, fix=None):
        for f_level, f_text, f_fix in findings.get(check, []):
            if f_level == level and text in f_text and (fix is None or (f_fix and fix in f_fix)):
                return
        self.fail(f"no {level} {check!r} finding with {text!r} / {fix!r} in {findings.get(check)}")

    def test_everything_in_place(self):
        found = self.diagnose(0)
        self.assertFinding(found, "environment", "ok", "ZERDA_VIRTUAL_TOKENS is not set")
        self.assertEqual(found["hidraw"], [
            ("ok", 'hidraw0: token "Zerda Token" serial 0A1B2C3D (vendor 03eb, product 8ac7)', None)])
        self.assertFinding(found, "device node", "warning", self.root + "/dev/hidraw0: owner ")
        self.assertFinding(found, "device node", "warning", "mode 0666, no ACL")
        self.assertFinding(found, "access", "ok", "can open " + self.root + "/dev/hidraw0")
        self.assertFinding(found, "udev rule", "ok", "installed: " + self.root +
                           "/usr/lib/udev/rules.d/70-zerda-token.rules, gives access to the user at "
                           "the seat (uaccess)")
        self.assertFinding(found, "token lock", "ok", self.root + "/run/lock/ZerdaTokenDLLEvent.lock "
                           "does not exist yet")
        self.assertNotIn("library", found)  # under --root the library is not asked

    def test_root_from_the_environment_and_text_output(self):
        os.remove(self.node)
        run = self.zerda("diagnose", env=dict(self.env, ZERDA_DIAGNOSE_ROOT=self.root))
        self.assertEqual(run.code, 1)
        lines = run.out.splitlines()
        at = next(i for i, l in enumerate(lines) if l.startswith("problem  device node: "))
        self.assertIn(self.root + "/dev/hidraw0 does not exist", lines[at])
        self.assertEqual(lines[at + 1],
                         "         fix: sudo udevadm trigger --subsystem-match=hidraw --action=add")
        self.assertEqual(lines[-1], "1 problem found.")

    def test_no_token(self):
        shutil.rmtree(os.path.join(self.root, "sys/class/hidraw/hidraw0"))
        self.assertFinding(self.diagnose(1), "hidraw", "problem", "no token is plugged in",
                           "lsusb -d 03eb:8ac7")
        self.machine.usb_device("1-1", "03eb", "8ac7")
        self.assertFinding(self.diagnose(1), "hidraw", "problem",
                           "is on the USB bus but has no hidraw node", "modprobe usbhid")
        shutil.rmtree(os.path.join(self.root, "sys/class/hidraw"))
        self.assertFinding(self.diagnose(1), "hidraw", "problem",
                           self.root + "/sys/class/hidraw does not exist", "sudo modprobe hidraw")

    def test_rules_found_masked_or_missing(self):
        self.machine.rule("etc/udev/rules.d", "71-zerda-group.rules",
                          '# a comment naming 03eb 8ac7 does not count\n'
                          'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="03EB", ATTRS{idProduct}=="8AC7", '
                          'GROUP="plugdev", MODE="0660"\n')
        found = self.diagnose(0)
        self.assertFinding(found, "udev rule", "ok", "71-zerda-group.rules, gives access to group "
                           "plugdev, mode 0660")
        # A file of the same name in /etc overrides the packaged one.
        os.remove(os.path.join(self.root, "etc/udev/rules.d/71-zerda-group.rules"))
        os.symlink("/dev/null", os.path.join(self.root, "etc/udev/rules.d/70-zerda-token.rules"))
        found = self.diagnose(0)
        self.assertFinding(found, "udev rule", "warning",
                           "/usr/lib/udev/rules.d/70-zerda-token.rules (overridden by " + self.root +
                           "/etc/udev/rules.d/70-zerda-token.rules) does not take effect")
        self.assertFinding(found, "udev rule", "info", "no udev rule for the token", "install -m 644")

    def require_nobody_runs_zerda(self):
        if self.zerda_as(NOBODY, self.env, "--version").code != 0:
            self.skipTest("user nobody cannot run zerda from this build folder")

    def open_fails_for_this_user(self):
        """Runs as nobody when root (the node belongs to root, mode 0600), else closes the node."""
        if os.geteuid() == 0:
            self.require_nobody_runs_zerda()
            os.chmod(self.node, 0o600)
            return NOBODY
        os.chmod(self.node, 0o000)
        return None

    def test_a_node_this_user_cannot_open(self):
        user = self.open_fails_for_this_user()
        found = self.diagnose(1, user=user)
        self.assertFinding(found, "access", "problem", "cannot open " + self.node +
                           ": Permission denied; the udev rule hands the node to the user logged in "
                           "at the seat (uaccess)", "udevadm trigger --subsystem-match=hidraw")
        self.assertFinding(found, "access", "problem", "", 'GROUP="plugdev", MODE="0660"')
        os.remove(os.path.join(self.root, "usr/lib/udev/rules.d/70-zerda-token.rules"))
        found = self.diagnose(1, user=user)
        self.assertFinding(found, "access", "problem", "no udev rule gives it to you",
                           "sudo apt install liblzerdatoken1")
        self.assertFinding(found, "udev rule", "warning", "no udev rule for the token")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to give the node to another user")
    def test_acl_of_the_node(self):
        self.require_nobody_runs_zerda()
        os.chmod(self.node, 0o600)
        # user::rw-, user:nobody:rw-, group::---, mask::rw-, other::---
        acl = struct.pack("<I", 2) + b"".join(
            struct.pack("<HHI", tag, perm, ident) for tag, perm, ident in
            [(0x01, 6, 0xFFFFFFFF), (0x02, 6, NOBODY), (0x04, 0, 0xFFFFFFFF), (0x10, 6, 0xFFFFFFFF),
             (0x20, 0, 0xFFFFFFFF)])
        try:
            os.setxattr(self.node, "system.posix_acl_access", acl)
        except OSError as e:
            self.skipTest(f"no POSIX ACLs on this file system: {e}")
        found = self.diagnose(0, user=NOBODY)
        # The group bits of the mode show the ACL's mask.
        self.assertFinding(found, "device node", "warning", "mode 0660, ACL user:nobody:rw-,mask::rw-")
        self.assertFinding(found, "access", "ok", "can open " + self.node)

    def test_token_lock(self):
        lock = os.path.join(self.root, "run/lock/ZerdaTokenDLLEvent.lock")
        self.machine.file("run/lock/ZerdaTokenDLLEvent.lock", mode=0o600)
        self.assertFinding(self.diagnose(0), "token lock", "warning", "is not readable by every user",
                           "sudo chmod 0666 " + lock)
        os.chmod(lock, 0o666)
        with open(lock) as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            self.assertFinding(self.diagnose(0), "token lock", "info",
                               "another program holds the token lock right now")
        os.remove(lock)
        os.symlink("/dev/null", lock)
        # The library has no other system-wide place while /run/lock exists: no lock at all.
        found = self.diagnose(1)
        self.assertFinding(found, "token lock", "warning", lock + " cannot be used (Too many levels of "
                           "symbolic links)", "sudo rm " + lock)
        self.assertFinding(found, "token lock", "problem", "no token lock file can be opened or "
                           "created", "sudo rm " + lock)
        # Without /run/lock the library uses /tmp.
        shutil.rmtree(os.path.join(self.root, "run"))
        self.assertFinding(self.diagnose(0), "token lock", "ok",
                           self.root + "/tmp/ZerdaTokenDLLEvent.lock does not exist yet")
        shutil.rmtree(os.path.join(self.root, "tmp"))
        self.assertFinding(self.diagnose(1), "token lock", "problem", "no token lock file can be "
                           "opened or created", "sudo install -d -m 1777 /run/lock")

    def test_virtual_tokens_selected_by_the_environment(self):
        shutil.rmtree(os.path.join(self.root, "sys/class/hidraw/hidraw0"))
        self.create()
        found = self.diagnose(0, env=dict(self.env, ZERDA_VIRTUAL_TOKENS=self.dir))
        self.assertFinding(found, "environment", "info", "ZERDA_VIRTUAL_TOKENS=" + self.dir +
                           " selects virtual tokens: the library lists its *.token files (1 plugged in)",
                           "unset ZERDA_VIRTUAL_TOKENS")
        # Missing hardware is then only a note.
        self.assertFinding(found, "hidraw", "info", "no token is plugged in")
        os.remove(self.path("t1.token"))
        found = self.diagnose(0, env=dict(self.env, ZERDA_VIRTUAL_TOKENS=self.dir))
        self.assertFinding(found, "environment", "warning", "(0 plugged in)", "zerda-vtoken create")
        found = self.diagnose(1, env=dict(self.env, ZERDA_VIRTUAL_TOKENS=self.path("absent")))
        self.assertFinding(found, "environment", "warning", "is not a directory, so the library uses "
                           "real tokens")

    def test_the_library_is_asked_on_the_real_machine(self):
        self.create()
        run = self.zerda("diagnose", "--json", env=dict(self.env, ZERDA_VIRTUAL_TOKENS=self.dir))
        report = json.loads(run.out)
        library = [f for f in report["findings"] if f["check"] == "library"]
        self.assertEqual(library, [{"check": "library", "level": "ok",
                                    "text": "the library lists 1 token: 0A1B2C3D", "fix": None}])


if __name__ == "__main__":
    unittest.main()
