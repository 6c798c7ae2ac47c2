#!/usr/bin/env python3
"""The Python package's figures, each beside its reference in the same run.

1. In memory: vokra.optimize over every page of a corpus, bytes in and str
   in, beside the C++ engine (build/bench/vokra_bench, its whole-corpus
   benchmarks) over the same pages, taking turns on one core, each the best
   of P passes in CPU time (the machine is shared: time spent waiting for
   the core is not the engine's); and htmlmin (Debian's python3-htmlmin, the pure-Python
   minifier that Debian offers) for S seconds.
2. On disk across a local Dask cluster: vokra.dask.optimize_tree over a copy
   of the corpus with W single-threaded worker processes, beside the
   command-line tool on a copy of the same tree on the same W cores.

Usage (from the repository root, after bash .ci/python.sh and
cmake --build build --target vokra_bench):

    build-python/venv/bin/python bench/python_bench.py CORPUS_DIR [CORPUS_DIR ...]
        [--passes P] [--rounds N] [--seconds S] [--workers 1,4] [--scratch DIR]

Every regular file under a CORPUS_DIR counts as a page, as in vokra_bench.
MB are 10^6 bytes.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import vokra
import vokra.dask

ROOT = Path(__file__).resolve().parent.parent


def load(corpus):
    return [p.read_bytes() for p in sorted(Path(corpus).rglob("*")) if p.is_file()]


def engine_best(bench, corpus, letters, passes, core):
    """The C++ engine's best rate in MB/s over `passes` passes of the corpus."""
    name = "BM_CorpusNoOptions" if not letters else "BM_CorpusAllOptions"
    done = subprocess.run(
        ["taskset", "-c", str(core), str(bench), "--benchmark_filter=^%s$" % name,
         "--benchmark_min_time=0", "--benchmark_repetitions=%d" % passes,
         "--benchmark_format=json"],
        env=dict(os.environ, VOKRA_CORPUS=str(corpus)), capture_output=True, text=True,
        check=True)
    # Google Benchmark divides the bytes by the engine's CPU time.
    return max(run["bytes_per_second"] / 1e6 for run in json.loads(done.stdout)["benchmarks"]
               if run.get("run_type") == "iteration")


def python_best(pages, letters, passes, as_text=False):
    """vokra.optimize's best rate in MB/s over `passes` passes of the pages."""
    if as_text:
        pages = [page.decode("utf-8") for page in pages]
        size = sum(len(page.encode("utf-8")) for page in pages)
    else:
        size = sum(len(page) for page in pages)
    best = 0.0
    for _ in range(passes):
        start = time.thread_time()
        for page in pages:
            vokra.optimize(page, letters)
        best = max(best, size / 1e6 / (time.thread_time() - start))
    return best


def htmlmin_rate(pages, seconds):
    """htmlmin's rate in MB/s over the pages it gets through in `seconds`,
    with its output's share of their size and vokra's on the same pages."""
    import htmlmin
    done = out = ours = 0
    start = time.perf_counter()
    for page in pages:
        text = page.decode("utf-8", "replace")
        out += len(htmlmin.minify(text).encode("utf-8"))
        done += len(text.encode("utf-8"))
        ours += len(vokra.optimize(text).encode("utf-8"))
        if time.perf_counter() - start >= seconds:
            break
    # vokra's passes are in the time too, a hundredth of htmlmin's or less.
    return done / 1e6 / (time.perf_counter() - start), out / done, ours / done


def in_memory(bench, corpus, passes, rounds, seconds):
    pages = load(corpus)
    size = sum(len(p) for p in pages)
    utf8 = [p for p in pages if is_utf8(p)]
    # Both on one core, taking turns; each figure is the best of its passes,
    # the pass least disturbed by the machine's other work.
    core = sorted(os.sched_getaffinity(0))[-1]
    everything = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {core})
    print("\n## In memory: %s, %d pages, %.1f MB (%d pages are UTF-8, for str), core %d, "
          "best of %d passes, CPU time" % (corpus, len(pages), size / 1e6, len(utf8), core, passes))
    print("| Options | Round | C++ engine MB/s | vokra.optimize bytes MB/s | share | "
          "str MB/s | share |")
    print("|---|---|---|---|---|---|---|")
    try:
        for letters in ("", "rdctmsa"):
            for round_ in range(rounds):
                native = engine_best(bench, corpus, letters, passes, core)
                as_bytes = python_best(pages, letters, passes)
                as_text = python_best(utf8, letters, passes, as_text=True)
                print("| %s | %d | %.0f | %.0f | %.2f | %.0f | %.2f |"
                      % (letters or "none", round_ + 1, native, as_bytes, as_bytes / native,
                         as_text, as_text / native), flush=True)
        out = sum(len(vokra.optimize(p)) for p in pages)
        try:
            rate, ratio, ours = htmlmin_rate(pages, seconds)
            print("\nhtmlmin (defaults, str in): %.2f MB/s, output %.3f of the input on the "
                  "pages it got through, vokra's %.3f there; vokra.optimize (no options) on "
                  "all pages: output %.3f, %.0f MB/s (best of %d, same run)"
                  % (rate, ratio, ours, out / size, python_best(pages, "", passes), passes))
        except ImportError:
            print("\nhtmlmin is not installed (apt-get install python3-htmlmin): left out")
    finally:
        os.sched_setaffinity(0, everything)


