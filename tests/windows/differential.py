#!/usr/bin/env python3
"""Runs the same scenarios on the simulated terminal and on Wine, and compares
what the library did on each: the steps' results, the debug console, the
engine journal, the message boxes and the files left in the terminal's file
system (the registry through the scenarios' own registry steps).

  tests/windows/differential.py [--host build] [--windows build-windows] [--x86]
                                [--work DIR] [SCENARIO.txt ...]

A scenario is a vxterm run script whose header names the terminal:
  # terminal: ARGS     options of 'vxterm new' (may repeat)
  # file: PATH TEXT    a file the image's file system holds (device path,
                       in double quotes when it holds a space)
  # read-only: PATH    that file (or engine library) is read-only
  # picture: NAME.png SYM TEXT [SYM TEXT ...]
                       a label picture beside the script (vxterm label), and
                       what the host decodes in it for Wine (vxterm decode)
  # library: delivered the run loads the delivered library, not the
                       diagnostic twin (no --trace, so no console)
  # differs: ROW       the run differs as that row of the README's table
                       "Where desktop Win32 differs from the terminal" says
                       (a text found in the first cell of exactly one row)
  # excuses: - LINE    a line of the simulated terminal's transcript that
  # excuses: + LINE    Wine's lacks (-), or one Wine's has in its place (+);
                       \t stands for a tab
Each side must pass the scenario on its own first: its runner exits with 0,
so every step and every expect held. Only then are the transcripts compared,
and every line that differs must be excused, exactly, by a waiver that names
its README row; an excuse that matches nothing fails too.

On Wine the scenario runs in vxterm.exe under vxdebug.exe, a debugger that
reads the library's debug console (OUTPUT_DEBUG_STRING_EVENT) and answers
the program's message boxes as a person would, within a time-out. The image
is provisioned into a copy of one freshly booted prefix (one for x64, one
for x86 with WINEARCH=win32): registry.reg into the registry, root/ onto
drive C:, the release through the prefix's Windows version, the engine
libraries replaced by their PE builds (stamped with the image's file
version), vxterm.exe at the program's path. Only handles, drive letters and
the work folder are normalised, and the differences the README's table
explains.
"""
import argparse
import concurrent.futures
import difflib
import hashlib
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE64 = "/usr/lib/wine/wine64"
WINE32 = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver"
WINE = WINE64  # the loader of the width under test (main sets it)
WINEARCH = "win64"
# A Wine run that outlives this fails (vxdebug's own time-out comes first).
RUN_TIMEOUT = 120
DEBUG_TIMEOUT = 60
ENGINES = ["QZ_Barcode1D.dll", "QZ_Barcode1D_N4313.dll", "QZ_Barcode2D.dll",
           "QZ_Barcode2D_GEN6.dll", "QZ_Barcode2D_SE4500.dll", "QZ_Barcode2D_EX25.dll"]
# The releases a prefix can express, by the version the terminal reports. A
# program without a compatibility manifest is told at most 6.2 by later
# Windows versions, so the unknown release (7.0) is played by Windows XP
# (5.1), which the library knows no more than 7.0.
RELEASES = {(5, 0): "win2k", (5, 2): "win2003", (6, 0): "vista", (7, 0): "winxp"}
# Folders of the prefix itself, not of the terminal's file system.
PREFIX_FOLDERS = {"windows", "users", "programdata", "program files (x86)"}
PREFIX_PROGRAM_FOLDERS = {"common files", "internet explorer", "windows media player",
                          "windows nt", "windows sidebar", "windows defender", "windowspowershell"}


def wine_env(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               WINEARCH=WINEARCH)
    return env


