"""End to end on the Windows side: the real NimbralClient.exe under Wine
against the development service of the build machine on 127.0.0.1.

scripts/test-windows runs these with a Wine prefix and a virtual display of
the run's own (WINEPREFIX and DISPLAY set). The client's windows are reached
as another Windows program would reach them, through window_probe.exe.
Run a scenario with
`python3 windows_e2e.py <scenario> <windows-build-bin-folder> <nimbral-devservice>`.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

from harness import ORIGIN, Service, check, old_files, report, screenshot, screenshots, wait_until

UPDATE_TITLE = "Nimbral "  # "Nimbral 업데이트": the probe takes ASCII titles
LOADER = "WebView2Loader.dll"
PAGE = "#F5F5F5"  # the page area's own colour


class WineClient:
    """NimbralClient.exe started by Wine from a folder of the scenario's. With
    a trace file, Wine writes there which libraries the client loads."""

    def __init__(self, program, cwd=None, trace=None):
        self.program = program
        env = dict(os.environ, WINEDEBUG="-all,+loaddll") if trace else None
        with open(trace or os.devnull, "w") as errors:
            self.process = subprocess.Popen(["wine", program], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                            stderr=errors)

    def stop(self):
        probe("close")
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


PROBE = None


def output_of(command, timeout=60, stderr=subprocess.DEVNULL):
    """The exit code and output of command, read back from a file rather than
    a pipe: a Wine process it happens to start (the desktop, a persistent
    wineserver) inherits its output and would keep a pipe open."""
    with tempfile.TemporaryFile(mode="w+", encoding="utf-8", errors="replace") as output:
        answer = subprocess.run(command, stdout=output, stderr=stderr, timeout=timeout)
        output.seek(0)
        return answer.returncode, output.read()


def probe_output(*args):
    """window_probe's exit code and output for args."""
    return output_of(["wine", PROBE, *args], timeout=30)


def probe(command, title="NIMBRAL | "):
    """window_probe's answer as a dict ({} when no such window exists)."""
    code, text = probe_output(command, title)
    if code != 0:
        return {}
    return dict(pair.split("=") for pair in text.split())


def stamp(program, version):
    """Gives a copy of the program another file version: the numbers of its
    VS_FIXEDFILEINFO, file and product, which GetFileVersionInfoW reads."""
    parts = [int(part) for part in version.split(".")] + [0] * (4 - version.count(".") - 1)
    with open(program, "r+b") as file:
        data = file.read()
        at = data.find(struct.pack("<I", 0xFEEF04BD))
        check(at >= 0, f"{program} has no version record")
        high, low = parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]
        file.seek(at + 8)
        file.write(struct.pack("<IIII", high, low, high, low))


def program_folder(bin_dir, folder, version=None, loader=False):
    """The program folder as it ships: NimbralClient.exe and tools\\nimbral-remote.exe,
    and with loader the WebView2 loader beside the program."""
    os.makedirs(os.path.join(folder, "tools"))
    shutil.copy(os.path.join(bin_dir, "NimbralClient.exe"), folder)
    shutil.copy(os.path.join(bin_dir, "tools", "nimbral-remote.exe"), os.path.join(folder, "tools"))
    if loader:
        shutil.copy(os.path.join(bin_dir, LOADER), folder)
    if version:
        stamp(os.path.join(folder, "NimbralClient.exe"), version)
    return folder


def page_colours(shot):
    """The colours of the main window's client area in a screenshot, and how
    many other windows the client shows."""
    page = {key: int(value) for key, value in probe("page").items()}
    crop = f"{page['width']}x{page['height']}+{page['left']}+{page['top']}"
    colours = subprocess.run(["convert", shot, "-crop", crop, "+repage", "-unique-colors", "txt:-"],
                             capture_output=True, text=True, check=True).stdout
    return sorted(line.split()[2] for line in colours.splitlines()[1:]), page["others"]


def a_second_start_restores_and_raises_the_first(bin_dir, devservice, work):
    service = Service(os.path.dirname(devservice))
    first = WineClient(os.path.join(bin_dir, "NimbralClient.exe"))
    try:
        wait_until(lambda: probe("state").get("windows") == "1", "the main window", 60)
        service.wait_for("GET", "/client/version.json", timeout=30)
        screenshot(os.path.join(screenshots(bin_dir, "main_window"), "main.png"))
        probe("minimize")
        wait_until(lambda: probe("state").get("iconic") == "1", "the window to be minimised")

        second = subprocess.run(["wine", first.program], timeout=60)
        check(second.returncode == 0, f"the second start ended with {second.returncode}")
        state = wait_until(lambda: (lambda s: s if s.get("iconic") == "0" and s.get("foreground") == "1" else None)(
            probe("state")), "the first window restored and in front")
        check(state == {"windows": "1", "iconic": "0", "visible": "1", "foreground": "1"},
              f"the first window after the second start: {state}")
        check(first.process.poll() is None, "the first client ended")
    finally:
        first.stop()
        service.stop()


