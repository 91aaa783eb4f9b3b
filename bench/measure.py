#!/usr/bin/env python3
"""Side-by-side timings of the runner against its floors and against GoogleTest.

Each comparison runs its two programs alternately, repetition after repetition, so that a
machine busy with other work slows both alike; the ratio is taken per repetition and printed
as its median with the smallest and largest: `name: ratio (min .. max)`. Absolute figures go
to standard error.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def drain(read_end, sink):
    """Empties the pipe into sink until its writer closes it. The bytes move inside the kernel
    (splice), so that the reader costs the measured program little more than its wake-ups."""
    while os.splice(read_end, sink, 1 << 16):
        pass


def run(argv, env_additions=None):
    """Runs argv with standard output on a pipe that is drained here and standard error on
    /dev/null; returns (wall seconds, peak resident kilobytes, wait status)."""
    env = dict(os.environ)
    env.update(env_additions or {})
    read_end, write_end = os.pipe()
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_DUP2, write_end, 1),
        (os.POSIX_SPAWN_DUP2, devnull, 2),
        (os.POSIX_SPAWN_CLOSE, read_end),
    ]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    os.close(write_end)
    drain(read_end, devnull)
    os.close(devnull)
    os.close(read_end)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    return elapsed, usage.ru_maxrss, status


def run_for_peak_memory(launcher, argv, env_additions=None):
    """Like run, but the peak resident kilobytes are those of argv alone, as the small launcher
    saw them: a child started from here would count this script's own memory as well."""
    fd, told = tempfile.mkstemp()
    os.close(fd)
    try:
        elapsed, _, status = run([launcher, told] + argv, env_additions)
        with open(told) as report:
            fields = report.read().split()
        if status != 0 or len(fields) != 2:
            return elapsed, 0, status or 1
        return elapsed, int(fields[0]), int(fields[1])
    finally:
        os.unlink(told)


def check(name, result):
    if result[2] != 0:
        sys.exit(f"{name}: exited with wait status {result[2]}")
    return result


def compare(name, reps, first, second, value=lambda r: r[0]):
    """Runs first and second alternately (swapping which goes first each time); returns the
    per-repetition ratios of value(first) / value(second) and both series."""
    ratios, a_values, b_values = [], [], []
    for rep in range(reps):
        pair = [None, None]
        order = (0, 1) if rep % 2 == 0 else (1, 0)
        for which in order:
            pair[which] = check(name, (first, second)[which]())
        a_values.append(value(pair[0]))
        b_values.append(value(pair[1]))
        ratios.append(a_values[-1] / b_values[-1])
    return ratios, a_values, b_values


def show(name, ratios, detail=""):
    print(f"{name}: {statistics.median(ratios):.3f} ({min(ratios):.3f} .. {max(ratios):.3f})",
          flush=True)
    if detail:
        print(f"  {name}: {detail}", file=sys.stderr, flush=True)


def ms(values):
    return f"{statistics.median(values) * 1000:.1f} ms"


TRANSCRIPT = """Three cheap commands of the tool, as a case of its own.

  $ tarv setup p
  READY:p
  $ tarv list
  p
  $ tarv stop p
  STOPPED:p
"""

# What both floors below do first, as cheaply as bash can: every directory the tool works in
# made by one mkdir, each with the tool's settings file as the suite writes it, under $base,
# which one rm removes at the end.
MAKE_HOMES = r"""base=$(mktemp -d)
settings=()
for ((i = 0; i < count; i++)); do settings+=("$base/$i/.ruvize"); done
mkdir -p "${settings[@]}"
for ((i = 0; i < count; i++)); do
  printf '{"env":{"TARV":"%s","LIVE":"%s live"},"hooks":{}}' "$tool" "$tool" \
    >"$base/$i/.ruvize/settings.json"
done
"""

# The floor of the transcripts' work, as cheap as bash makes it: the homes, then for each one a
# subshell (a fork, no new bash) that runs the same three commands in it, one after the other.
FLOOR = r"""#!/bin/bash
tool=$1
count=$2
""" + MAKE_HOMES + r"""for ((i = 0; i < count; i++)); do
  home=$base/$i
  (
    cd "$home"
    export HOME="$home" USERPROFILE="$home" FYR_HOME="$home/.fyr" TARV="$tool" LIVE="$tool live"
    "$tool" setup p
    "$tool" list
    "$tool" stop p
  ) </dev/null >/dev/null 2>&1
done
rm -rf "$base"
"""


