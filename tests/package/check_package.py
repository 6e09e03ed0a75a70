#!/usr/bin/env python3
"""Checks the Debian package as a user would get it.

  check_package.py build --cpack CPACK --config CPackConfig.cmake --work DIR
      builds the .deb with CPack into DIR and unpacks it into DIR/root
  check_package.py CHECK --work DIR --app-id ID [--version V] [--sample-script S]
      one group of checks on what `build` left: control, files,
      desktop-entry, metainfo or cli-run

Nothing is installed system-wide: the package is only unpacked. Each group
reports every problem it finds and exits 1 when there was one.
"""

import argparse
import configparser
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
# The freedesktop menu's main categories; an entry with two shows twice.
MAIN_CATEGORIES = {"AudioVideo", "Audio", "Video", "Development", "Education", "Game",
                   "Graphics", "Network", "Office", "Science", "Settings", "System", "Utility"}

problems = []


def expect(condition, problem):
    if not condition:
        problems.append(problem)
    return condition


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def the_deb(work):
    debs = glob.glob(os.path.join(work, "cpack", "*.deb"))
    if len(debs) != 1:
        sys.exit(f"expected one .deb in {work}/cpack, found {debs}")
    return debs[0]


def installed(root, path):
    return os.path.join(root, path.lstrip("/"))


def build(args):
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    made = run([args.cpack, "--config", args.config, "-B", os.path.join(args.work, "cpack")])
    if made.returncode != 0:
        sys.exit(f"cpack failed:\n{made.stdout}{made.stderr}")
    unpacked = run(["dpkg-deb", "-x", the_deb(args.work), os.path.join(args.work, "root")])
    if unpacked.returncode != 0:
        sys.exit(f"dpkg-deb -x failed:\n{unpacked.stderr}")


def parse_depends(text):
    """[[(name, operator, version), ...alternatives], ...groups]"""
    groups = []
    for group in text.split(","):
        alternatives = []
        for alternative in group.split("|"):
            match = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\w+)?\s*"
                                 r"(?:\(\s*(<<|<=|=|>=|>>)\s*([^)\s]+)\s*\))?\s*", alternative)
            if not expect(match, f"Depends: cannot read {alternative!r}"):
                continue
            alternatives.append(match.groups())
        groups.append(alternatives)
    return groups


def satisfied_here(name, operator, version):
    status = run(["dpkg-query", "-W", "-f=${Status}\t${Version}", name])
    if status.returncode != 0 or not status.stdout.split("\t")[0].endswith(" installed"):
        return False
    have = status.stdout.split("\t")[1]
    return operator is None or run(["dpkg", "--compare-versions", have, operator,
                                    version]).returncode == 0


def check_control(args):
    deb = the_deb(args.work)

    def field(name):
        return run(["dpkg-deb", "-f", deb, name]).stdout.strip()

    expect(field("Package") == "quillbox", f"Package is {field('Package')!r}")
    expect(field("Version") == args.version,
           f"Version is {field('Version')!r}, the project's is {args.version!r}")
    architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
    expect(field("Architecture") == architecture, f"Architecture is {field('Architecture')!r}")
    expect(re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", field("Maintainer")),
           f"Maintainer is {field('Maintainer')!r}, not 'Name <address>'")
    expect(field("Section"), "no Section")
    description = field("Description").split("\n")
    expect(len(description) > 1 and description[0], "Description lacks a synopsis or a body")

    depends = field("Depends")
    groups = parse_depends(depends)
    names = [[name for name, _, _ in group] for group in groups]
    expect(any("libqt6widgets6" in group for group in names),
           f"Depends does not name Qt 6 Widgets: {depends}")
    expect(["p7zip-full", "7zip"] in names, f"Depends does not name p7zip-full | 7zip: {depends}")
    # This machine builds and tests the programs, so it has what they need:
    # a dependency it cannot satisfy is misspelt or asks for too much.
    for group in groups:
        expect(any(satisfied_here(*alternative) for alternative in group),
               f"no package installed here satisfies {group}")


def png_header(path):
    """(width, height, bit depth, colour type) or None when not a PNG."""
    with open(path, "rb") as file:
        head = file.read(26)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBB", head[16:26])


def check_files(args):
    root = os.path.join(args.work, "root")
    share = "usr/share"
    wanted = [f"{share}/applications/{args.app_id}.desktop",
              f"{share}/metainfo/{args.app_id}.metainfo.xml",
              f"{share}/icons/hicolor/scalable/apps/{args.app_id}.svg"]
    wanted += [f"{share}/icons/hicolor/{n}x{n}/apps/{args.app_id}.png" for n in ICON_SIZES]
    for path in wanted:
        expect(os.path.isfile(installed(root, path)), f"missing {path}")

    for program in ["quillbox", "quillbox-cli"]:
        path = installed(root, f"usr/bin/{program}")
        if expect(os.path.isfile(path), f"missing usr/bin/{program}"):
            expect(os.access(path, os.X_OK), f"usr/bin/{program} is not executable")
            with open(path, "rb") as file:
                expect(file.read(4) == b"\x7fELF", f"usr/bin/{program} is not a program")

    # Everything lands in the system's own folders, nothing under a build
    # path or /usr/local.
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), root)
            expect(path.startswith(("usr/bin/", "usr/share/")), f"stray file {path}")

    for size in ICON_SIZES:
        path = installed(root, f"{share}/icons/hicolor/{size}x{size}/apps/{args.app_id}.png")
        if os.path.isfile(path):
            header = png_header(path)
            expect(header == (size, size, 8, 6),
                   f"{size}x{size} icon: (width, height, depth, colour type) is {header}, "
                   f"not an 8-bit RGBA image of {size} x {size}")

    svg = installed(root, f"{share}/icons/hicolor/scalable/apps/{args.app_id}.svg")
    if os.path.isfile(svg):
        try:
            svg_root = ElementTree.parse(svg).getroot()
            expect(svg_root.tag == "{http://www.w3.org/2000/svg}svg", "the SVG icon is no SVG")
            expect("viewBox" in svg_root.attrib, "the SVG icon has no viewBox, so it cannot scale")
        except ElementTree.ParseError as error:
            expect(False, f"the SVG icon is not well-formed: {error}")


