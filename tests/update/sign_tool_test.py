"""The project's signing tools against the openssl tool: a manifest signed by
scripts/sign-update-manifest (and by make-update-package --key) carries r||s
in base64 that, put back into DER here, openssl verifies over exactly the
text the client checks; keys and manifests a client would refuse are refused
before anything is written.

Run: python3 sign_tool_test.py <source-folder> <program-with-a-version-record>
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE, PROBE = sys.argv[1], sys.argv[2]
SIGN = os.path.join(SOURCE, "scripts", "sign-update-manifest")
SHA = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, capture_output=True, check=True).stdout


def der_from_rs(rs):
    def integer(value):
        value = value.lstrip(b"\0") or b"\0"
        if value[0] & 0x80:
            value = b"\0" + value
        return b"\x02" + bytes([len(value)]) + value
    body = integer(rs[:32]) + integer(rs[32:])
    return b"\x30" + bytes([len(body)]) + body


class SignTool(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="nimbral-sign-test-")
        self.key = self.path("key.pem")
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", self.key)
        self.public = self.path("key.pub.pem")
        openssl("pkey", "-in", self.key, "-pubout", "-out", self.public)

    def tearDown(self):
        shutil.rmtree(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, manifest):
        with open(self.path("version.json"), "w", encoding="utf-8") as f:
            json.dump(manifest, f, ensure_ascii=False)
        return self.path("version.json")

    def verifies(self, signature, text):
        """openssl's verdict on the r||s of signature over text."""
        rs = base64.b64decode(signature, validate=True)
        self.assertEqual(len(rs), 64)
        with open(self.path("sig.der"), "wb") as f:
            f.write(der_from_rs(rs))
        return subprocess.run(["openssl", "dgst", "-sha256", "-verify", self.public, "-signature",
                               self.path("sig.der")], input=text, capture_output=True).returncode == 0

    def test_the_signature_verifies_with_openssl_over_the_client_text(self):
        manifest = self.write({"version": "1.2.0", "url": "https://cdn.example/p.zip", "sha256": SHA.upper(),
                               "notes": "첫 줄\n둘째 줄", "size": 7})
        subprocess.run([SIGN, "--key", self.key, manifest], check=True)
        with open(manifest, encoding="utf-8") as f:
            signed = json.load(f)
        self.assertEqual(len(signed["signature"]), 88)
        self.assertEqual({k: v for k, v in signed.items() if k != "signature"},
                         {"version": "1.2.0", "url": "https://cdn.example/p.zip", "sha256": SHA.upper(),
                          "notes": "첫 줄\n둘째 줄", "size": 7})
        # No min_version: the client takes version; the hash in lower case.
        self.assertTrue(self.verifies(signed["signature"], f"nimbral-update-v1\n1.2.0\n1.2.0\n{SHA}\n".encode()))
        self.assertFalse(self.verifies(signed["signature"], f"nimbral-update-v1\n1.2.0\n1.1.0\n{SHA}\n".encode()))

    def test_a_key_behind_a_pass_phrase_takes_it_from_passin(self):
        protected = self.path("protected.pem")
        openssl("pkey", "-in", self.key, "-aes256", "-passout", "pass:geheim", "-out", protected)
        manifest = self.write({"version": "2.0.0", "min_version": "1.0.0", "url": "u", "sha256": SHA})
        subprocess.run([SIGN, "--key", protected, "--passin", "env:NIMBRAL_TEST_PASS", manifest], check=True,
                       env=dict(os.environ, NIMBRAL_TEST_PASS="geheim"), stdin=subprocess.DEVNULL)
        with open(manifest, encoding="utf-8") as f:
            signature = json.load(f)["signature"]
        self.assertTrue(self.verifies(signature, f"nimbral-update-v1\n2.0.0\n1.0.0\n{SHA}\n".encode()))

    def test_what_a_client_would_refuse_is_refused_and_nothing_written(self):
        p384 = self.path("p384.pem")
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384", "-out", p384)
        good = {"version": "1.2.0", "url": "u", "sha256": SHA}
        for what, manifest, key in (
                ("a key on another curve", good, p384),
                ("no hash", {"version": "1.2.0", "url": "u"}, self.key),
                ("a short hash", {**good, "sha256": SHA[:63]}, self.key),
                ("a version given as a number", {**good, "version": 1.2}, self.key),
                ("a lowest version given as a number", {**good, "min_version": 1}, self.key)):
            with self.subTest(what):
                path = self.write(manifest)
                with open(path, "rb") as f:
                    before = f.read()
                run = subprocess.run([SIGN, "--key", key, path], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn("sign-update-manifest:", run.stderr)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_make_update_package_signs_with_key(self):
        folder = self.path("folder")
        os.makedirs(folder)
        shutil.copy(PROBE, os.path.join(folder, "NimbralClient"))
        subprocess.run([os.path.join(SOURCE, "scripts", "stamp-version"), os.path.join(folder, "NimbralClient"),
                        "1.4.0"], check=True)
        out = self.path("out")
        subprocess.run([os.path.join(SOURCE, "scripts", "make-update-package"), "--key", self.key,
                        "--min-version", "1.3.0", folder, out], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(out, "version.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        with open(os.path.join(out, "NimbralClient-1.4.0.zip"), "rb") as f:
            sha = openssl("dgst", "-sha256", "-r", data=f.read()).split()[0].decode()
        self.assertEqual(manifest["sha256"], sha)
        self.assertTrue(self.verifies(manifest["signature"], f"nimbral-update-v1\n1.4.0\n1.3.0\n{sha}\n".encode()))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
