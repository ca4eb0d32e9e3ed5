#!/usr/bin/env python3
"""Runs the benchmark program and prints the figures that matter, each against its target.

A figure divides one benchmark by its peer. The machine's speed drifts over a long run, so
the two are measured side by side: each round runs the program once per figure with only
that figure's benchmarks, the figure is computed from that run, and the printed value is
the median of the rounds.

usage: bench/ratios.py [path/to/didu_bench] [--repetitions N]
"""
import json
import re
import statistics
import subprocess
import sys

PLAIN = "BM_PlainEntryToMemory"


def ns(run, name):
    return run[name]["cpu_time"]  # every benchmark reports in nanoseconds


def per_second(run, name):
    return run[name]["items_per_second"]


def per_byte(run, name):
    return 1.0 / run[name]["bytes_per_second"]


def spread_names(prefix):
    return [f"{prefix}/kind:{kind}/bytes:{size}" for kind in (0, 1) for size in (1 << 10, 10 << 20)]


def spread(run, prefix):
    figures = [per_byte(run, name) for name in spread_names(prefix)]
    pairs = [(figures[0], figures[1]), (figures[2], figures[3])]
    return max(max(a, b) / min(a, b) for a, b in pairs)


def throughput(threads):
    names = [f"BM_TextFileThroughput/async:{mode}/threads:{threads}/real_time" for mode in (1, 0)]
    return names, lambda r: per_second(r, names[0]) / per_second(r, names[1])


def scaling(benchmark, handlers):
    names = [f"{benchmark}<{handlers}>/real_time/threads:{threads}" for threads in (2, 1)]
    return names, lambda r: per_second(r, names[0]) / per_second(r, names[1])


def quotient(numerator, denominator, divisor=1):
    return [numerator, denominator], lambda r: ns(r, numerator) / divisor / ns(r, denominator)


def figures():
    """(label, (benchmarks, value of a run of them), target) in the order printed."""
    text_file = "BM_PlainEntryToTextFile/lines:0"
    return [
        ("1. plain entry to memory / spdlog", quotient(PLAIN, "BM_SpdlogEntryToMemory"), "<= 1.0"),
        ("2. text file / bare open-append-close", quotient(text_file, "BM_BareOpenAppendClose"), "<= 1.15"),
        ("2. text file / bare open-lock-append-close (the sharing check's floor)",
         quotient(text_file, "BM_BareOpenLockAppendClose"), "(shown)"),
        ("2. text file / spdlog file sink flushing every entry",
         quotient(text_file, "BM_SpdlogFileFlushEveryEntry"), "(shown)"),
        ("3. object, per entry / plain entry", quotient("BM_ObjectWithEightPropertiesToMemory", PLAIN, 9), "<= 1.5"),
        ("4. text file: 1 million lines / empty", quotient("BM_PlainEntryToTextFile/lines:1000000", text_file),
         "<= 1.1"),
        ("4. StripHTML per byte: 10 MB vs 1 KB (worst kind)",
         (spread_names("BM_StripHTML"), lambda r: spread(r, "BM_StripHTML")), "<= 2"),
        ("4. tag language per byte: 10 MB vs 1 KB (worst kind)",
         (spread_names("BM_TagLanguage"), lambda r: spread(r, "BM_TagLanguage")), "<= 2"),
        ("5. allocations per plain entry", ([PLAIN], lambda r: r[PLAIN]["allocs/entry"]), "<= 3"),
        ("5. allocations per object entry",
         (["BM_ObjectWithEightPropertiesToMemory"], lambda r: r["BM_ObjectWithEightPropertiesToMemory"]["allocs/entry"]),
         "(shown)"),
        ("6. fragmented heap / tidy heap", quotient("BM_PlainEntryToMemoryFragmentedHeap", PLAIN), "<= 1.1"),
        ("7. INI load per byte: 16 MiB vs 16 KB (crafted file)",
         (["BM_IniLoad/bytes:16777216", "BM_IniLoad/bytes:16384"],
          lambda r: per_byte(r, "BM_IniLoad/bytes:16777216") / per_byte(r, "BM_IniLoad/bytes:16384")), "<= 2"),
        ("7. INI lookup: 16 MiB file vs 16 KB file",
         quotient("BM_IniLookup/bytes:16777216", "BM_IniLookup/bytes:16384"), "(shown)"),
        ("8. JSON handler entry into memory / text handler's",
         quotient("BM_JsonHandlerEntryIntoMemory", "BM_TextHandlerEntryIntoMemory"), "<= 1.5"),
        ("8. terminal handler entry into memory (coloured) / text handler's",
         quotient("BM_TerminalHandlerEntryIntoMemory", "BM_TextHandlerEntryIntoMemory"), "<= 1.5"),
        ("8. terminal handler entry to /dev/null (coloured) / bare write of the line",
         quotient("BM_PlainEntryToTerminalHandler/pipe:0/colour:1", "BM_BareWriteToDevNull"), "(shown)"),
        ("8. HTML handler row / text handler line, both without the logger",
         quotient("BM_HtmlHandlerRowIntoMemory", "BM_TextHandlerLineIntoMemory"), "(shown)"),
        ("9. asynchronous text-file entry, cost to the caller / spdlog basic file sink",
         quotient("BM_AsynchronousTextFileEntry", "BM_SpdlogBasicFileSink"), "<= 1.5"),
        ("9. text-file throughput, 1 thread: asynchronous / synchronous", throughput(1), ">= 10"),
        ("9. text-file throughput, 8 threads: asynchronous / synchronous", throughput(8), ">= 10"),
        ("9. allocations per asynchronous text-file entry",
         (["BM_AsynchronousTextFileEntry"], lambda r: r["BM_AsynchronousTextFileEntry"]["allocs/entry"]), "(shown)"),
        ("10. one logger, text file handler per thread: 2 threads / 1 thread",
         scaling("BM_SharedLoggerThroughput", "TFileHandlers"), ">= 1.6"),
        ("10. a logger per thread, text file handler each: 2 threads / 1 thread (the ceiling)",
         scaling("BM_OwnLoggerThroughput", "TFileHandlers"), "(shown)"),
        ("10. one logger, in-memory line per thread: 2 threads / 1 thread",
         scaling("BM_SharedLoggerThroughput", "TMemoryHandlers"), ">= 1.6"),
        ("10. a logger per thread, in-memory line each: 2 threads / 1 thread (the ceiling)",
         scaling("BM_OwnLoggerThroughput", "TMemoryHandlers"), "(shown)"),
        ("11. {}-formatted entry (an int, a double) / spdlog's logger.debug of the same",
         quotient("BM_FormattedEntryToMemory", "BM_SpdlogFormattedEntryToMemory"), "<= 1.3"),
    ]


