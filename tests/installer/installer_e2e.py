"""The Windows setup program under Wine: NimbralClient-<version>-setup.exe and
the Uninstall.exe it leaves, run as a user or an operator runs them.

Each scenario gets a fresh Wine prefix of its own (tests/support/wine-prefix)
on the virtual display that scripts/test-windows holds for the whole run: the
uninstaller hands over to a copy of itself in the temporary folder and returns
at once, so a scenario waits for the files to go, and a display that ended
with the first process would take the copy down with it.
Run a scenario with
`python3 installer_e2e.py <scenario> <windows-build-folder> <nimbral-devservice>`.
"""
import glob
import hashlib
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import windows_e2e  # noqa: E402
from harness import check, report, screenshot, screenshots, wait_until  # noqa: E402
from windows_e2e import WineClient, output_of, probe, probe_output, stamp, update_in_place  # noqa: E402

SOURCE = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimbralClient"
WEBVIEW2_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
SETUP_TITLE = "Nimbral 설치"
UNINSTALL_TITLE = "Nimbral 제거"
CLIENT_RUNNING = "Nimbral이 실행 중입니다."
WEBVIEW2_NOTE = "WebView2 런타임이 필요합니다"


class Prefix:
    """A fresh Wine prefix that every Wine program of the scenario uses, and
    the Windows folders of its user."""

    def __init__(self, work):
        self.root = os.path.join(work, "prefix")
        os.environ["WINEPREFIX"] = self.root
        code, output = output_of([os.path.join(SOURCE, "tests", "support", "wine-prefix")], timeout=120,
                                 stderr=subprocess.STDOUT)
        check(code == 0, f"the Wine prefix was not made: {output}")
        user = next(u for u in os.listdir(os.path.join(self.root, "drive_c", "users")) if u != "Public")
        self.local_app_data = rf"C:\users\{user}\AppData\Local"
        self.app_data = rf"C:\users\{user}\AppData\Roaming"

    def unix(self, path):
        """The file of the prefix that a C:\\ path names."""
        check(path[:3].upper() == "C:\\", f"not a path of drive C: {path}")
        return os.path.join(self.root, "drive_c", *path[3:].split("\\"))

    @property
    def shortcut(self):
        return self.unix(self.app_data + r"\Microsoft\Windows\Start Menu\Programs\Nimbral.lnk")

    def user_data(self):
        """The user's data the client keeps outside its folder, given contents:
        the token file and a file of the browser's data folder."""
        files = {self.unix(self.app_data + r"\NimbralClient\auth.dat"): b"\x01\x00\x00\x00 a protected token",
                 self.unix(self.local_app_data + r"\NimbralClient.exe.WebView2\EBWebView\Local State"): b"{}"}
        for path, data in files.items():
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as file:
                file.write(data)
        return files

    def stop(self):
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], stderr=subprocess.DEVNULL)


class Build:
    """The windows build's setup program and the program folder it was made of."""

    def __init__(self, build_dir):
        self.dir = build_dir
        setups = glob.glob(os.path.join(build_dir, "setup", "NimbralClient-*-setup.exe"))
        check(len(setups) == 1, f"setup programs in the build: {setups}")
        self.setup = setups[0]
        self.version = re.fullmatch(r"NimbralClient-(.+)-setup\.exe", os.path.basename(self.setup)).group(1)
        self.folder = os.path.join(build_dir, "setup", "Nimbral")


def run(program, *args, timeout=180):
    """Runs a Windows program to its end and gives its exit code."""
    return subprocess.run(["wine", program, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=timeout).returncode


def contents(folder):
    """Every file below folder with the SHA-256 of its bytes."""
    found = {}
    for directory, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, folder)] = hashlib.sha256(file.read()).hexdigest()
    return found


def untouched_state(prefix, folder):
    """What a refused setup or uninstall must leave as it was: every file of the
    folder with its bytes and time, the shortcut and the list entry."""
    files = {}
    for directory, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(directory, name)
            files[path] = os.stat(path).st_mtime_ns
    return contents(folder), files, os.path.exists(prefix.shortcut), registry_values(UNINSTALL_KEY)