def boot_template(prefix):
    """One prefix booted once: copies of it are cheap (hard links)."""
    env = wine_env(prefix)
    subprocess.run([WINE, "wineboot", "-i"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics",
                    "/d", "null", "/f"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([WINESERVER, "-w"], env=env, check=True)


def copy_prefix(template, prefix):
    subprocess.run(["cp", "-al", template, prefix], check=True)
    # Wine rewrites its registry files: those are real copies.
    for name in ("system.reg", "user.reg", "userdef.reg"):
        path = os.path.join(prefix, name)
        if os.path.exists(path):
            os.unlink(path)
            shutil.copy2(os.path.join(template, name), path)


def read_profile(image):
    sections, section = {}, None
    with open(os.path.join(image, "profile.ini"), encoding="utf-8") as f:
        for line in f:
            line = line.split(";", 1)[0].strip()
            if line.startswith("["):
                section = sections.setdefault(line.strip("[]"), {})
            elif "=" in line and section is not None:
                key, value = line.split("=", 1)
                section[key.strip()] = value.strip()
    return sections


def standin_version(path):
    """The file version of a stand-in library's in-file block."""
    data = open(path, "rb").read()
    at = data.find(b"VX_VERSION_INFO\0")
    if at < 0:
        return None
    return struct.unpack_from("<II", data, at + 16 + 8)


def stamp_pe_version(path, ms_ls):
    """Writes the file and product version into a PE file's VS_FIXEDFILEINFO."""
    data = bytearray(open(path, "rb").read())
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        raise RuntimeError("no VERSIONINFO in " + path)
    struct.pack_into("<IIII", data, at + 8, ms_ls[0], ms_ls[1], ms_ls[0], ms_ls[1])
    open(path, "wb").write(bytes(data))


def device_to_drive(drive_c, device_path):
    return os.path.join(drive_c, *[p for p in device_path.replace("/", "\\").split("\\") if p])


def provision(image, prefix, windows_bin):
    drive_c = os.path.join(prefix, "drive_c")
    profile = read_profile(image)
    subprocess.run(["cp", "-r", os.path.join(image, "root") + "/.", drive_c + "/"], check=True)
    for folder, _, files in os.walk(drive_c):
        for name in files:
            if name in ENGINES and folder != drive_c:
                path = os.path.join(folder, name)
                version = standin_version(path)
                if version is None:
                    continue
                os.unlink(path)
                shutil.copy(os.path.join(windows_bin, name), path)
                stamp_pe_version(path, version)
    # The program and the library, which the terminal's image does not hold.
    program = device_to_drive(drive_c, profile["program"]["path"])
    os.makedirs(os.path.dirname(program), exist_ok=True)
    shutil.copy(os.path.join(windows_bin, "vxterm.exe"), program)
    placed = [os.path.normpath(program)]
    for name in ("VX_BarcodeWrapper.dll", "VX_BarcodeWrapper_diag.dll"):
        shutil.copy(os.path.join(windows_bin, name), os.path.dirname(program))
        placed.append(os.path.normpath(os.path.join(os.path.dirname(program), name)))
    version = profile["version"]
    release = RELEASES.get((int(version["major"]), int(version["minor"])))
    if version.get("fails") == "yes" or release is None:
        raise RuntimeError("a prefix cannot express the release of " + image)
    reg = os.path.join(prefix, "terminal.reg")
    with open(os.path.join(image, "registry.reg"), encoding="utf-8") as f:
        text = f.read()
    with open(reg, "w", encoding="utf-8") as f:
        f.write(text.rstrip("\n") + "\n\n[HKEY_CURRENT_USER\\Software\\Wine]\n"
                "\"Version\"=\"%s\"\n" % release)
    subprocess.run([WINE, "regedit", "/S", "Z:" + reg.replace("/", "\\")],
                   env=wine_env(prefix), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return program, placed


def files_of(top, skip_prefix_folders, skip=()):
    """Every file below top but those skipped: relative path (lower case) ->
    content hash."""
    found = {}
    for folder, dirs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        if skip_prefix_folders and rel == ".":
            dirs[:] = [d for d in dirs if d.lower() not in PREFIX_FOLDERS]
        if skip_prefix_folders and rel.lower() == "program files":
            dirs[:] = [d for d in dirs if d.lower() not in PREFIX_PROGRAM_FOLDERS]
        for name in files:
            path = os.path.join(folder, name)
            key = os.path.normpath(os.path.join(rel, name)).lower()
            if os.path.islink(path) or os.path.normpath(path) in skip:
                continue
            # Programs and libraries are built for each platform.
            if name.lower().endswith((".dll", ".exe")):
                found[key] = "(program)"
            else:
                found[key] = hashlib.sha1(open(path, "rb").read()).hexdigest()[:12]
    return found


def run(cmd, cwd, env):
    """Runs a runner: (exit status, its output then its errors). A run that
    does not finish in time has status None."""
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"") + (e.stderr or b"")
        return None, out.decode("utf-8", "replace") + "\n(did not finish in %d s)" % RUN_TIMEOUT
    return p.returncode, p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")


def read_log(image, name):
    path = os.path.join(image, "logs", name)
    if not os.path.exists(path):
        return []
    return open(path, encoding="utf-8", errors="replace").read().splitlines()


HANDLE_PATTERNS = [
    (re.compile(r"\b(hWnd|g_hMsgWnd) : 0x[0-9A-Fa-f]+"), r"\1 : <handle>"),
    (re.compile(r"\bg_pfnCallback: [0-9A-Fa-f]+"), "g_pfnCallback: <handle>"),
]
DRIVE = re.compile(r"\b[A-Za-z]:(?=[\\/])")
JOURNAL_ARGS = re.compile(r"\(([^)]*)\)")


def normalise_console(lines):
    out = []
    for line in lines:
        line = DRIVE.sub("", line)
        for pattern, repl in HANDLE_PATTERNS:
            line = pattern.sub(repl, line)
        out.append(line)
    return sort_registry_dumps(collapse_window_creation(out))


def collapse_window_creation(lines):
    """Desktop window creation and destruction send several messages where the
    terminal sends one (README: window messages): repeated WndProc calls in a
    row count once."""
    out = []
    for line in lines:
        if (len(out) >= 2 and line.endswith("[WndProc] exit") and
                out[-1].endswith("[WndProc] entry") and len(out) >= 3 and
                out[-2].endswith("[WndProc] exit") and out[-3].endswith("[WndProc] entry")):
            out.pop()
            continue
        out.append(line)
    return out


def sort_registry_dumps(lines):
    """Win32 leaves the order of enumerated keys and values open and Wine
    answers them by name, where the terminal keeps their order in the hive
    (README: registry enumeration): a registry step's keys and values are
    compared in name order."""
    out, block, dump = [], None, []

    def flush():
        if block is not None:
            dump.append(block)
        for path, values in sorted(dump, key=lambda b: b[0].lower()):
            out.append(path)
            out.extend(sorted(values, key=str.lower))
        dump.clear()

    for line in lines:
        if line.startswith("[") and line.endswith("]"):
            if block is not None:
                dump.append(block)
            block = (line, [])
        elif line.startswith('  "') and block is not None:
            block[1].append(line)
        else:
            if block is not None or dump:
                flush()
                block = None
            out.append(line)
    if block is not None or dump:
        flush()
    return out


def normalise_journal(lines):
    def args(m):
        parts = []
        for a in m.group(1).split(", "):
            try:
                parts.append("<handle>" if abs(int(a)) >= 0x10000 else a)
            except ValueError:
                parts.append(a)
        return "(" + ", ".join(parts) + ")"
    # The first field is the call's time: real clocks differ.
    return [JOURNAL_ARGS.sub(args, line.split(" ", 1)[-1], count=1) for line in lines]


BOX_MARK = "[box] "


def transcript(output, image, files, work, wine=False):
    """The run's transcript. On the simulated terminal the message boxes are
    its log; on Wine the boxes vxdebug answered, as it printed them."""
    lines = output.replace(work, "<work>").splitlines()
    steps = [l for l in lines if not l.startswith(BOX_MARK)]
    boxes = ([l[len(BOX_MARK):] for l in lines if l.startswith(BOX_MARK)] if wine
             else read_log(image, "msgbox.log"))
    out = ["== steps and console"]
    out += normalise_console([l[6:] if l.startswith("    | ") else l for l in steps])
    out += ["== journal"] + normalise_journal(read_log(image, "journal.log"))
    out += ["== message boxes"] + boxes
    out += ["== files"] + ["%s %s" % kv for kv in sorted(files.items())]
    return [DRIVE.sub("", l).replace("z:\\", "\\") for l in out]


def scenario_header(path, field):
    return [line.split(":", 1)[1].strip() for line in open(path, encoding="utf-8")
            if line.startswith("# %s:" % field)]


def device_path(entry):
    """A header's device path and the rest: the path may be quoted ("...")
    when it holds a space."""
    if entry.startswith('"') and '"' in entry[1:]:
        end = entry.index('"', 1)
        return entry[1:end], entry[end + 1:].lstrip(" ")
    device, _, rest = entry.partition(" ")
    return device, rest


def add_files(image, path):
    for entry in scenario_header(path, "file"):
        device, text = device_path(entry)
        host = device_to_drive(os.path.join(image, "root"), device)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        with open(host, "w", encoding="utf-8") as f:
            f.write(text)


def make_read_only(root, path):
    """The scenario's read-only files: no write permission, which is the
    read-only attribute both to the simulated terminal and to Wine."""
    for entry in scenario_header(path, "read-only"):
        host = device_to_drive(root, device_path(entry)[0])
        os.chmod(host, os.stat(host).st_mode & ~0o222)


def runner_failure(side, status, output):
    why = "did not finish" if status is None else "exited with %d" % status
    tail = output.rstrip("\n").splitlines()[-6:]
    return ["  fails on its own on %s (%s):" % (side, why)] + ["    " + l for l in tail]


def run_scenario(path, host_build, windows_bin, template, work):
    """One scenario on both platforms: (name, host transcript, Wine
    transcript, the failures of either side on its own)."""
    name = os.path.splitext(os.path.basename(path))[0]
    folder = os.path.join(work, name)
    os.makedirs(folder)
    script = os.path.join(folder, "script.txt")
    shutil.copy(path, script)
    vxterm = os.path.join(host_build, "bin", "vxterm")
    host_image = os.path.join(folder, "host")
    terminal = [a for entry in scenario_header(path, "terminal") for a in entry.split()]
    subprocess.run([vxterm, "new", host_image] + terminal, check=True,
                   stdout=subprocess.DEVNULL)
    add_files(host_image, path)
    for entry in scenario_header(path, "picture"):
        picture, *labels = shlex.split(entry)
        picture = os.path.join(folder, picture)
        subprocess.run([vxterm, "label", picture] + labels, check=True, stdout=subprocess.DEVNULL)
        with open(picture + ".reads", "w") as reads:
            subprocess.run([vxterm, "decode", picture], check=True, stdout=reads)
    win_image = os.path.join(folder, "wine")
    shutil.copytree(host_image, win_image, symlinks=True)
    make_read_only(os.path.join(host_image, "root"), path)
    trace = [] if "delivered" in scenario_header(path, "library") else ["--trace"]

    host_status, host_out = run([vxterm, "run", host_image, script] + trace, folder,
                                dict(os.environ))
    host = transcript(host_out, host_image, files_of(os.path.join(host_image, "root"), False),
                      work)

    prefix = os.path.join(folder, "prefix")
    copy_prefix(template.result(), prefix)
    program, placed = provision(win_image, prefix, windows_bin)
    drive_c = os.path.join(prefix, "drive_c")
    make_read_only(drive_c, path)
    debugger = os.path.join(drive_c, "vxdebug.exe")
    shutil.copy(os.path.join(windows_bin, "vxdebug.exe"), debugger)
    placed.append(os.path.normpath(debugger))
    env = wine_env(prefix)
    exe = "C:\\" + os.path.relpath(program, drive_c).replace("/", "\\")
    wine_status, wine_out = run([WINE, "C:\\vxdebug.exe", "--timeout", str(DEBUG_TIMEOUT), exe,
                                 "run", win_image, "Z:" + script] + trace, drive_c, env)
    subprocess.run([WINESERVER, "-k"], env=env, stderr=subprocess.DEVNULL)
    wine = transcript(wine_out, win_image, files_of(drive_c, True, placed), work, wine=True)
    failures = []
    if host_status != 0:
        failures += runner_failure("the simulated terminal", host_status, host_out)
    if wine_status != 0:
        failures += runner_failure("Wine", wine_status, wine_out)
    return name, host, wine, failures


def readme_rows():
    """The first cells of the README's table of differences."""
    rows, inside = [], False
    for line in open(os.path.join(ROOT, "README.md"), encoding="utf-8"):
        if line.startswith("### Where desktop Win32 differs from the terminal"):
            inside = True
        elif inside and line.startswith("#"):
            break
        elif inside and line.startswith("| ") and not line.startswith("| Difference |"):
            rows.append(line.split(" | ")[0][2:])
    return rows


def readme_row(text, rows):
    """The one row whose first cell holds the text, or None."""
    found = [r for r in rows if text in r]
    return found[0] if len(found) == 1 else None


def compare_scenario(path, host, wine, rows):
    """Failures of the comparison: every line that differs must be excused,
    exactly, by a waiver naming a row of the README's table."""
    problems = []
    waivers = scenario_header(path, "differs")
    for waiver in waivers:
        if readme_row(waiver, rows) is None:
            problems.append("  the waiver '%s' names no single row of the README's table" % waiver)
    excused = {"-": [], "+": []}
    for entry in scenario_header(path, "excuses"):
        sign, _, line = entry.partition(" ")
        if sign not in excused:
            problems.append("  an excuse must start with - or +: '%s'" % entry)
            continue
        excused[sign].append(line.replace("\\t", "\t"))
    if (excused["-"] or excused["+"]) and not waivers:
        problems.append("  excuses without a 'differs:' row")
    differing = {"-": [], "+": []}
    for line in difflib.unified_diff(host, wine, lineterm="", n=0):
        if line.startswith(("---", "+++", "@@")):
            continue
        differing[line[0]].append(line[1:])
    for sign, side in (("-", "the simulated terminal"), ("+", "Wine")):
        left = list(excused[sign])
        for line in differing[sign]:
            if line in left:
                left.remove(line)
            else:
                problems.append("  not excused (%s only): %s" % (side, line))
        for line in left:
            problems.append("  excused but not seen (%s only): %s" % (side, line))
    return problems


# The platform probe's answers that differ, by the README's row that says why.
PROBE_DIFFERENCES = {
    "RegDeleteKeyW with sub-keys": "Deleting a key with sub-keys",
    "UnregisterHotKey after the window": "Hot keys of a destroyed window",
    "PostThreadMessageW unknown thread": "Wine's error for an unknown thread",
    "  terminated": "A cut module name",
    "GetFileVersionInfoSizeW of a file without one": "A file without a version",
}


def run_probe(host_build, windows_bin, template, work):
    """The platform's answers at the edges, from one source on both."""
    folder = os.path.join(work, "platform_probe")
    os.makedirs(folder)
    image = os.path.join(folder, "host")
    subprocess.run([os.path.join(host_build, "bin", "vxterm"), "new", image], check=True,
                   stdout=subprocess.DEVNULL)
    win_image = os.path.join(folder, "wine")
    shutil.copytree(image, win_image, symlinks=True)
    host_status, host = run([os.path.join(host_build, "bin", "platform_probe"), image], folder,
                            dict(os.environ))
    prefix = os.path.join(folder, "prefix")
    copy_prefix(template.result(), prefix)
    provision(win_image, prefix, windows_bin)
    drive_c = os.path.join(prefix, "drive_c")
    for name in ("platform_probe.exe", "probe_app.dll"):
        shutil.copy(os.path.join(windows_bin, name), drive_c)
    env = wine_env(prefix)
    wine_status, wine = run([WINE, "C:\\platform_probe.exe", win_image], drive_c, env)
    subprocess.run([WINESERVER, "-k"], env=env, stderr=subprocess.DEVNULL)
    failures = []
    if host_status != 0:
        failures += runner_failure("the simulated terminal", host_status, host)
    if wine_status != 0:
        failures += runner_failure("Wine", wine_status, wine)
    return host.splitlines(), [line.rstrip("\r") for line in wine.splitlines()], failures


def compare_probe(host, wine, failures, rows):
    if failures:
        print("FAILS: platform_probe")
        sys.stdout.writelines(l + "\n" for l in failures)
        return 1
    for label, why in sorted(PROBE_DIFFERENCES.items()):
        if readme_row(why, rows) is None:
            print("FAILS: platform_probe: '%s' names no single row of the README's table" % why)
            return 1
    if len(host) != len(wine):
        print("DIFFERENT: platform_probe (%d answers here, %d on Wine)" % (len(host), len(wine)))
        sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(host, wine, lineterm=""))
        return 1
    failed = 0
    for mine, theirs in zip(host, wine):
        if mine == theirs:
            continue
        label = mine.split(" -> ")[0]
        why = PROBE_DIFFERENCES.get(label)
        print("%s: platform_probe: %s | on Wine: %s" %
              ("differs as documented (%s)" % why if why else "DIFFERENT", mine,
               theirs.split(" -> ", 1)[-1]))
        failed += why is None
    if not failed:
        print("platform probe: the rest of its %d answers are the same on both" % len(host))
    return failed


def pe_exports(path):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                          stdout=subprocess.PIPE).stdout.decode()
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[-1].split("\n\n", 1)[0]
    return sorted(re.findall(r"\[\s*\d+\]\s+(\S+)", table))


