#!/usr/bin/python3
"""The Dask example of the README: a million query lines answered in partitions on a
local cluster of two worker processes must join to exactly the answers of one direct
`pelmora-lookup --batch` run, as text and as JSON.

    dask_batch_test.py PELMORA-LOOKUP DATASET-DIR
"""
import importlib.util
import itertools
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from dask.distributed import Client, LocalCluster

LINES = 1_000_000
EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "dask" / "pelmora_batch.py"


def load_example():
    found = importlib.util.spec_from_file_location("pelmora_batch", EXAMPLE)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def query_lines(dataset_dir):
    """ZIP codes, places with their state, and lines the lookup answers with an error,
    repeated up to a million lines."""
    zips, places = [], []
    for name in ("geonames-us-postal-codes.txt", "us-territories-postal-codes.txt"):
        with open(Path(dataset_dir) / name, "rb") as table:
            for n, row in enumerate(table):
                fields = row.rstrip(b"\n").split(b"\t")
                if len(fields) < 5:
                    continue
                zips.append(fields[1])
                if n % 11 == 0 and fields[4]:
                    places.append(fields[2] + b"\t" + fields[4])
    odd = [b"627", b"00000", b"", b"   ", b"springfield\til", b"zzzz\ttx", b"\xe9t\xe9\tIL",
           b"62701\r", b"x" * 70_000]
    pool = itertools.cycle(zips + places + odd)
    return b"".join(next(pool) + b"\n" for _ in range(LINES))


def main():
    lookup, dataset_dir = sys.argv[1], sys.argv[2]
    example = load_example()
    failures = 0
    with tempfile.TemporaryDirectory() as work, \
            LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                         dashboard_address=None) as cluster, Client(cluster) as client:
        pids = set(client.run(os.getpid).values())
        if len(pids) < 2 or os.getpid() in pids:
            print(f"FAIL: expected two worker processes, got {pids}")
            return 1
        queries = Path(work) / "queries.txt"
        queries.write_bytes(query_lines(dataset_dir))
        for options in ([], ["--json"]):
            direct = subprocess.run([lookup, "--batch", *options], stdin=open(queries, "rb"),
                                    capture_output=True, check=True).stdout
            joined = Path(work) / "joined.txt"
            partitions = example.run_batch(client, lookup, queries, joined,
                                           blocksize=1 << 19, options=options)
            answers = joined.read_bytes()
            count = answers.count(b"\n")
            name = " ".join(["--batch", *options])
            if partitions < 8:
                print(f"FAIL: {name}: only {partitions} partitions")
                failures += 1
            elif answers != direct:
                print(f"FAIL: {name}: the {partitions} partitions' answers differ from one "
                      f"direct run ({len(answers)} bytes against {len(direct)})")
                failures += 1
            elif count != LINES:
                print(f"FAIL: {name}: {count} answer lines for {LINES}")
                failures += 1
            else:
                print(f"ok: {name}: {LINES} lines in {partitions} partitions on "
                      f"{len(pids)} workers, the same {len(answers)} bytes as one run")
    print(f"{2 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