def registry_values(key):
    """The values of a registry key as `wine reg query` shows them (None when
    the key does not exist): REG_SZ as text, REG_DWORD as 0x... ."""
    code, output = output_of(["wine", "reg", "query", key])
    if code != 0:
        return None
    values = {}
    for line in output.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def texts(title):
    """The texts of every window whose title begins with title, and of their controls."""
    code, output = probe_output("--any", "texts", title)
    return output if code == 0 else ""


def wait_for_page(title, text, what, timeout=60):
    wait_until(lambda: text in texts(title), what, timeout)


def press_enter(title):
    """Enter on the window whose title begins with title: its default button."""
    probe_output("--any", "enter", title)


def check_entry(prefix, folder, version):
    folder_win = prefix.local_app_data + r"\Programs\Nimbral" if folder is None else folder
    entry = registry_values(UNINSTALL_KEY)
    check(entry is not None, "no entry in the list of installed programs")
    size = entry.pop("EstimatedSize", "0")
    expected = {"DisplayName": "Nimbral", "DisplayVersion": version, "Publisher": "Nimbral",
                "DisplayIcon": folder_win + r"\NimbralClient.exe,0", "InstallLocation": folder_win,
                "UninstallString": f'"{folder_win}\\Uninstall.exe"',
                "QuietUninstallString": f'"{folder_win}\\Uninstall.exe" /S',
                "NoModify": "0x1", "NoRepair": "0x1"}
    check(entry == expected, f"the list entry: {entry}")
    # The size in KiB of what was installed, within a KiB a file for rounding.
    unix = prefix.unix(folder_win)
    sizes = [os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(unix) for f in files]
    check(abs(int(size, 16) - sum(sizes) / 1024) <= len(sizes), f"EstimatedSize {size} for {sum(sizes)} bytes")
    return entry


def a_silent_install_runs_updates_itself_and_uninstalls(build, devservice, work, prefix):
    check(run(build.setup, "/S") == 0, "the silent setup failed")
    folder_win = prefix.local_app_data + r"\Programs\Nimbral"
    folder = prefix.unix(folder_win)
    installed = contents(folder)
    check(installed.pop("Uninstall.exe", None) is not None, "no Uninstall.exe in the program folder")
    check(installed == contents(build.folder), f"installed files: {sorted(installed)}")
    check(os.path.isfile(prefix.shortcut), "no Start menu shortcut")
    with open(prefix.shortcut, "rb") as file:
        check((folder_win + r"\NimbralClient.exe").encode("utf-16-le") in file.read(),
              "the shortcut does not lead to the installed program")
    entry = check_entry(prefix, None, build.version)

    client = WineClient(os.path.join(folder, "NimbralClient.exe"))
    wait_until(lambda: probe("state", f"NIMBRAL | {build.version}").get("windows") == "1",
               "the installed client's window", 60)
    screenshot(os.path.join(screenshots(os.path.join(build.dir, "bin"), "installed_client"), "main.png"))
    client.stop()

    # A newer release made as releases are: its folder, with a file the old
    # build did not have, turned into an update package.
    release = os.path.join(work, "Nimbral-1.1.0")
    shutil.copytree(build.folder, release)
    stamp(os.path.join(release, "NimbralClient.exe"), "1.1.0")
    with open(os.path.join(release, "added-in-1.1.0.txt"), "w") as file:
        file.write("a file the update adds\n")
    packages = os.path.join(work, "packages")
    subprocess.run([os.path.join(SOURCE, "scripts", "make-update-package"), release, packages],
                   check=True, stdout=subprocess.DEVNULL)
    update_in_place(folder, os.path.join(packages, "NimbralClient-1.1.0.zip"), "1.1.0", devservice,
                    screenshots(os.path.join(build.dir, "bin"), "installed_update"))
    check(os.path.isfile(os.path.join(folder, "added-in-1.1.0.txt")), "the update did not add its file")

    # The ".old" file an update leaves when the new build cannot remove it.
    with open(os.path.join(folder, "tools", "nimbral-remote.exe.old"), "wb") as file:
        file.write(b"MZ")
    user_data = prefix.user_data()
    # As an operator's script would: the entry's quiet uninstall command.
    uninstaller, switch = re.fullmatch(r'"(.+)" (/S)', entry["QuietUninstallString"]).groups()
    check(run(uninstaller, switch) == 0, "the uninstaller failed to start")
    wait_until(lambda: not os.path.exists(folder), "the uninstaller to remove the program folder", 60)
    check(not os.path.exists(prefix.shortcut), "the shortcut is left")
    check(registry_values(UNINSTALL_KEY) is None, "the list entry is left")
    for path, data in user_data.items():
        check(os.path.isfile(path) and open(path, "rb").read() == data, f"the user's {path} is gone")