# The floor of the design: one new bash per transcript running the same three commands, as many
# at once as the runner has workers, and no homes made one by one (the same directories).
LANES_FLOOR = r"""#!/bin/bash
tool=$1
count=$2
lanes=$3
""" + MAKE_HOMES + r"""seq 0 $((count - 1)) | xargs -P "$lanes" -I{} bash -c '
  exec </dev/null
  home=$1/$2
  cd "$home"
  export HOME="$home" USERPROFILE="$home" FYR_HOME="$home/.fyr" TARV="$0" LIVE="$0 live"
  "$0" setup p
  "$0" list
  "$0" stop p
  true' "$tool" "$base" {} >/dev/null 2>&1
status=$?
rm -rf "$base"
exit $status
"""


def measure_transcripts(args, exe, tool):
    """Two hundred generated transcripts of three commands each against the plain bash floor,
    on one worker and on the default count; then the format's own cost on a 10,000-line one."""
    with tempfile.TemporaryDirectory() as scratch:
        cases = os.path.join(scratch, "cases")
        os.mkdir(cases)
        for i in range(200):
            with open(os.path.join(cases, f"t{i:03d}.t"), "w") as f:
                f.write(TRANSCRIPT)
        floor_script = os.path.join(scratch, "floor.sh")
        with open(floor_script, "w") as f:
            f.write(FLOOR)
        lanes_script = os.path.join(scratch, "lanes.sh")
        with open(lanes_script, "w") as f:
            f.write(LANES_FLOOR)
        env = {"BENCH_TRANSCRIPTS": cases, "TARV_BINARY": tool}
        floor = lambda: run(["/bin/bash", floor_script, tool, "200"])
        one = lambda: run([exe("bench_transcript_cases"), "--test-threads", "1"], env)
        ratios, a, b = compare("transcripts_one_worker_vs_floor", args.reps, one, floor)
        show("transcripts_one_worker_vs_floor", ratios,
             f"200 transcripts on one worker {ms(a)}, bash floor {ms(b)}")
        default = lambda: run([exe("bench_transcript_cases")], env)
        ratios, a, b = compare("transcripts_default_workers_vs_floor", args.reps, default, floor)
        show("transcripts_default_workers_vs_floor", ratios,
             f"200 transcripts on the default workers {ms(a)}, bash floor {ms(b)}")
        lanes = lambda: run(["/bin/bash", lanes_script, tool, "200", str(os.cpu_count())])
        ratios, a, b = compare("transcripts_default_workers_vs_lanes_floor", args.reps, default,
                               lanes)
        show("transcripts_default_workers_vs_lanes_floor", ratios,
             f"200 transcripts on the default workers {ms(a)}, a bash per file on as many "
             f"lanes {ms(b)}")

        large = os.path.join(scratch, "large")
        os.mkdir(large)
        large_file = os.path.join(large, "large.t")
        with open(large_file, "w") as f:
            # 10,000 lines of the tool's cheap commands: 19 perches set up, then listed 498
            # times.
            f.write("Nineteen perches, listed again and again.\n\n")
            perches = [f"p{n:02d}" for n in range(19)]
            for perch in perches:
                f.write(f"  $ tarv setup {perch}\n  READY:{perch}\n")
            for _ in range(498):
                f.write("  $ tarv list\n" + "".join(f"  {perch}\n" for perch in perches))
        whole = []
        own = []
        for _ in range(args.reps):
            seconds, _, status = run([exe("bench_transcript_cases")],
                                     {"BENCH_TRANSCRIPTS": large, "TARV_BINARY": tool})
            if status != 0:
                sys.exit("the 10,000-line transcript failed")
            whole.append(seconds)
            done = subprocess.run([exe("bench_transcript_compare"), large_file],
                                  capture_output=True, text=True, check=True)
            own.append(float(done.stdout))
        show("transcript_10k_lines_parse_and_compare_share",
             [o / w for o, w in zip(own, whole)],
             f"parse and compare {ms(own)}, the whole case {ms(whole)}")