def check_desktop_entry(args):
    root = os.path.join(args.work, "root")
    path = installed(root, f"usr/share/applications/{args.app_id}.desktop")
    if not expect(os.path.isfile(path), f"missing {path}"):
        return
    # Hints count too: two main categories are only a hint.
    validated = run(["desktop-file-validate", path])
    expect(validated.returncode == 0 and not validated.stdout + validated.stderr,
           f"desktop-file-validate:\n{validated.stdout}{validated.stderr}")

    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    entry = parser["Desktop Entry"]
    program = entry.get("Exec", "").split()[0] if entry.get("Exec") else ""
    expect(os.path.isfile(installed(root, f"usr/bin/{program}")),
           f"Exec runs {program!r}, which the package does not install in /usr/bin")
    expect(entry.get("Icon") == args.app_id,
           f"Icon is {entry.get('Icon')!r}, the installed icons are named {args.app_id!r}")
    categories = [c for c in entry.get("Categories", "").split(";") if c]
    main = [c for c in categories if c in MAIN_CATEGORIES]
    expect(main == ["Education"], f"main categories are {main}, not just Education")


def check_metainfo(args):
    root = os.path.join(args.work, "root")
    path = installed(root, f"usr/share/metainfo/{args.app_id}.metainfo.xml")
    if not expect(os.path.isfile(path), f"missing {path}"):
        return
    validated = run(["appstreamcli", "validate", "--no-net", path])
    findings = [line for line in validated.stdout.splitlines() if re.match(r"[EWI]: ", line)]
    expect(validated.returncode == 0 and not findings,
           f"appstreamcli validate:\n{validated.stdout}{validated.stderr}")

    component = ElementTree.parse(path).getroot()
    expect(component.findtext("id") == args.app_id,
           f"id is {component.findtext('id')!r}, the file is named for {args.app_id!r}")
    launchables = [l.text for l in component.findall("launchable[@type='desktop-id']")]
    expect(launchables == [f"{args.app_id}.desktop"],
           f"launchable is {launchables}, the desktop entry is {args.app_id}.desktop")
    for binary in component.findall("provides/binary"):
        expect(os.path.isfile(installed(root, f"usr/bin/{binary.text}")),
               f"provides {binary.text}, which the package does not install")
    expect((component.findtext("project_license") or "").strip(), "no project_license")


def check_cli_run(args):
    program = installed(os.path.join(args.work, "root"), "usr/bin/quillbox-cli")
    if not os.path.isfile(program):
        sys.exit("the package holds no usr/bin/quillbox-cli")
    with tempfile.TemporaryDirectory() as temp:
        gradebook = os.path.join(temp, "gradebook.zip")
        rubric = os.path.join(temp, "marking rubric.docx")
        manifest = os.path.join(temp, "manifest.tsv")
        made = run([args.sample_script, "--students", "3", "--output", gradebook,
                    "--rubric", rubric, "--manifest", manifest])
        if made.returncode != 0:
            sys.exit(f"make-sample-gradebook failed:\n{made.stderr}")
        output = os.path.join(temp, "out")
        os.mkdir(output)
        # Its 7-Zip log goes to the current folder, so that is the temporary one.
        ran = run([program, "--gradebook", gradebook, "--output", output, "--rubric", rubric],
                  cwd=temp, timeout=60)
        expect(ran.returncode == 0,
               f"quillbox-cli exited {ran.returncode}:\n{ran.stdout}{ran.stderr}")
        with open(manifest, encoding="utf-8") as lines:
            expected = [line.rstrip("\n").split("\t") for line in lines if line.strip()]
        folders = {folder for _, folder, _ in expected}
        expect(len(folders) == 3, f"the sample has {len(folders)} student folders, not 3")
        # Beside the folders, the run leaves its report there.
        made_folders = sorted(name for name in os.listdir(output)
                              if os.path.isdir(os.path.join(output, name)))
        expect(made_folders == sorted(folders),
               f"output has the folders {made_folders}, expected {sorted(folders)}")
        for _, folder, inside in expected:
            expect(os.path.isfile(os.path.join(output, folder, inside)),
                   f"missing {folder}/{inside}")
        for folder in folders:
            expect(os.path.isfile(os.path.join(output, folder, f"{folder}_rubric.docx")),
                   f"missing {folder}/{folder}_rubric.docx")


CHECKS = {"control": check_control, "files": check_files, "desktop-entry": check_desktop_entry,
          "metainfo": check_metainfo, "cli-run": check_cli_run}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("step", choices=["build", *CHECKS])
    parser.add_argument("--work", required=True)
    parser.add_argument("--cpack")
    parser.add_argument("--config")
    parser.add_argument("--app-id")
    parser.add_argument("--version")
    parser.add_argument("--sample-script")
    args = parser.parse_args()
    if args.step == "build":
        build(args)
        return
    CHECKS[args.step](args)
    for problem in problems:
        print(f"FAIL: {problem}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
