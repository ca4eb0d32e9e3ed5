#!/usr/bin/env python3
"""Runs the benchmark program, repeated, and prints the figures that matter as ratios of
medians measured in the same run, each against its target.

usage: bench/ratios.py [path/to/didu_bench] [--repetitions N]
"""
import json
import subprocess
import sys


def run(program, repetitions):
    output = subprocess.run(
        [program, f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json", "--benchmark_min_time=0.5"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for entry in json.loads(output)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            medians[entry["run_name"]] = entry
    return medians


def main():
    args = sys.argv[1:]
    repetitions = 5
    if "--repetitions" in args:
        at = args.index("--repetitions")
        repetitions = int(args[at + 1])
        del args[at:at + 2]
    program = args[0] if args else "build-bench/bench/didu_bench"
    m = run(program, repetitions)

    def ns(name):
        return m[name]["cpu_time"]  # every benchmark reports in nanoseconds

    def per_second(name):
        return m[name]["items_per_second"]

    def per_byte(name):
        return 1.0 / m[name]["bytes_per_second"]

    def spread(prefix):
        figures = [per_byte(f"{prefix}/kind:{kind}/bytes:{size}") for kind in (0, 1)
                   for size in (1 << 10, 10 << 20)]
        pairs = [(figures[0], figures[1]), (figures[2], figures[3])]
        return max(max(a, b) / min(a, b) for a, b in pairs)

    plain = ns("BM_PlainEntryToMemory")
    rows = [
        ("1. plain entry to memory / spdlog", plain / ns("BM_SpdlogEntryToMemory"), "<= 1.0"),
        ("2. text file / bare open-append-close",
         ns("BM_PlainEntryToTextFile/lines:0") / ns("BM_BareOpenAppendClose"), "<= 1.15"),
        ("2. text file / bare open-lock-append-close (the sharing check's floor)",
         ns("BM_PlainEntryToTextFile/lines:0") / ns("BM_BareOpenLockAppendClose"), "(shown)"),
        ("2. text file / spdlog file sink flushing every entry",
         ns("BM_PlainEntryToTextFile/lines:0") / ns("BM_SpdlogFileFlushEveryEntry"), "(shown)"),
        ("3. object, per entry / plain entry", ns("BM_ObjectWithEightPropertiesToMemory") / 9 / plain, "<= 1.5"),
        ("4. text file: 1 million lines / empty",
         ns("BM_PlainEntryToTextFile/lines:1000000") / ns("BM_PlainEntryToTextFile/lines:0"), "<= 1.1"),
        ("4. StripHTML per byte: 10 MB vs 1 KB (worst kind)", spread("BM_StripHTML"), "<= 2"),
        ("4. tag language per byte: 10 MB vs 1 KB (worst kind)", spread("BM_TagLanguage"), "<= 2"),
        ("5. allocations per plain entry", m["BM_PlainEntryToMemory"]["allocs/entry"], "<= 3"),
        ("5. allocations per object entry", m["BM_ObjectWithEightPropertiesToMemory"]["allocs/entry"], "(shown)"),
        ("6. fragmented heap / tidy heap", ns("BM_PlainEntryToMemoryFragmentedHeap") / plain, "<= 1.1"),
        ("7. INI load per byte: 16 MiB vs 16 KB (crafted file)",
         per_byte("BM_IniLoad/bytes:16777216") / per_byte("BM_IniLoad/bytes:16384"), "<= 2"),
        ("7. INI lookup: 16 MiB file vs 16 KB file",
         ns("BM_IniLookup/bytes:16777216") / ns("BM_IniLookup/bytes:16384"), "(shown)"),
        ("8. JSON handler entry into memory / text handler's",
         ns("BM_JsonHandlerEntryIntoMemory") / ns("BM_TextHandlerEntryIntoMemory"), "<= 1.5"),
        ("8. terminal handler entry into memory (coloured) / text handler's",
         ns("BM_TerminalHandlerEntryIntoMemory") / ns("BM_TextHandlerEntryIntoMemory"), "<= 1.5"),
        ("8. terminal handler entry to /dev/null (coloured) / bare write of the line",
         ns("BM_PlainEntryToTerminalHandler/pipe:0/colour:1") / ns("BM_BareWriteToDevNull"), "(shown)"),
        ("8. HTML handler row / text handler line, both without the logger",
         ns("BM_HtmlHandlerRowIntoMemory") / ns("BM_TextHandlerLineIntoMemory"), "(shown)"),
        ("9. asynchronous text-file entry, cost to the caller / spdlog basic file sink",
         ns("BM_AsynchronousTextFileEntry") / ns("BM_SpdlogBasicFileSink"), "<= 1.5"),
        ("9. text-file throughput, 1 thread: asynchronous / synchronous",
         per_second("BM_TextFileThroughput/async:1/threads:1/real_time")
         / per_second("BM_TextFileThroughput/async:0/threads:1/real_time"), ">= 10"),
        ("9. text-file throughput, 8 threads: asynchronous / synchronous",
         per_second("BM_TextFileThroughput/async:1/threads:8/real_time")
         / per_second("BM_TextFileThroughput/async:0/threads:8/real_time"), ">= 10"),
        ("9. allocations per asynchronous text-file entry", m["BM_AsynchronousTextFileEntry"]["allocs/entry"],
         "(shown)"),
    ]
    print(f"Medians of {repetitions} runs, CPU time.\n")
    print("| figure | measured | target |")
    print("|---|---|---|")
    for name, value, target in rows:
        print(f"| {name} | {value:.2f} | {target} |")
    print("\n| benchmark | ns per iteration |")
    print("|---|---|")
    for name, entry in m.items():
        print(f"| {name} | {entry['cpu_time']:.0f} |")


if __name__ == "__main__":
    main()