def update_in_place(folder, package, version, devservice, shots):
    """The forced update of the program in folder to package, the ZIP of a
    newer build version that the service announces as the lowest one that may
    run: the update window, Enter, download, hash, unpacking, the running .exe
    renamed to ".old", the new build started, the ".old" files removed by it,
    exactly one client left; screenshots of the update window and the new
    build go to shots."""
    with open(package, "rb") as file:
        sha256 = hashlib.sha256(file.read()).hexdigest()
    service = Service(os.path.dirname(devservice), "--packages", os.path.dirname(package))
    name = os.path.basename(package)
    try:
        service.call("POST", "/_control/manifest", {
            "version": version, "min_version": version, "url": f"{ORIGIN}/client/packages/{name}",
            "sha256": sha256, "size": os.path.getsize(package), "notes": "원격 연결 안정성 개선\n업데이트 창 추가",
            "released_at": "2024-05-01"})
        client = WineClient(os.path.join(folder, "NimbralClient.exe"))
        wait_until(lambda: probe("state", UPDATE_TITLE).get("windows") == "1", "the update window", 60)
        screenshot(os.path.join(shots, "update.png"))
        probe("enter", UPDATE_TITLE)
        code = client.process.wait(timeout=120)
        check(code == 0, f"the old build ended with {code}")

        wait_until(lambda: probe("state", f"NIMBRAL | {version}").get("windows") == "1", "the new build's main window", 60)
        check(len(service.seen("GET", f"/client/packages/{name}")) == 1, "the package was not fetched once")
        wait_until(lambda: not old_files(folder), "the new build to remove the .old files", 30)
        check(probe("processes") == {"processes": "1"}, f"client processes: {probe('processes')}")
        check(len(service.seen("GET", "/client/version.json")) == 2, "the new build did not check the manifest")
        screenshot(os.path.join(shots, "new-build.png"))
    finally:
        probe("close")
        wait_until(lambda: probe("processes") == {"processes": "0"}, "every client to end", 30)
        service.stop()


def the_forced_update_replaces_the_running_build(bin_dir, devservice, work):
    folder = program_folder(bin_dir, os.path.join(work, "Nimbral"), "1.0.0")
    package_from = program_folder(bin_dir, os.path.join(work, "build-1.1.0"), "1.1.0")
    packages = os.path.join(work, "packages")
    os.makedirs(packages)
    package = os.path.join(packages, "NimbralClient-1.1.0.zip")
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in ("NimbralClient.exe", "tools/nimbral-remote.exe"):
            archive.write(os.path.join(package_from, name), name)
    update_in_place(folder, package, "1.1.0", devservice, screenshots(bin_dir, "update_window"))


def the_loader_finds_no_runtime_and_the_page_stays_empty(bin_dir, devservice, work):
    """The SDK's loader beside the program, on a machine without the WebView2
    runtime (Wine has none): the loader is loaded from the program folder,
    its creation fails, and the window stays without a page and says nothing."""
    without_a_page(bin_dir, devservice, work, loader=True)


def without_a_loader_the_page_stays_empty(bin_dir, devservice, work):
    """No loader in the program folder, one in the working folder: the
    search path is never asked, and the window ends as without a runtime."""
    without_a_page(bin_dir, devservice, work, loader=False)


def without_a_page(bin_dir, devservice, work, loader):
    name = "with_loader" if loader else "without_loader"
    folder = program_folder(bin_dir, os.path.join(work, "Nimbral"), loader=loader)
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    shutil.copy(os.path.join(bin_dir, LOADER), elsewhere)
    trace = os.path.join(work, "loaded.txt")
    service = Service(os.path.dirname(devservice))
    shot = os.path.join(screenshots(bin_dir, "without_a_page"), f"{name}.png")
    client = WineClient(os.path.join(folder, "NimbralClient.exe"), cwd=elsewhere, trace=trace)
    try:
        wait_until(lambda: probe("state").get("windows") == "1", "the main window", 60)
        service.wait_for("GET", "/client/version.json", timeout=30)

        def empty_page():
            screenshot(shot)
            colours, others = page_colours(shot)
            return {"others": others} if colours == [PAGE] else None
        page = wait_until(empty_page, "the page area drawn empty", 30)
        check(page["others"] == 0, f"{page['others']} window(s) shown beside the main window")
        check(client.process.poll() is None, "the client ended")
        # Wine's trace names each library loaded, by its full path on Z:.
        with open(trace, encoding="utf-8", errors="replace") as file:
            loaded = [line for line in file if "Loaded" in line and LOADER in line]
        beside = "Z:" + os.path.join(folder, LOADER).replace("/", "\\\\")
        check(len(loaded) == (1 if loader else 0) and all(beside in line for line in loaded),
              f"the loaders loaded: {loaded}")
        check(probe("state")["visible"] == "1", "the window is not visible")
    finally:
        client.stop()
        service.stop()


def main():
    global PROBE
    name, bin_dir, devservice = sys.argv[1:4]
    PROBE = os.path.join(bin_dir, "window_probe.exe")
    work = tempfile.mkdtemp(prefix="nimbral-wine-e2e-")
    try:
        report(name, lambda: SCENARIOS[name](bin_dir, devservice, work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


SCENARIOS = {f.__name__: f for f in (a_second_start_restores_and_raises_the_first,
                                     the_forced_update_replaces_the_running_build,
                                     the_loader_finds_no_runtime_and_the_page_stays_empty,
                                     without_a_loader_the_page_stays_empty)}

if __name__ == "__main__":
    main()
