#!/usr/bin/python3
"""Answers a list of queries too large for one machine with `pelmora-lookup --batch` on
a Dask cluster: the list is read in partitions, each partition is piped through one
pelmora-lookup on a worker, and the answers land in OUTPUT in the input's order.

    pelmora_batch.py [--scheduler ADDRESS | --workers N] [--blocksize BYTES] [--json]
                     LOOKUP INPUT OUTPUT

LOOKUP (pelmora-lookup, with its data files beside it or under --data-dir), INPUT
and OUTPUT must be reachable under the same paths on every worker. Without
--scheduler a local cluster of N worker processes runs the job.
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import dask.bag
from dask.distributed import Client, LocalCluster

# Latin-1 maps every byte to one character and back, so the lines pass unchanged.
ENCODING = "latin-1"


def lookup_partition(lines, command):
    """Pipes one partition's lines through one pelmora-lookup --batch run."""
    text = "".join(line if line.endswith("\n") else line + "\n" for line in lines)
    run = subprocess.run(command, input=text.encode(ENCODING), capture_output=True,
                         check=False)
    if run.returncode != 0:
        raise RuntimeError(f"{command[0]} exit status {run.returncode}: "
                           f"{run.stderr.decode(ENCODING).strip()}")
    # One answer line per query line.
    return run.stdout.decode(ENCODING).split("\n")[:-1]


def run_batch(client, lookup, input_path, output_path, blocksize=1 << 20, options=()):
    """Answers INPUT into OUTPUT on the cluster of CLIENT; gives the partition count."""
    command = [str(lookup), "--batch", *options]
    lines = dask.bag.read_text(str(input_path), blocksize=blocksize, encoding=ENCODING)
    answers = lines.map_partitions(lookup_partition, command)
    with tempfile.TemporaryDirectory(dir=Path(output_path).parent) as parts:
        # Zero-padded names keep the partitions' order when they are joined.
        written = answers.to_textfiles(f"{parts}/*.txt", name_function=lambda i: f"{i:08d}",
                                       encoding=ENCODING, last_endline=True, compute=False)
        client.gather(client.compute(written))
        with open(output_path, "wb") as out:
            for part in sorted(Path(parts).iterdir()):
                with open(part, "rb") as piece:
                    shutil.copyfileobj(piece, out)
    return lines.npartitions


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of the local cluster (default 2)")
    parser.add_argument("--blocksize", type=int, default=1 << 20,
                        help="bytes of input per partition (default 1 MiB)")
    parser.add_argument("--json", action="store_true", help="answer as JSON lines")
    parser.add_argument("lookup")
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()
    options = ["--json"] if args.json else []
    if args.scheduler:
        with Client(args.scheduler) as client:
            count = run_batch(client, args.lookup, args.input, args.output,
                              args.blocksize, options)
    else:
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            count = run_batch(client, args.lookup, args.input, args.output,
                              args.blocksize, options)
    print(f"{count} partitions answered into {args.output}", file=sys.stderr)


if __name__ == "__main__":
    main()