def installing_over_an_install_replaces_the_program_and_keeps_the_users_data(build, devservice, work, prefix):
    folder_win = r"C:\Games\Nimbral"
    folder = prefix.unix(folder_win)
    check(run(build.setup, "/S", f"/D={folder_win}") == 0, "the silent setup into a folder of its own failed")
    user_data = prefix.user_data()
    damaged = os.path.join(folder, "nimbral_crypto.dll")
    with open(damaged, "wb") as file:
        file.write(b"damaged")

    # Without /D= the setup goes where the program is.
    check(run(build.setup, "/S") == 0, "the silent setup over the install failed")
    installed = contents(folder)
    installed.pop("Uninstall.exe")
    check(installed == contents(build.folder), "the program's files were not replaced")
    check(not os.path.exists(prefix.unix(prefix.local_app_data + r"\Programs\Nimbral")),
          "the second setup went to the default folder")
    check_entry(prefix, folder_win, build.version)
    for path, data in user_data.items():
        check(open(path, "rb").read() == data, f"the user's {path} changed")

    # A folder with someone else's files is refused: the uninstaller would
    # remove it whole.
    documents = prefix.unix(r"C:\Documents")
    os.makedirs(documents)
    with open(os.path.join(documents, "letter.txt"), "w") as file:
        file.write("mine\n")
    check(run(build.setup, "/S", r"/D=C:\Documents") != 0, "the setup into a folder of other files succeeded")
    check(os.listdir(documents) == ["letter.txt"], f"the setup wrote into that folder: {os.listdir(documents)}")
    check_entry(prefix, folder_win, build.version)


def while_the_client_runs_setup_and_uninstall_change_nothing(build, devservice, work, prefix):
    check(run(build.setup, "/S") == 0, "the silent setup failed")
    folder_win = prefix.local_app_data + r"\Programs\Nimbral"
    folder = prefix.unix(folder_win)
    client = WineClient(os.path.join(folder, "NimbralClient.exe"))
    try:
        wait_until(lambda: probe("state").get("windows") == "1", "the installed client's window", 60)
        before = untouched_state(prefix, folder)
        code = run(build.setup, "/S")
        check(code != 0, "the silent setup over the running client succeeded")
        check(untouched_state(prefix, folder) == before, "the setup changed the install of the running client")
        # _?= runs the uninstaller in place, so its exit code is its own.
        code = run(os.path.join(folder, "Uninstall.exe"), "/S", f"_?={folder_win}")
        check(code != 0, "the silent uninstall of the running client succeeded")
        check(untouched_state(prefix, folder) == before, "the uninstaller changed the install of the running client")
        check(client.process.poll() is None, "the client ended")
    finally:
        client.stop()