def elf_exports(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    return sorted(line.split()[-1] for line in out.splitlines()
                  if len(line.split()) == 3 and line.split()[1] == "T")


def compare_entries(host_build, windows_bin):
    """Each engine library offers the same entries on both platforms."""
    failed = 0
    for name in ENGINES:
        host = elf_exports(os.path.join(host_build, "lib", name))
        wine = pe_exports(os.path.join(windows_bin, name))
        if host != wine or not host:
            failed += 1
            print("DIFFERENT: the entries of %s: %s here, %s on Windows" % (name, host, wine))
    if not failed:
        print("same on both: the entries of the %d engine libraries" % len(ENGINES))
    return failed


def main():
    global WINE, WINEARCH
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default=os.path.join(ROOT, "build"))
    parser.add_argument("--windows", default=os.path.join(ROOT, "build-windows"))
    parser.add_argument("--x86", action="store_true",
                        help="the 32-bit build (WINDOWS/x86/bin) on 32-bit Wine")
    parser.add_argument("--work", help="keep the images, prefixes and transcripts here")
    parser.add_argument("scenarios", nargs="*")
    args = parser.parse_args()
    args.host, args.windows = os.path.abspath(args.host), os.path.abspath(args.windows)
    windows_bin = os.path.join(args.windows, "x86", "bin") if args.x86 else \
        os.path.join(args.windows, "bin")
    if args.x86:
        WINE, WINEARCH = WINE32, "win32"
    if os.geteuid() == 0:
        # Root's Wine writes read-only files and opens them for writing: the
        # differences the run shows would not be Windows'.
        print("differential: Wine runs as an ordinary user; as root use "
              "bash tests/windows/as_user.sh python3 tests/windows/differential.py ...",
              file=sys.stderr)
        return 2
    for needed, how in ((os.path.join(args.host, "bin", "platform_probe"), "bash scripts/test.sh"),
                        (os.path.join(windows_bin, "vxterm.exe"),
                         "bash scripts/build-windows.sh"), (WINE, "bash scripts/setup-windows.sh")):
        if not os.path.exists(needed):
            print("differential: no %s (%s makes it)" % (needed, how), file=sys.stderr)
            return 2
    scenarios = args.scenarios or sorted(
        os.path.join(ROOT, "tests", "windows", "scenarios", f)
        for f in os.listdir(os.path.join(ROOT, "tests", "windows", "scenarios"))
        if f.endswith(".txt"))
    rows = readme_rows()
    work = args.work or tempfile.mkdtemp(prefix="vx-differential-")
    os.makedirs(work, exist_ok=True)
    work = os.path.realpath(work)
    width = "x86" if args.x86 else "x64"
    try:
        template_dir = os.path.join(work, "template-" + width)
        failed = compare_entries(args.host, windows_bin)
        # The prefix boots while the scenarios run on the simulated terminal; the
        # Wine runs mostly wait for Wine's server and the pumps, so three overlap.
        with concurrent.futures.ThreadPoolExecutor(max_workers=1) as booter, \
                concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            template = booter.submit(lambda: template_dir if os.path.isdir(template_dir)
                                     else boot_template(template_dir) or template_dir)
            probe = pool.submit(run_probe, args.host, windows_bin, template, work)
            results = list(pool.map(lambda p: run_scenario(
                os.path.abspath(p), args.host, windows_bin, template, work), scenarios))
            failed += compare_probe(*probe.result(), rows)
        for path, (name, host, wine, failures) in zip(scenarios, results):
            with open(os.path.join(work, name + ".host.txt"), "w") as f:
                f.write("\n".join(host) + "\n")
            with open(os.path.join(work, name + ".wine.txt"), "w") as f:
                f.write("\n".join(wine) + "\n")
            if failures:
                failed += 1
                print("FAILS: " + name)
                sys.stdout.writelines(l + "\n" for l in failures)
                continue
            problems = compare_scenario(path, host, wine, rows)
            if problems:
                failed += 1
                print("DIFFERENT: " + name)
                sys.stdout.writelines(l + "\n" for l in problems)
                sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(
                    host, wine, "simulated terminal", "Wine", lineterm="", n=2))
            elif host != wine:
                print("differs as documented (%s): %s" %
                      ("; ".join(scenario_header(path, "differs")), name))
            else:
                print("same on both: " + name)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    print("%s: %d failures (%d scenarios, the platform probe, the engines' entries)" %
          (width, failed, len(scenarios)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
