#!/usr/bin/env python3
"""What the install lays out is built by the build that scripts/run.sh makes.

run.sh builds only the targets it names; the README's install line runs after it. Every file the
install copies out of the build tree must therefore be produced on the way to those targets (or
be written when configuring). Directories count by every file the build writes into them.

Reads the build's own files only (build.ninja through ninja's tools, cmake_install.cmake): it
builds nothing and takes a second.
"""
import argparse
import os
import re
import subprocess
import sys


def run_sh_targets(script):
    """The targets of the `cmake --build ... --target A B` line of scripts/run.sh."""
    with open(script) as f:
        text = f.read()
    found = re.findall(r"--target((?:\s+[A-Za-z0-9_.-]+)+)", text)
    if not found:
        sys.exit(f"no --target list in {script}")
    return sorted({name for group in found for name in group.split()})


def installed_from_build(build):
    """(path relative to the build tree, is a directory) of every install rule's build-tree source."""
    rule = re.compile(r'file\(INSTALL DESTINATION "[^"]*" TYPE (\w+) (?:[A-Z_]+ )*FILES ((?:"[^"]*" ?)+)')
    root = os.path.realpath(build)
    parts = set()
    for folder, _, files in os.walk(build):
        if "cmake_install.cmake" not in files:
            continue
        with open(os.path.join(folder, "cmake_install.cmake")) as f:
            for kind, names in rule.findall(f.read()):
                for name in re.findall(r'"([^"]*)"', names):
                    path = os.path.realpath(name)
                    if path.startswith(root + os.sep):
                        parts.add((os.path.relpath(path, root), kind == "DIRECTORY"))
    return sorted(parts)


def ninja(build, *args):
    done = subprocess.run(["ninja", "-C", build, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, check=True)
    return done.stdout.splitlines()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--run-script", required=True)
    args = parser.parse_args()

    targets = run_sh_targets(args.run_script)
    # Every file on the way to the targets: the nodes of ninja's graph of them (its "inputs" tool
    # leaves out what only phony steps lead to, such as a custom target's files).
    built = set(re.findall(r'\[label="([^"]*)"', "\n".join(ninja(args.build, "-t", "graph", *targets))))
    outputs = {line.rsplit(": ", 1)[0] for line in ninja(args.build, "-t", "targets", "all")}
    parts = installed_from_build(args.build)
    if not parts:
        sys.exit("the build has no install rules that take files from it")

    missing = []
    for path, is_dir in parts:
        made = [o for o in outputs if o == path or o.startswith(path + "/")] if is_dir else \
            ([path] if path in outputs else [])
        # A file no build step writes was written when configuring: it is there after any build.
        lacking = [o for o in made if o not in built and os.path.normpath(o) not in built]
        for o in lacking:
            missing.append(f"{o} (installed from {path})")
        print(("FAILED: " if lacking else "ok: ") + path + ("/" if is_dir else ""))
    if missing:
        print(f"a build of {' '.join(targets)} (scripts/run.sh) leaves out what the install lays out:")
        for m in missing:
            print("  " + m)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
