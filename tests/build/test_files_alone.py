#!/usr/bin/python3
"""Each file that the build compiles in a combined unit, compiled alone.

The libraries (VARKOLIN_UNITY) and the test programs (VARKOLIN_TEST_UNITY)
are built in combined units: a file that forgets an include, or uses a
helper, a `using` or a macro of another file, still compiles there when a
file before it in its unit has it; and the test units'
-Wno-subobject-linkage (a fixture in an anonymous namespace seen from
another file) hides that warning in the headers the tests share. This pass
takes the compile command of every combined unit of the project, library or
test program, from compile_commands.json and runs it on each of the unit's
files alone but the first (compiled alone by the build itself), as a syntax
check only (-fsyntax-only: no code is made, so it costs a fraction of a
build; a library's unit keeps its precompiled headers), with the build's
warnings and -Wsubobject-linkage on. Any error or warning fails it.

    test_files_alone.py BUILD_FOLDER [JOBS]

JOBS defaults to the processors the process may run on.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys


def alone_commands(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    commands = []
    for entry in entries:
        unit = entry["file"]
        if "/Unity/unity_" not in unit:
            continue
        words = shlex.split(entry["command"])
        kept = []
        skip = False
        for word in words:
            if skip:
                skip = False
                continue
            if word in ("-o", "-c"):
                skip = True
                continue
            if word == "-Wno-subobject-linkage":
                continue
            kept.append(word)
        with open(unit, encoding="utf-8") as f:
            sources = re.findall(r'^#include "([^"]+)"', f.read(), re.MULTILINE)
        # The first file of a unit is compiled with nothing before it: the
        # build itself shows what it forgot. The headers it shares with the
        # others are checked with theirs.
        for source in sources[1:]:
            commands.append((source, kept + ["-Wsubobject-linkage", "-fsyntax-only", source], entry["directory"]))
    return commands


def check(item):
    source, command, directory = item
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    said = done.stderr.strip()
    return source, done.returncode, said


def main():
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else len(os.sched_getaffinity(0))
    commands = alone_commands(build)
    if not commands:
        print("no combined units in " + build)
        return 1
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, said in pool.map(check, commands):
            if code != 0 or said:
                faults += 1
                print("%s does not compile alone without a word:\n%s\n" % (source, said))
    print("%d files compiled alone, %d with faults" % (len(commands), faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