def is_utf8(page):
    try:
        page.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def on_cluster(cli, corpus, workers, scratch):
    import distributed
    pages = len(vokra.dask.list_pages(corpus))
    print("\n## Across a local Dask cluster: %s, %d pages, no options, no backup" % (corpus, pages))
    print("| Cores | Command line pages/s | Dask cluster pages/s | cluster / command line |")
    print("|---|---|---|---|")
    # The per-page call alone, without a cluster: vokra.run on each page in
    # turn in this process, on one core, beside the command line there.
    one = {sorted(os.sched_getaffinity(0))[0]}
    everything = os.sched_getaffinity(0)
    tree = scratch / "pages"
    shutil.rmtree(tree, ignore_errors=True)
    shutil.copytree(corpus, tree, symlinks=True)
    subprocess.run(["sync"], check=True)
    os.sched_setaffinity(0, one)
    try:
        start = time.perf_counter()
        for page in vokra.dask.list_pages(tree):
            vokra.run(page, threads=1)
        page_by_page = pages / (time.perf_counter() - start)
    finally:
        os.sched_setaffinity(0, everything)
    for count in workers:
        cores = set(sorted(everything)[:count])
        tool_tree = scratch / "tool"
        cluster_tree = scratch / "cluster"
        for tree in (tool_tree, cluster_tree):
            shutil.rmtree(tree, ignore_errors=True)
            shutil.copytree(corpus, tree, symlinks=True)
        subprocess.run(["sync"], check=True)
        start = time.perf_counter()
        subprocess.run(["taskset", "-c", ",".join(map(str, sorted(cores))), str(cli),
                        str(tool_tree)], stdout=subprocess.DEVNULL, check=False)
        tool = pages / (time.perf_counter() - start)
        # The workers inherit this process's cores.
        os.sched_setaffinity(0, cores)
        try:
            cluster = distributed.LocalCluster(n_workers=count, threads_per_worker=1,
                                               processes=True, dashboard_address=None,
                                               silence_logs=40)
            with distributed.Client(cluster) as client:
                client.run(lambda: __import__("vokra"))  # warm the workers
                start = time.perf_counter()
                result = vokra.dask.optimize_tree(client, cluster_tree, batch_size=16)
                elapsed = time.perf_counter() - start
            cluster.close()
        finally:
            os.sched_setaffinity(0, everything)
        assert result.steps_failed == 0 and result.pages == pages
        dask_rate = pages / elapsed
        print("| %d | %.0f | %.0f | %.2f |" % (count, tool, dask_rate, dask_rate / tool),
              flush=True)
    print("\nvokra.run on each page in turn, one process, one core: %.0f pages/s"
          % page_by_page)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpora", nargs="+")
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--passes", type=int, default=5)
    parser.add_argument("--workers", default="1,4", help="core counts; empty: no cluster runs")
    parser.add_argument("--scratch", default="/var/tmp/vokra-python-bench")
    parser.add_argument("--bench", default=str(ROOT / "build" / "bench" / "vokra_bench"))
    parser.add_argument("--cli", default=str(ROOT / "build" / "cli" / "vokra"))
    args = parser.parse_args()
    print("vokra %s, Python %s, load average %.1f" % (
        vokra.__version__, sys.version.split()[0], os.getloadavg()[0]))
    for corpus in args.corpora:
        in_memory(args.bench, corpus, args.passes, args.rounds, args.seconds)
    scratch = Path(args.scratch)
    scratch.mkdir(parents=True, exist_ok=True)
    for corpus in args.corpora if args.workers else []:
        on_cluster(args.cli, corpus, [int(w) for w in args.workers.split(",")], scratch)
    print("\nload average %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