def the_setup_and_uninstall_pages_speak_korean(build, devservice, work, prefix):
    shots = screenshots(os.path.join(build.dir, "bin"), "setup_pages")
    folder = prefix.unix(prefix.local_app_data + r"\Programs\Nimbral")

    def page(name, text, what):
        wait_for_page(SETUP_TITLE if not name.startswith("uninstall") else UNINSTALL_TITLE, text, what)
        screenshot(os.path.join(shots, f"{name}.png"))

    subprocess.Popen(["wine", build.setup], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    page("1-welcome", "설치를 시작합니다", "the welcome page")
    press_enter(SETUP_TITLE)
    page("2-folder", "설치 위치", "the folder page")
    press_enter(SETUP_TITLE)
    page("3-finish", "설치 완료", "the finish page")
    check(WEBVIEW2_NOTE in texts(SETUP_TITLE), "no word about the missing WebView2 runtime")
    # Finish starts the client.
    press_enter(SETUP_TITLE)
    wait_until(lambda: probe("state").get("windows") == "1", "the client started by the setup", 60)

    # Again, with the runtime present and the client running: the setup asks
    # to close it first, and Retry goes on once it is closed.
    subprocess.run(["wine", "reg", "add", WEBVIEW2_KEY, "/v", "pv", "/d", "120.0.2210.144", "/f"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.Popen(["wine", build.setup], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    page("4-client-running", CLIENT_RUNNING, "the question to close the client")
    probe("close")
    wait_until(lambda: probe("processes") == {"processes": "0"}, "the client to end", 30)
    press_enter(SETUP_TITLE)
    page("5-welcome-again", "설치를 시작합니다", "the welcome page after Retry")
    press_enter(SETUP_TITLE)
    wait_for_page(SETUP_TITLE, "설치 위치", "the folder page")
    press_enter(SETUP_TITLE)
    page("6-finish-with-runtime", "설치 완료", "the finish page")
    check(WEBVIEW2_NOTE not in texts(SETUP_TITLE), "the WebView2 note with the runtime present")
    press_enter(SETUP_TITLE)
    wait_until(lambda: probe("state").get("windows") == "1", "the client started by the setup", 60)
    probe("close")
    wait_until(lambda: probe("processes") == {"processes": "0"}, "the client to end", 30)

    subprocess.Popen(["wine", os.path.join(folder, "Uninstall.exe")], stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
    page("uninstall-1-confirm", "제거 대상", "the uninstaller's confirmation page")
    press_enter(UNINSTALL_TITLE)
    page("uninstall-2-done", "성공적으로 제거", "the uninstaller's last page")
    press_enter(UNINSTALL_TITLE)
    wait_until(lambda: not os.path.exists(folder), "the uninstaller to remove the program folder", 60)


def a_release_is_signed_when_a_certificate_is_given(build, devservice, work, prefix):
    authority = ThrowawayAuthority(work)
    try:
        release = os.path.join(work, "release")
        env = dict(os.environ, NIMBRAL_SIGN_PKCS12=authority.pkcs12, NIMBRAL_SIGN_PASSWORD=authority.PASSWORD,
                   NIMBRAL_SIGN_TIMESTAMP=authority.time_stamp_url)
        subprocess.run([os.path.join(SOURCE, "installer", "windows", "make-setup"), build.dir, release],
                       env=env, check=True, stdout=subprocess.DEVNULL)
    finally:
        authority.stop()
    setup = os.path.join(release, os.path.basename(build.setup))
    folder = os.path.join(release, "Nimbral")
    ours = ["NimbralClient.exe", os.path.join("tools", "nimbral-remote.exe"), "nimbral_crypto.dll"]

    for path in [setup] + [os.path.join(folder, name) for name in ours]:
        check(authority.verifies(path), f"{path} does not verify against the certificate authority")
    # One time-stamp for each of the folder's three, the uninstaller and the setup.
    check(authority.time_stamps == 5, f"{authority.time_stamps} time-stamps asked for, not 5")
    # The uninstaller is signed inside the setup: the installed one verifies.
    check(run(setup, "/S") == 0, "the signed setup failed")
    installed = prefix.unix(prefix.local_app_data + r"\Programs\Nimbral")
    for name in ["Uninstall.exe"] + ours:
        check(authority.verifies(os.path.join(installed, name)), f"the installed {name} does not verify")

    changed = os.path.join(work, "changed.exe")
    shutil.copy(os.path.join(folder, "NimbralClient.exe"), changed)
    with open(changed, "r+b") as file:
        file.seek(os.path.getsize(changed) // 2)
        byte = file.read(1)
        file.seek(-1, os.SEEK_CUR)
        file.write(bytes([byte[0] ^ 0xFF]))
    check(not authority.verifies(changed), "a program changed after signing still verifies")

    # The update package is made from the signed folder: its programs carry
    # their signatures.
    packages = os.path.join(work, "packages")
    subprocess.run([os.path.join(SOURCE, "scripts", "make-update-package"), folder, packages],
                   check=True, stdout=subprocess.DEVNULL)
    unpacked = os.path.join(work, "unpacked")
    with zipfile.ZipFile(os.path.join(packages, f"NimbralClient-{build.version}.zip")) as archive:
        archive.extractall(unpacked)
    for name in ours:
        check(authority.verifies(os.path.join(unpacked, name)), f"the update package's {name} does not verify")

    # Without a certificate (the build's own setup) nothing is signed.
    for path in [build.setup] + [os.path.join(build.folder, name) for name in ours]:
        unsigned = subprocess.run(["osslsigncode", "extract-signature", "-in", path, "-out",
                                   os.path.join(work, "signature")], capture_output=True)
        check(unsigned.returncode != 0, f"{path} is signed in a build without a certificate")


class ThrowawayAuthority:
    """A certificate authority made for this run, with a code-signing
    certificate it issued (a PKCS#12 file) and an RFC 3161 time-stamp server on
    127.0.0.1 whose answers `openssl ts` signs with a certificate of its own."""

    PASSWORD = "throwaway password"

    def __init__(self, work):
        self.dir = os.path.join(work, "authority")
        os.makedirs(self.dir)
        self.ca = os.path.join(self.dir, "ca.pem")
        self.pkcs12 = os.path.join(self.dir, "signer.p12")
        self.openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                     "-days", "2", "-subj", "/CN=Nimbral Throwaway CA",
                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
        self.issue("signer", "codeSigning")
        self.openssl("pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem", "-certfile", "ca.pem",
                     "-passout", f"pass:{self.PASSWORD}", "-out", "signer.p12")
        self.issue("tsa", "critical,timeStamping")
        with open(os.path.join(self.dir, "tsa.cnf"), "w") as file:
            file.write("[tsa]\ndefault_tsa = here\n[here]\nserial = tsa.serial\nsigner_cert = tsa.pem\n"
                       "certs = ca.pem\nsigner_key = tsa.key\nsigner_digest = sha256\n"
                       "default_policy = 1.3.6.1.4.1.4146.2.3\ndigests = sha256\naccuracy = secs:1\n"
                       "ess_cert_id_alg = sha256\n")
        with open(os.path.join(self.dir, "tsa.serial"), "w") as file:
            file.write("01\n")
        self.time_stamps = 0
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self.handler())
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.time_stamp_url = f"http://127.0.0.1:{self.server.server_port}/"

    def openssl(self, *args):
        return subprocess.run(["openssl", *args], cwd=self.dir, check=True, capture_output=True).stdout

    def issue(self, name, extended_usage):
        with open(os.path.join(self.dir, f"{name}.ext"), "w") as file:
            file.write(f"basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                       f"extendedKeyUsage={extended_usage}\n")
        self.openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.csr",
                     "-subj", f"/CN=Nimbral Throwaway {name}")
        self.openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                     "-days", "2", "-extfile", f"{name}.ext", "-out", f"{name}.pem")

    def handler(self):
        authority = self

        class TimeStamps(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = os.path.join(authority.dir, "query.tsq")
                with open(query, "wb") as file:
                    file.write(self.rfile.read(int(self.headers["Content-Length"])))
                reply = authority.openssl("ts", "-reply", "-config", "tsa.cnf", "-queryfile", query, "-out", "-")
                authority.time_stamps += 1
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass
        return TimeStamps

    def verifies(self, path):
        return subprocess.run(["osslsigncode", "verify", "-CAfile", self.ca, "-TSA-CAfile", self.ca, "-in", path],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def stop(self):
        self.server.shutdown()


def main():
    name, build_dir, devservice = sys.argv[1:4]
    windows_e2e.PROBE = os.path.join(build_dir, "bin", "window_probe.exe")
    work = tempfile.mkdtemp(prefix="nimbral-setup-e2e-")
    prefix = None
    try:
        def scenario():
            nonlocal prefix
            prefix = Prefix(work)
            SCENARIOS[name](Build(build_dir), devservice, work, prefix)
        report(name, scenario)
    finally:
        if prefix:
            prefix.stop()
        shutil.rmtree(work, ignore_errors=True)


SCENARIOS = {f.__name__: f for f in (a_silent_install_runs_updates_itself_and_uninstalls,
                                     installing_over_an_install_replaces_the_program_and_keeps_the_users_data,
                                     while_the_client_runs_setup_and_uninstall_change_nothing,
                                     the_setup_and_uninstall_pages_speak_korean,
                                     a_release_is_signed_when_a_certificate_is_given)}

if __name__ == "__main__":
    main()
