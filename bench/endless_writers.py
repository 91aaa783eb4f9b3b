#!/usr/bin/env python3
"""Report size and peak memory of a whole suite run against a tool that never stops writing.

The tool under test is replaced by one that writes lines endlessly on both standard output and
standard error, so that each of the nine cases times out (TARV_TOOL_TIMEOUT=3) with both streams
kept up to the output limit. For each report format the whole report is written to a file; the
script prints `<format>: report <bytes> bytes, peak <kilobytes> KiB resident, <seconds> s` and
exits non-zero when a report reaches 10 MB or the peak 400 MB.
"""
import argparse
import os
import stat
import sys
import tempfile
import time

REPORT_GOAL_BYTES = 10 * 1000 * 1000
PEAK_GOAL_KIB = 400 * 1000 * 1000 // 1024

WRITER = """#!/bin/sh
yes 'an endless line on standard error' >&2 &
exec yes 'an endless line on standard output'
"""


def write_tool(directory):
    path = os.path.join(directory, "tarv")
    with open(path, "w") as tool:
        tool.write(WRITER)
    os.chmod(path, stat.S_IRWXU)
    return path


def run_suite(suite, tool, report_path, report_format, timeout):
    """Runs the whole suite with its report in report_path; returns (seconds, peak KiB, status)."""
    # JUnit is one of the formats the command line takes only with -Z unstable-options.
    env = dict(os.environ, TARV_BINARY=tool, TARV_TOOL_TIMEOUT=str(timeout), TARV_TEST_UNSTABLE="1")
    env.pop("TARV_TEST_TOOL_TIMEOUT_MS", None)
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, report_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0),
    ]
    argv = [suite, "-Z", "unstable-options", "--format", report_format]
    start = time.perf_counter()
    pid = os.posix_spawn(suite, argv, env, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, status


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--suite", default="target/release/golden_tarv")
    parser.add_argument("--timeout", type=int, default=3, help="TARV_TOOL_TIMEOUT, seconds")
    parser.add_argument("--formats", nargs="+", default=["pretty", "junit"])
    args = parser.parse_args()
    within_goals = True
    with tempfile.TemporaryDirectory() as scratch:
        tool = write_tool(scratch)
        for report_format in args.formats:
            report = os.path.join(scratch, "report." + report_format)
            seconds, peak_kib, status = run_suite(
                os.path.abspath(args.suite), tool, report, report_format, args.timeout)
            size = os.path.getsize(report)
            print(f"{report_format}: report {size} bytes, peak {peak_kib} KiB resident, "
                  f"{seconds:.1f} s (wait status {status})")
            within_goals &= size < REPORT_GOAL_BYTES and peak_kib < PEAK_GOAL_KIB
    return 0 if within_goals else 1


if __name__ == "__main__":
    sys.exit(main())
