#!/usr/bin/env python3
"""Runs test programs again and again while every core is kept busy, and names each test that failed.

A test that waits on threads, sockets or a clock can pass on a quiet machine and fail on a loaded one, as
CI's machines are. This runs the chosen programs N times each (their cases split in shards as CTest splits
them) while as many busy workers as there are cores compete with them: stress-ng's cpu workers where it is
installed, else busy loops of the script's own. At the end it prints each test that failed at least once,
with its count and the log of its first failure; a program that ended without a failed test's line (a
sanitizer report, a crash, a time-out) is counted under its own name.

By default it runs, in every test program of the build, the suites that CI runs under the thread sanitizer
(names ending in "Threads") and the live GL suites (names holding "LiveTest"); a thread-sanitizer build
holds only the former. The test environment is the one Tools/setup/test.sh sets, unless already set.

usage: stress.py [-n RUNS] [-j JOBS] [--shards N] [--load WORKERS] [--cpus LIST] [--filter GTEST_FILTER]
                 [--timeout SECONDS] [--logs FOLDER] <build folder> [program...]
exit status: 0 when nothing failed, 1 otherwise.
"""
import argparse
import collections
import concurrent.futures
import fnmatch
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEFAULT_FILTER = "*Threads.*:*Threads/*:*LiveTest*"
# What CI runs under the thread sanitizer.
THREAD_FILTER = "*Threads.*"
# Live cases run without the leak check, as CTest runs them: it now and then crashes in the sanitizer's
# own tracer while it stops llvmpipe's threads, after the test passed.
UNCHECKED_LEAKS = "*LiveTest*"
# A failed case's line (during the run and again in the summary), not the summary's count.
FAILED = re.compile(r"^\[  FAILED  \] ([A-Za-z_][\w/]*\.[\w/]+)")


def test_environment(root):
    """What Tools/setup/test.sh exports, where the caller has not set it."""
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    defaults = {
        "EGL_PLATFORM": "surfaceless",
        "LIBGL_ALWAYS_SOFTWARE": "1",
        "MESA_SHADER_CACHE_DISABLE": "true",
        "LP_NUM_THREADS": "2",
        "GALLIVM_PERF": "nopt",
        "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1",
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
        "TSAN_OPTIONS": "halt_on_error=1 suppressions=" + os.path.join(root, "Tools/setup/tsan.supp"),
    }
    for name, value in defaults.items():
        environment.setdefault(name, value)
    return environment


def is_thread_build(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            return any(re.fullmatch(r"QUORIN_SANITIZE:\w+=thread", line.strip()) for line in cache)
    except OSError:
        return False


def programs_of(build, names):
    """The test programs: those named (a path, or a name under the build's Tests folder), else all."""
    folder = os.path.join(build, "Tests")
    if names:
        found = []
        for name in names:
            path = name if os.sep in name else os.path.join(folder, name)
            if not os.access(path, os.X_OK):
                sys.exit("stress: no test program " + path)
            found.append(path)
        return found
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.endswith("Tests") and os.access(os.path.join(folder, name), os.X_OK))


def listed_tests(program, test_filter, environment):
    """The cases of `program` that pass the filter (GoogleTest's own listing)."""
    listing = subprocess.run([program, "--gtest_list_tests", "--gtest_filter=" + test_filter], env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=False)
    cases, suite = [], None
    for line in listing.stdout.splitlines():
        if not line.strip() or line.startswith(("Running main", "Note:")):
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite:
            cases.append(suite + line.split("#")[0].strip())
    return cases


def split_cases(cases, test_filter):
    """(filter, cases, environment) for the cases run with the leak check and for those run without."""
    unchecked = [case for case in cases if fnmatch.fnmatchcase(case, UNCHECKED_LEAKS)]
    checked = [case for case in cases if case not in set(unchecked)]
    positive, _, negative = test_filter.partition("-")
    parts = []
    if checked:
        parts.append((positive + "-" + ":".join(part for part in (negative, UNCHECKED_LEAKS) if part), checked, {}))
    if unchecked:
        parts.append((":".join(unchecked), unchecked, {"ASAN_OPTIONS": "detect_leaks=0:abort_on_error=1"}))
    return parts


class Load:
    """`workers` busy processes for as long as the run lasts; only these are stopped at the end."""

    def __init__(self, workers, cpus):
        self.processes = []
        # Held to the tests' cores, where they are held: the load falls where they run.
        preexec = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
        if workers <= 0:
            self.kind = "none"
            return
        stress = shutil.which("stress-ng")
        if stress:
            self.kind = "stress-ng --cpu %d" % workers
            self.processes.append(subprocess.Popen([stress, "--cpu", str(workers), "--quiet"], stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=preexec))
            return
        self.kind = "%d busy loops" % workers
        # A compiler's mix of work: arithmetic, allocation and branches, never a sleep.
        busy = "import itertools\nfor i in itertools.count():\n    sorted(str(i * 7919 + j) for j in range(500))\n"
        for _ in range(workers):
            self.processes.append(subprocess.Popen([sys.executable, "-c", busy], stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=preexec))

    def stop(self):
        for process in self.processes:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for process in self.processes:
            process.wait()