def run(program, names):
    pattern = "^(" + "|".join(re.escape(name) for name in names) + ")$"
    output = subprocess.run(
        [program, f"--benchmark_filter={pattern}", "--benchmark_format=json", "--benchmark_min_time=0.5"],
        check=True, capture_output=True, text=True).stdout
    results = {entry["run_name"]: entry for entry in json.loads(output)["benchmarks"]}
    missing = set(names) - set(results)
    if missing:
        sys.exit(f"the program has no benchmark {', '.join(sorted(missing))}")
    return results


def main():
    args = sys.argv[1:]
    repetitions = 5
    if "--repetitions" in args:
        at = args.index("--repetitions")
        repetitions = int(args[at + 1])
        del args[at:at + 2]
    program = args[0] if args else "build-bench/bench/didu_bench"

    values = {}  # figure label: its value in each round
    times = {}  # benchmark: its time in each run
    rates = {}  # benchmark counting entries: its thousands of entries per second in each run
    for _ in range(repetitions):
        for label, (names, value_of), _target in figures():
            results = run(program, names)
            values.setdefault(label, []).append(value_of(results))
            for name, entry in results.items():
                if "items_per_second" in entry:
                    rates.setdefault(name, []).append(entry["items_per_second"] / 1000)
                else:
                    times.setdefault(name, []).append(entry["cpu_time"])

    print(f"Medians of {repetitions} rounds, CPU time; each figure from runs of its own benchmarks.\n")
    print("| figure | measured | target |")
    print("|---|---|---|")
    for label, _benchmarks, target in figures():
        print(f"| {label} | {statistics.median(values[label]):.2f} | {target} |")
    print("\n| benchmark | ns per iteration |")
    print("|---|---|")
    for name, measured in times.items():
        print(f"| {name} | {statistics.median(measured):.0f} |")
    print("\n| benchmark | thousands of entries per second |")
    print("|---|---|")
    for name, measured in rates.items():
        print(f"| {name} | {statistics.median(measured):.0f} |")


if __name__ == "__main__":
    main()
