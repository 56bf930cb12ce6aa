#!/usr/bin/env python3
"""Prints the build outputs that the tests of a configured build run, one a line, so that a build
can make only what a label's tests need (the sanitizer runs test one label of many).

  scripts/test-targets.py BUILD_DIR [-L LABEL]... [-LE LABEL]...

A test is chosen as ctest chooses it: it carries every -L label and none of the -LE labels. Its
program and every argument that the build makes are printed; what those need comes along through
the build's own dependencies. Exit code 3 when a chosen test runs something the build does not make
(a script, a system program): the caller then builds everything, as it cannot tell what that needs.
"""
import pathlib
import re
import subprocess
import sys

QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
NAME = re.compile(r'^(add_test|set_tests_properties)\(\[=\[(.*?)\]=\]\s*(.*)\)\s*$')


def unquote(text):
    return re.sub(r'\\(.)', r'\1', text)


def read_tests(build):
    """name -> (arguments, labels) from every generated CTestTestfile.cmake under the build."""
    tests = {}
    for testfile in sorted(build.rglob('CTestTestfile.cmake')):
        for line in testfile.read_text(encoding='utf-8').splitlines():
            match = NAME.match(line)
            if not match:
                continue
            kind, name, rest = match.groups()
            args, labels = tests.setdefault(name, ([], set()))
            values = [unquote(v) for v in QUOTED.findall(rest)]
            if kind == 'add_test':
                args.extend(values)
            else:
                # PROPERTIES key "value" key "value" ...: the keys are bare words before each value.
                keys = re.findall(r'(\w+)\s+"(?:[^"\\]|\\.)*"', rest)
                for key, value in zip(keys, values):
                    if key == 'LABELS':
                        labels.update(value.split(';'))
    return tests


def made_by(build, outputs, arg):
    """The argument as a build output (relative to the build folder), or None."""
    path = pathlib.Path(arg)
    if not path.is_absolute() or build not in path.parents:
        return None
    relative = str(path.relative_to(build))
    return relative if relative in outputs else None


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = pathlib.Path(argv[1]).resolve()
    wanted, unwanted = set(), set()
    rest = argv[2:]
    while rest:
        if len(rest) < 2 or rest[0] not in ('-L', '-LE'):
            print(__doc__, file=sys.stderr)
            return 2
        (wanted if rest[0] == '-L' else unwanted).add(rest[1])
        rest = rest[2:]

    listing = subprocess.run(['ninja', '-C', str(build), '-t', 'targets', 'all'], check=True,
                             capture_output=True, text=True).stdout
    outputs = {line.rsplit(':', 1)[0] for line in listing.splitlines()}

    chosen = set()
    for name, (args, labels) in read_tests(build).items():
        if not args or not wanted <= labels or unwanted & labels:
            continue
        made = [made_by(build, outputs, arg) for arg in args]
        if made[0] is None:
            print(f'{name}: runs {args[0]}, which this build does not make', file=sys.stderr)
            return 3
        chosen.update(m for m in made if m)
    for output in sorted(chosen):
        print(output)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