def run_job(job, environment, timeout, cpus, logs):
    """One process over one shard of one program's filter: (job, failed test names, log path)."""
    program, test_filter, extra, shard, shards, run = job
    env = dict(environment)
    env.update(extra)
    if shards > 1:
        env["GTEST_TOTAL_SHARDS"], env["GTEST_SHARD_INDEX"] = str(shards), str(shard)
    name = os.path.basename(program)
    log = os.path.join(logs, "%s.run%d.shard%d%s.log" % (name, run, shard, ".unchecked" if extra else ""))
    command = [program, "--gtest_filter=" + test_filter]
    preexec = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
    with open(log, "w") as out:
        process = subprocess.Popen(command, env=env, stdout=out, stderr=subprocess.STDOUT, text=True,
                                   start_new_session=True, preexec_fn=preexec, cwd=os.path.dirname(program))
        try:
            code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            code = "timed out"
    failed, running = set(), None
    with open(log, errors="replace") as out:
        for line in out:
            match = FAILED.match(line.rstrip("\n"))
            if match:
                failed.add(match.group(1))
            elif line.startswith("[ RUN      ] "):
                running = line[13:].strip()
            elif line.startswith(("[       OK ] ", "[  FAILED  ] ", "[  SKIPPED ] ")):
                running = None
    if code != 0 and not failed:
        # A sanitizer's report, a crash or the time-out: the case that was running, else the program.
        ended = code if isinstance(code, str) else "exit %d" % code
        failed.add("%s (%s)" % (running, ended) if running else "%s (shard %d): %s" % (name, shard, ended))
    if not failed:
        os.remove(log)
    return job, failed, log


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        cpus.update(range(int(low), int(high or low) + 1))
    return cpus


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", help="a configured and built test folder, e.g. build/asan or build/tsan")
    parser.add_argument("programs", nargs="*", help="test programs (default: every program with cases that pass the filter)")
    parser.add_argument("-n", "--runs", type=int, default=20, help="runs of each program (default 20)")
    parser.add_argument("-j", "--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2),
                        help="test processes at once (default: half the cores)")
    parser.add_argument("--shards", type=int, default=0, help="processes per program and run (default: one per 8 cases)")
    parser.add_argument("--load", type=int, help="busy workers (default: one per core, or per core of --cpus; 0: none)")
    parser.add_argument("--cpus", type=cpu_list, help="cores the tests are held to, e.g. 0-3")
    parser.add_argument("--filter", help="GoogleTest filter (default: %s; in a thread-sanitizer build %s)" % (DEFAULT_FILTER, THREAD_FILTER))
    parser.add_argument("--timeout", type=float, default=900, help="seconds a test process may take (default 900)")
    parser.add_argument("--logs", help="folder for the logs of failed processes (default: a new temporary one)")
    arguments = parser.parse_args()
    if arguments.load is None:
        arguments.load = len(arguments.cpus) if arguments.cpus else os.cpu_count() or 2

    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.abspath(arguments.build)
    environment = test_environment(root)
    logs = arguments.logs or tempfile.mkdtemp(prefix="stress.")
    os.makedirs(logs, exist_ok=True)

    test_filter = arguments.filter or (THREAD_FILTER if is_thread_build(build) else DEFAULT_FILTER)
    plans, cases = [], 0
    for program in programs_of(build, arguments.programs):
        for part_filter, listed, extra in split_cases(listed_tests(program, test_filter, environment), test_filter):
            shards = arguments.shards or max(1, min(len(listed) // 8, os.cpu_count() or 1))
            plans.append((program, part_filter, extra, shards, len(listed)))
            cases += len(listed)
    if not plans:
        sys.exit("stress: no test passes the filter " + test_filter)
    jobs = [(program, test_filter, extra, shard, shards, run) for run in range(arguments.runs)
            for program, test_filter, extra, shards, _ in plans for shard in range(shards)]
    print("stress: %d cases in %d programs, %d runs each (%d processes, %d at once), logs in %s"
          % (cases, len({plan[0] for plan in plans}), arguments.runs, len(jobs), arguments.jobs, logs), flush=True)

    failures = collections.Counter()
    first_log = {}
    load = Load(arguments.load, arguments.cpus)
    print("stress: load: " + load.kind, flush=True)
    start = time.monotonic()
    done = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            running = [pool.submit(run_job, job, environment, arguments.timeout, arguments.cpus, logs) for job in jobs]
            for future in concurrent.futures.as_completed(running):
                job, failed, log = future.result()
                done += 1
                for test in sorted(failed):
                    failures[test] += 1
                    first_log.setdefault(test, log)
                    print("stress: FAILED %s (run %d) %s" % (test, job[5] + 1, log), flush=True)
                if done % max(1, len(jobs) // 20) == 0:
                    print("stress: %d of %d processes, %.0f s" % (done, len(jobs), time.monotonic() - start), flush=True)
    finally:
        load.stop()

    print("stress: %d runs of %d cases in %.0f s" % (arguments.runs, cases, time.monotonic() - start))
    if not failures:
        print("stress: no failure")
        return 0
    print("stress: failed at least once (count of %d runs, first log):" % arguments.runs)
    for test, count in failures.most_common():
        print("  %3d  %s  %s" % (count, test, first_log[test]))
    return 1


if __name__ == "__main__":
    sys.exit(main())
