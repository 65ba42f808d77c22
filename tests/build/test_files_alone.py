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

The verdict on a file is a function of the compiler, the command and the
text the compiler reads. Each file gets a key made of them: the compiler's
programs (the driver and cc1plus, their bytes) and its built-in specs; the
command, and the command that made the precompiled header it takes; and the
file with everything it includes, as the preprocessor hands it on with its
directives done but no macro expanded (-E -fdirectives-only: every line of
every header read, every #define, the built-in macros of the compiler and
its options), the source and build folders' paths replaced by a mark so
that a clone elsewhere gives the same keys. tests/build/files-alone-keys.txt
lists the keys of files that passed; a file whose key is listed passed with
that very input and is not compiled again. Preprocessing takes a tenth of
the syntax check. A changed file, a changed header it includes, other
options or another compiler give another key, and the file is checked: a
stale list costs time, never a fault missed. A file whose preprocessing
says anything is checked in any case.

    test_files_alone.py [--all | --write] BUILD_FOLDER [JOBS]

--all compiles every file alone whatever the list says; --write checks as
the test does and writes the list again with the keys of the files that
passed, now or by their key (scripts/files-alone-keys.sh). JOBS defaults to
the processors the process may run on.
"""
import concurrent.futures
import functools
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
KEYS = os.path.join(HERE, "files-alone-keys.txt")
# Part of every key: a change of what the key holds, or of what this pass
# takes as a pass, changes it here, and every file is checked again.
KEY_FORM = b"files-alone key 1: -fdirectives-only text, command, pch command, compiler"


def alone_commands(build):
    """(source, words before the check's own, folder) of each file to check,
    and the command of each precompiled header by the header it includes."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    commands = []
    pch = {}
    for entry in entries:
        unit = entry["file"]
        words = shlex.split(entry["command"])
        if "c++-header" in words:
            for index, word in enumerate(words[:-1]):
                if word == "-include":
                    pch[words[index + 1]] = words
            continue
        if "/Unity/unity_" not in unit:
            continue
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
            commands.append((source, kept + ["-Wsubobject-linkage"], entry["directory"]))
    return commands, pch


class Keys:
    """Makes the key of a file's check (None where it cannot be trusted)."""

    def __init__(self, build, pch):
        # The build folder first: it may lie in the source folder. Each
        # path as given and with its links resolved.
        self.marks = []
        for folder, mark in ((build, b"\0build\0"), (SOURCE, b"\0source\0")):
            for path in sorted({os.path.abspath(folder), os.path.realpath(folder)}, key=len, reverse=True):
                self.marks.append((path.encode(), mark))
        self.pch = pch

    def normalised(self, data):
        for path, mark in self.marks:
            data = data.replace(path, mark)
        return data

    @functools.lru_cache(maxsize=None)
    def compiler(self, name):
        """A digest of the compiler's programs and specs, or None."""
        driver = shutil.which(name)
        if driver is None:
            return None
        said = subprocess.run([name, "-print-prog-name=cc1plus"], capture_output=True)
        cc1plus = said.stdout.decode().strip()
        if said.returncode != 0 or not os.path.isabs(cc1plus) or not os.path.isfile(cc1plus):
            return None
        digest = hashlib.sha256()
        for program in (os.path.realpath(driver), os.path.realpath(cc1plus)):
            with open(program, "rb") as f:
                digest.update(f.read())
        for question in ("--version", "-dumpspecs"):
            said = subprocess.run([name, question], capture_output=True)
            if said.returncode != 0:
                return None
            digest.update(said.stdout)
        return digest.hexdigest()

    def key(self, source, words, directory):
        compiler = self.compiler(words[0])
        if compiler is None:
            return None
        done = subprocess.run(words + ["-E", "-fdirectives-only", source], cwd=directory, capture_output=True)
        if done.returncode != 0 or done.stderr.strip():
            return None
        digest = hashlib.sha256(KEY_FORM)
        digest.update(b"\0compiler\0" + compiler.encode())
        digest.update(b"\0command\0" + self.normalised("\0".join(words + ["-fsyntax-only", source]).encode()))
        for index, word in enumerate(words[:-1]):
            if word == "-include" and words[index + 1] in self.pch:
                digest.update(b"\0pch\0" + self.normalised("\0".join(self.pch[words[index + 1]]).encode()))
        digest.update(b"\0text\0" + hashlib.sha256(self.normalised(done.stdout)).digest())
        return digest.hexdigest()


def read_keys():
    try:
        with open(KEYS, encoding="utf-8") as f:
            return {line.split()[0] for line in f if line.strip() and not line.startswith("#")}
    except FileNotFoundError:
        return set()


def write_keys(passed):
    lines = sorted(((os.path.relpath(source, SOURCE), key) for source, key in passed))
    with open(KEYS + ".new", "w", encoding="utf-8") as f:
        f.write("# Keys of the files that compiled alone without a word: a file whose key\n")
        f.write("# is listed is not compiled alone again (tests/build/test_files_alone.py).\n")
        f.write("# Made by scripts/files-alone-keys.sh.\n")
        for source, key in lines:
            f.write("%s %s\n" % (key, source))
    os.replace(KEYS + ".new", KEYS)


def main():
    arguments = sys.argv[1:]
    mode = "check"
    if arguments and arguments[0] in ("--all", "--write"):
        mode = arguments.pop(0)
    if not arguments:
        print(__doc__)
        return 2
    build = arguments[0]
    jobs = int(arguments[1]) if len(arguments) > 1 else len(os.sched_getaffinity(0))
    commands, pch = alone_commands(build)
    if not commands:
        print("no combined units in " + build)
        return 1
    keys = Keys(build, pch)
    known = read_keys() if mode != "--all" else set()

    def check(item):
        source, words, directory = item
        key = keys.key(source, words, directory) if mode != "--all" else None
        if key is not None and key in known:
            return source, key, None, ""
        done = subprocess.run(words + ["-fsyntax-only", source], cwd=directory, capture_output=True, text=True)
        return source, key, done.returncode, done.stderr.strip()

    faults = 0
    compiled = 0
    passed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, key, code, said in pool.map(check, commands):
            if code is None:
                passed.append((source, key))
                continue
            compiled += 1
            if code != 0 or said:
                faults += 1
                print("%s does not compile alone without a word:\n%s\n" % (source, said))
            elif key is not None:
                passed.append((source, key))
    print("%d files, %d known by their key to compile alone, %d compiled alone, %d with faults"
          % (len(commands), len(commands) - compiled, compiled, faults))
    if mode == "--write":
        write_keys(passed)
        print("%d keys in %s" % (len(passed), KEYS))
    elif mode == "check" and compiled > faults:
        print("%d files passed that the list does not know: scripts/files-alone-keys.sh adds them"
              % (compiled - faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
