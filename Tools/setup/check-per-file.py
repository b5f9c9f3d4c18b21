#!/usr/bin/env python3
"""Checks that every source compiles on its own, outside the unity files the test builds make.

Each translation unit of a per-file configure (its compile_commands.json) is run through the compiler with
-fsyntax-only: what a unity file hides (a missing include, a name local to another file) fails here, at the
cost of parsing alone. The compiles go through ccache (when installed) as the builds' do, so a warm cache answers them.
A source that a finished build given after the first compiled on its own, as the same object of the same target
with warnings as errors, is not parsed again: that build already proved it.
usage: check-per-file.py <build folder> [<built folder>...]
"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys


def syntax_only(arguments):
    """The compile command without its outputs: no object, no dependency file."""
    checked, skip = [], 0
    for argument in arguments:
        if skip:
            skip -= 1
        elif argument in ("-o", "-MT", "-MF", "-MQ"):
            skip = 1
        elif argument in ("-c", "-MD", "-MMD"):
            continue
        else:
            checked.append(argument)
    return checked + ["-fsyntax-only"]


def launcher(build):
    """ccache keyed as the builds key it (compile_commands.json leaves the launcher out)."""
    ccache = shutil.which("ccache")
    if not ccache:
        return []
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        source = re.search(r"^Quorin_SOURCE_DIR:STATIC=(.*)$", cache.read(), re.M).group(1)
    return ["env", f"CCACHE_BASEDIR={source}", "CCACHE_NOHASHDIR=1", ccache]


def arguments_of(entry):
    return entry.get("arguments") or shlex.split(entry["command"])


def compiled(entry):
    """The source and the object its compile writes: a source of several targets is one entry per target."""
    arguments = arguments_of(entry)
    return entry["file"], arguments[arguments.index("-o") + 1] if "-o" in arguments else None


def proven_alone(build):
    """What a build compiled on its own with warnings as errors (its unity files name no single source)."""
    with open(os.path.join(build, "compile_commands.json")) as commands:
        return {compiled(entry) for entry in json.load(commands) if "-Werror" in arguments_of(entry)}


def check(prefix, entry):
    arguments = arguments_of(entry)
    result = subprocess.run(prefix + syntax_only(arguments), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stdout + result.stderr


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(os.path.join(sys.argv[1], "compile_commands.json")) as commands:
        entries = json.load(commands)
    proven = set()
    for build in sys.argv[2:]:
        proven |= proven_alone(build)
    total = len(entries)
    entries = [entry for entry in entries if compiled(entry) not in proven]
    failed = 0
    # As many compiles as the cores this process may run on (a run pinned to two cores gets two).
    with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        prefix = launcher(sys.argv[1])
        for source, status, output in pool.map(lambda entry: check(prefix, entry), entries):
            if status != 0 or output:
                print(f"== {source}\n{output}", end="" if output.endswith("\n") else "\n")
            failed += status != 0
    print(f"{len(entries)} sources checked on their own ({total - len(entries)} compiled alone by a build), {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