SLEEPER = """A case that takes {seconds} s, as a slow golden case would.

  $ sleep {seconds}
"""


def measure_shards(args, exe, tool):
    """Forty transcripts (four of 0.8 s, thirty-six of 0.1 s) run as four shards one after the
    other, each on one worker, split by the stride and by a timings file of those durations; the
    longest shard against the even split of 1.7 s, which is how long a CI of four machines waits."""
    slow = {f"t{i:02d}" for i in (0, 4, 8, 12)}  # all four in shard 0 by the stride
    with tempfile.TemporaryDirectory() as scratch:
        cases = os.path.join(scratch, "cases")
        os.mkdir(cases)
        timings = []
        for i in range(40):
            stem = f"t{i:02d}"
            seconds = 0.8 if stem in slow else 0.1
            with open(os.path.join(cases, stem + ".t"), "w") as f:
                f.write(SLEEPER.format(seconds=seconds))
            timings.append(f'{{"name":"golden_{stem}","ms":{int(seconds * 1000)}}}\n')
        timings_file = os.path.join(scratch, "timings.jsonl")
        with open(timings_file, "w") as f:
            f.write("".join(sorted(timings)))
        even = (4 * 0.8 + 36 * 0.1) / 4

        def shard_seconds(extra):
            """The wall time of each of the four shards, run one after the other."""
            seconds = []
            for index in range(4):
                env = {"BENCH_TRANSCRIPTS": cases, "TARV_BINARY": tool, "TEST_TOTAL_SHARDS": "4",
                       "TEST_SHARD_INDEX": str(index)}
                env.update(extra)
                seconds.append(check("shards", run(
                    [exe("bench_transcript_cases"), "--test-threads", "1"], env))[0])
            return seconds

        for label, extra in (("timed", {"TARV_TEST_TIMINGS": timings_file}), ("stride", {})):
            runs = [shard_seconds(extra) for _ in range(max(1, args.reps // 2))]
            longest = [max(shards) for shards in runs]
            show(f"shards_{label}_longest_vs_even", [t / even for t in longest],
                 f"longest of 4 shards {ms(longest)} against the even {even * 1000:.0f} ms")
            # The cost of each case beyond its sleep (its home, its bash) is the same whichever
            # shard runs it; against the mean shard of the same run, only the split is measured.
            show(f"shards_{label}_longest_vs_mean", [max(s) / statistics.mean(s) for s in runs],
                 f"mean shard {ms([statistics.mean(s) for s in runs])}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the Release build tree")
    parser.add_argument("--reps", type=int, default=7, help="repetitions of the long runs")
    parser.add_argument("--short-reps", type=int, default=30, help="repetitions of short runs")
    parser.add_argument("--only", nargs="+", default=[], metavar="PREFIX",
                        help="measure only the lines whose names start with one of these")
    args = parser.parse_args()
    wanted = lambda name: not args.only or any(name.startswith(p) for p in args.only)
    build = os.path.abspath(args.build)
    exe = lambda name: os.path.join(build, name)
    tool = exe("tarv")

    # The suite against the same tool runs from a bare launcher; every run, pipelines included,
    # starts the tool of this tree, in the suite and in the launcher alike.
    # The launcher knows the nine compiled cases only; the transcripts are measured below.
    golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "golden", "tarv")
    skip_transcripts = []
    for name in sorted(os.listdir(golden)):
        if name.endswith(".t"):
            skip_transcripts += ["--skip", "golden_" + name[:-2]]
    if wanted("suite_vs_bare"):
        suite = lambda: run([exe("golden_tarv")] + skip_transcripts, {"TARV_BINARY": tool})
        bare = lambda: run([exe("bench_bare_launcher"), tool])
        ratios, a, b = compare("suite_vs_bare", args.short_reps, suite, bare)
        show("suite_vs_bare", ratios, f"suite {ms(a)}, bare launcher {ms(b)}")

    # Ten thousand trivial cases against one thread started and joined per case.
    synthetic = exe("bench_synthetic_cases")
    floor = exe("bench_thread_floor")
    gtest = lambda: run([exe("bench_gtest_10k")])
    serial_ours = lambda: run([synthetic, "--test-threads", "1"], {"BENCH_CASES": "10000"})
    serial_floor = lambda: run([floor, "10000", "1"])
    if wanted("per_case_overhead"):
        for label, width in (("serial", 1), ("parallel", 2)):
            ours = lambda: run([synthetic, "--test-threads", str(width)], {"BENCH_CASES": "10000"})
            bare_threads = lambda: run([floor, "10000", str(width)])
            ratios, a, b = compare(f"per_case_overhead_{label}", args.reps, ours, bare_threads)
            show(f"per_case_overhead_{label}", ratios, f"runner {ms(a)}, thread floor {ms(b)}")
            # For context: the floor that also writes the report's pieces, each as soon as it is
            # known, which is what the report must do; the runner's own cost is what remains.
            writing = lambda: run([floor, "--report", "10000", str(width)])
            ratios, a, b = compare(f"per_case_overhead_{label}_vs_writing_floor", args.reps, ours,
                                   writing)
            show(f"per_case_overhead_{label}_vs_writing_floor", ratios,
                 f"runner {ms(a)}, thread floor writing the report {ms(b)}")
    if wanted("gtest_per_case_overhead"):
        ratios, a, b = compare("gtest_per_case_overhead_serial", args.reps, gtest, serial_floor)
        show("gtest_per_case_overhead_serial", ratios, f"GoogleTest {ms(a)}, thread floor {ms(b)}")

    # Two hundred cases of 5 ms each against the ideal schedule, and against the thread floor
    # sleeping alike, which shows how long a 5 ms sleep really takes on this machine.
    if wanted("parallel_efficiency"):
        for workers in (2, 8):
            ideal = 200 * 0.005 / workers
            env = {"TARV_TEST_THREADS": str(workers), "BENCH_CASES": "200", "BENCH_SLEEP_MS": "5"}
            ours = lambda: run([synthetic], env)
            sleeping_floor = lambda: run([floor, "200", str(workers), "5"])
            ratios, a, b = compare(f"parallel_efficiency_{workers}", args.reps, ours, sleeping_floor)
            show(f"parallel_efficiency_{workers}_workers", [t / ideal for t in a],
                 f"{ms(a)} against the ideal {ideal * 1000:.0f} ms")
            show(f"parallel_efficiency_{workers}_workers_vs_floor", ratios,
                 f"runner {ms(a)}, thread floor sleeping alike {ms(b)}")

    # Listing start-up against GoogleTest listing nine tests.
    if wanted("startup"):
        ours = lambda: run([exe("golden_tarv"), "--list"])
        theirs = lambda: run([exe("bench_gtest_nine"), "--gtest_list_tests"])
        ratios, a, b = compare("startup", args.short_reps, ours, theirs)
        show("startup", ratios, f"golden_tarv --list {ms(a)}, GoogleTest {ms(b)}")

    if wanted("transcript"):
        measure_transcripts(args, exe, tool)

    if wanted("shards"):
        measure_shards(args, exe, tool)

    # The diff a failed output check prints, on 8 MiB outputs, against a budget of one second.
    if wanted("golden_diff"):
        diff_seconds = {"scattered": [], "everywhere": []}
        for _ in range(args.reps):
            done = subprocess.run([exe("bench_golden_diff"), "8"], capture_output=True, text=True,
                                  check=True)
            for line in done.stdout.splitlines():
                shape, seconds = line.split()
                diff_seconds[shape].append(float(seconds))
        for shape, seconds in diff_seconds.items():
            show(f"golden_diff_8_mib_{shape}", seconds, f"{ms(seconds)} per diff")

    # Peak resident memory of the ten-thousand-case runs.
    if wanted("peak_memory"):
        launcher = exe("bench_peak_memory")
        ours = lambda: run_for_peak_memory(launcher, [synthetic, "--test-threads", "1"],
                                           {"BENCH_CASES": "10000"})
        theirs = lambda: run_for_peak_memory(launcher, [exe("bench_gtest_10k")])
        ratios, a, b = compare("peak_memory", max(3, args.reps // 2), ours, theirs,
                               value=lambda r: r[1])
        show("peak_memory", ratios,
             f"runner {statistics.median(a) / 1024:.1f} MiB, GoogleTest {statistics.median(b) / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
