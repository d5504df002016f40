#!/usr/bin/env python3
"""Runs the speed table of the suite as a user meets it and prints it.

Every run is a whole process pinned to one core: the import rows time the
process from its start to its exit (start-up, first touch of fresh memory
and system time included); the engine rows start their benchmark program
anew for every run and take the figure it reports for that run. A row with
a peer (the DXF and STL rows: Debian's python3-ezdxf and python3-stl) runs
ours and the peer in turn, ours-peer-ours-peer..., and takes the ratio
pair by pair, so a drift of the machine's speed moves both alike. One
uncounted warm-up run of each command comes first.

usage: scripts/bench-table.py [BUILD] [--core N] [--runs N] [--rows a,b,...]
                              [--engine-build DIR] [--inputs DIR] [--markdown FILE]

BUILD is a Release build folder holding the benchmark programs (default
build-release), e.g. made with
    SKRV_BUILD_TYPE=Release SKRV_BUILD_DIR=build-release \\
    SKRV_BUILD_TARGETS="skrivane_import_once skrivane_undo_bench \\
      skrivane_slice_bench drvx_slice_bench skrivane_edit_bench \\
      skrivane_capture_bench skrivane_mark_bench" ./scripts/build.sh
The benchmark files are written once into BUILD/bench-inputs (or --inputs)
and kept for later calls. Quote the medians; min and max show the spread,
and a wide one says the machine was busy. Takes about 5 minutes.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH_SCRIPTS = os.path.join(ROOT, "libskrivane", "import", "bench")
# The peers are Debian's packages, which Debian's own interpreter sees
# whatever python3 comes first on the path.
DEBIAN_PYTHON = "/usr/bin/python3"
MB = 1e6
MIB = 1024.0 * 1024.0


class Run:
    def __init__(self, wall, cpu, peak_mib, code, figure=None, counters=None):
        self.wall = wall
        self.cpu = cpu
        self.peak_mib = peak_mib
        self.code = code
        self.figure = figure  # the benchmark's own figure, when it has one
        self.counters = counters or {}


def run_once(argv, out_json=None):
    """One whole process on the core this script runs on; wall from start to
    reaping, peak memory and cpu the kernel's accounting of the finished
    child."""
    with open(os.devnull, "wb") as null:
        start = time.monotonic()
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        child.returncode = os.waitstatus_to_exitcode(status)
    run = Run(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, child.returncode)
    if out_json:
        run.figure, run.counters = benchmark_figure(out_json)
    return run


def benchmark_figure(path):
    """The real time in seconds and the counters of the one benchmark case a
    Google Benchmark JSON report holds (its median when it repeated)."""
    try:
        with open(path) as f:
            cases = json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError):
        return None, {}
    medians = [c for c in cases if c.get("aggregate_name") == "median"]
    plain = [c for c in cases if c.get("run_type", "iteration") == "iteration" and not c.get("error_occurred")]
    picked = medians[:1] or plain
    if not picked:
        return None, {}
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    seconds = statistics.median(c["real_time"] * scale[c.get("time_unit", "ns")] for c in picked)
    skip = {"real_time", "cpu_time", "iterations", "repetitions", "threads", "repetition_index", "family_index",
            "per_family_instance_index"}
    counters = {k: v for k, v in picked[0].items() if isinstance(v, (int, float)) and k not in skip}
    return seconds, counters


def spread(values, fmt="{:.3f}"):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return (fmt + " (" + fmt + "-" + fmt + ")").format(statistics.median(values), min(values), max(values))


class Row:
    """One line of the table: ours, and the peer interleaved with it."""

    def __init__(self, name, goal, argv, size=None, peer=None, peer_name=None, bench_filter=None, show=None):
        self.name = name
        self.goal = goal
        self.argv = argv
        self.size = size  # bytes of the input file, for MB/s
        self.peer = peer
        self.peer_name = peer_name
        self.bench_filter = bench_filter  # a Google Benchmark case: its own figure counts
        self.show = show  # how the benchmark's figure is shown: (runs) -> (figure text, unit text)

    def command(self, out_json):
        if not self.bench_filter:
            return self.argv
        return self.argv + ["--benchmark_filter=" + self.bench_filter, "--benchmark_out_format=json",
                            "--benchmark_out=" + out_json]


def measure(row, runs, scratch):
    out_json = os.path.join(scratch, "case.json") if row.bench_filter else None
    ours, peers = [], []
    for i in range(runs + 1):  # the first pair warms the page cache
        a = run_once(row.command(out_json), out_json)
        b = run_once(row.peer) if row.peer else None
        if i == 0:
            continue
        ours.append(a)
        if b:
            peers.append(b)
    return ours, peers


def import_show(row, ours):
    seconds = [r.wall for r in ours]
    rate = row.size / MB / statistics.median(seconds)
    return spread(seconds) + " s", "{:.0f} MB/s ({:.0f}-{:.0f})".format(rate, row.size / MB / max(seconds),
                                                                      row.size / MB / min(seconds))


def seconds_show(ours):
    return spread([r.figure for r in ours]) + " s", ""


def ms_show(ours):
    return spread([None if r.figure is None else r.figure * 1e3 for r in ours], "{:.2f}") + " ms", ""


def points_show(ours):
    rates = [r.counters.get("points") for r in ours]
    return spread([r.figure for r in ours]) + " s", spread([None if v is None else v / 1e6 for v in rates],
                                                           "{:.1f}") + " M points/s"


def peer_show(row, ours, peers):
    if not peers:
        return "-"
    ratios = [p.wall / o.wall for o, p in zip(ours, peers)]
    return "{} {} s; ours {}x as fast".format(row.peer_name, spread([p.wall for p in peers], "{:.2f}"),
                                           spread(ratios, "{:.1f}"))


# The input each import row reads; the engine rows make their own.
INPUT_OF_ROW = {"startup": "tiny", "dxf": "dxf", "svg": "svg", "hpgl": "hpgl", "xyz": "xyz", "gerber": "gerber",
                "stl": "stl"}
INPUT_NAMES = {"svg": "paths.svg", "xyz": "points.xyz", "hpgl": "pairs.hpgl", "gerber": "board.gbr", "stl": "grid.stl",
               "dxf": "drawing.dxf", "tiny": "tiny.dxf"}


def input_paths(folder):
    return {kind: os.path.join(folder, name) for kind, name in INPUT_NAMES.items()}


def write_inputs(build, folder, kinds):
    """The benchmark files of the given kinds, written once and kept."""
    os.makedirs(folder, exist_ok=True)
    once = os.path.join(build, "bench", "skrivane_import_once")
    files = input_paths(folder)
    for kind in ("svg", "xyz", "hpgl", "gerber", "stl"):
        path = files[kind]
        if kind in kinds and not os.path.exists(path):
            print("writing", path, flush=True)
            subprocess.run([once, "--write", kind, path + ".part"], check=True)
            os.replace(path + ".part", path)
    dxf = files["dxf"]
    if "dxf" in kinds and not os.path.exists(dxf):
        print("writing", dxf, "(ezdxf, a minute or so)", flush=True)
        subprocess.run([DEBIAN_PYTHON, os.path.join(BENCH_SCRIPTS, "dxf_bench_drawing.py"), dxf + ".part.dxf", "0.06"],
                       check=True)
        os.replace(dxf + ".part.dxf", dxf)
    # A drawing of one line: what starting the process alone costs.
    tiny = files["tiny"]
    if "tiny" in kinds and not os.path.exists(tiny):
        with open(tiny, "w") as f:
            f.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n")


def build_type(folder):
    """CMAKE_BUILD_TYPE of a build folder, None when it has no cache."""
    try:
        with open(os.path.join(folder, "CMakeCache.txt")) as f:
            kind = [l.split("=", 1)[1].strip() for l in f if l.startswith("CMAKE_BUILD_TYPE:")]
    except OSError:
        return None
    return kind[0] if kind else ""


def rows_for(build, engine_build, files):
    once = os.path.join(build, "bench", "skrivane_import_once")
    bench = os.path.join(engine_build, "bench")
    size = lambda kind: os.path.getsize(files[kind]) if os.path.exists(files[kind]) else 0
    walk = [DEBIAN_PYTHON, os.path.join(BENCH_SCRIPTS, "dxf_bench_walk.py"), files["dxf"]]
    stl_read = [DEBIAN_PYTHON, os.path.join(BENCH_SCRIPTS, "stl_bench_read.py"), files["stl"]]
    return [
        ("startup", Row("start-up (a one-line DXF)", "-", [once, files["tiny"]])),
        ("dxf", Row("DXF import, {:.1f} MB".format(size("dxf") / MB), ">= 50 MB/s, >= 10x ezdxf",
                    [once, files["dxf"]], size("dxf"), walk, "ezdxf")),
        ("svg", Row("SVG import, {:.1f} MB".format(size("svg") / MB), ">= 20 MB/s", [once, files["svg"]],
                    size("svg"))),
        ("hpgl", Row("HPGL import, {:.1f} MB".format(size("hpgl") / MB), ">= 20 MB/s", [once, files["hpgl"]],
                     size("hpgl"))),
        ("xyz", Row("XYZ import, {:.1f} MB".format(size("xyz") / MB), ">= 20 MB/s", [once, files["xyz"]],
                    size("xyz"))),
        ("gerber", Row("Gerber import, {:.1f} MB".format(size("gerber") / MB), ">= 20 MB/s",
                       [once, files["gerber"]], size("gerber"))),
        ("stl", Row("binary STL, 1 M triangles", "<= 0.5 s, not slower than numpy-stl", [once, files["stl"]],
                    size("stl"), stl_read, "numpy-stl")),
        ("undo_step", Row("undo step, 100,000 elements", "<= 0.5 s", [os.path.join(bench, "skrivane_undo_bench")],
                          bench_filter="^BM_UndoStep/100000", show=seconds_show)),
        ("undo", Row("undo, 100,000 elements", "<= 1 s", [os.path.join(bench, "skrivane_undo_bench")],
                     bench_filter="^BM_Undo/100000", show=seconds_show)),
        ("slice_group", Row("slice group, 1 M triangles, 1,000 layers", "<= 2 s",
                            [os.path.join(bench, "skrivane_slice_bench")],
                            bench_filter="^BM_SliceMillionTriangles/", show=seconds_show)),
        ("slice_close", Row("slice and close, shuffled triangles", "<= 1 s",
                            [os.path.join(bench, "drvx_slice_bench")],
                            bench_filter="^BM_SliceAndCloseLayers/layers:1000/shuffled:1", show=seconds_show)),
        ("optimise", Row("optimise a hatch of 100,000 lines", "<= 1 s", [os.path.join(bench, "skrivane_edit_bench")],
                         bench_filter="^BM_OptimiseHatch/100000/", show=seconds_show)),
        ("camera", Row("camera frame 1920 x 1080 into 4:3", "<= 10 ms",
                       [os.path.join(bench, "skrivane_capture_bench")],
                       bench_filter="^captureCycle/1920/1080/300/", show=ms_show)),
        ("marking", Row("marking 1,000,000 points", ">= 14 M points/s, peak <= 120 MiB",
                        [os.path.join(bench, "skrivane_mark_bench")], bench_filter="^BM_MarkProject",
                        show=points_show)),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build-release"))
    parser.add_argument("--core", type=int, default=1, help="the core every timed process is pinned to")
    parser.add_argument("--runs", type=int, default=5, help="counted runs of each command (at least 5)")
    parser.add_argument("--rows", help="only these rows, comma-separated (names as in the first column of --list)")
    parser.add_argument("--list", action="store_true", help="list the rows' names and end")
    parser.add_argument("--engine-build", help="take the engine rows' programs from this build folder (default BUILD)")
    parser.add_argument("--inputs", help="where the benchmark files are kept (default BUILD/bench-inputs)")
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    engine_build = os.path.abspath(args.engine_build or build)
    once = os.path.join(build, "bench", "skrivane_import_once")
    if not os.access(once, os.X_OK):
        sys.exit("no {}: build the benchmark programs first (see --help)".format(once))
    inputs = args.inputs or os.path.join(build, "bench-inputs")
    rows = rows_for(build, engine_build, input_paths(inputs))
    if args.list:
        for key, row in rows:
            print(key, "-", row.name)
        return
    if args.rows:
        wanted = args.rows.split(",")
        unknown = set(wanted) - {k for k, _ in rows}
        if unknown:
            sys.exit("unknown rows: " + ", ".join(sorted(unknown)))
        rows = [(k, r) for k, r in rows if k in wanted]
    missing = [r.argv[0] for _, r in rows if not os.access(r.argv[0], os.X_OK)]
    if missing:
        sys.exit("missing programs: " + " ".join(missing))
    # Only the inputs of the chosen rows are written (the DXF takes ezdxf a minute).
    write_inputs(build, inputs, {INPUT_OF_ROW[k] for k, _ in rows if k in INPUT_OF_ROW})
    chosen = {k for k, _ in rows}
    rows = [(k, r) for k, r in rows_for(build, engine_build, input_paths(inputs)) if k in chosen]
    # Which build each kind of row times goes into the table's heading.
    import_rows = any(k in INPUT_OF_ROW for k in chosen)
    engine_rows = any(k not in INPUT_OF_ROW for k in chosen)
    used = ([("import", build)] if import_rows else []) + ([("engine", engine_build)] if engine_rows else [])
    builds = []
    for what, folder in used:
        kind = build_type(folder)
        if kind is not None and kind != "Release":
            print("note: the {} rows' build {} is a {} build, not Release".format(what, folder, kind or "untyped"),
                  file=sys.stderr)
        builds.append("{} rows {} ({})".format(what, folder, kind or "unknown type"))
    if args.runs < 5:
        print("note: fewer than 5 runs do not make a figure to quote", file=sys.stderr)

    # The script itself sits on the core too: the programs it starts inherit
    # it, and it only waits while they run. Pinning each program from a
    # forked copy of the script instead added tens of milliseconds a run.
    os.sched_setaffinity(0, {args.core})
    load = os.getloadavg()
    header = "| work | goal | median (min-max) | rate | peak MiB | peer in the same run |"
    lines = ["pinned to core {}, {} runs each after one warm-up, load average {:.2f} {:.2f} {:.2f} at the start".format(
        args.core, args.runs, *load), "; ".join(builds), "", header, "|---|---|---|---|---|---|"]
    print("\n".join(lines), flush=True)
    with tempfile.TemporaryDirectory(prefix="bench-table-") as scratch:
        for key, row in rows:
            ours, peers = measure(row, args.runs, scratch)
            failed = [r.code for r in ours if r.code != 0]
            if row.bench_filter:
                figure, rate = row.show(ours)
            else:
                figure, rate = import_show(row, ours) if row.size else (spread([r.wall for r in ours]) + " s", "")
            line = "| {} | {} | {} | {} | {} | {} |".format(row.name, row.goal, figure, rate or "-",
                                                         spread([r.peak_mib for r in ours], "{:.0f}"),
                                                         peer_show(row, ours, peers))
            if failed:
                line += " exit codes {}".format(failed)
            lines.append(line)
            print(line, flush=True)
    load = os.getloadavg()
    tail = "load average at the end {:.2f} {:.2f} {:.2f}".format(*load)
    lines += ["", tail]
    print("\n" + tail)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
