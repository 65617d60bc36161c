#!/usr/bin/env python3
"""The table at the end of scripts/bench: one row per benchmark with its median and, where bench/CMakeLists.txt
pairs it with a floor, the floor's median from the same run and the ratio. Reads Google Benchmark's JSON files,
the programs' exit statuses and the database layer's rounds against the mariadb client. Exits 1 when a program
failed or wrote no result."""
import json
import os
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def fmt(ms):
    if ms is None:
        return ""
    if ms >= 1000:
        return f"{ms / 1000:.2f} s"
    if ms >= 1:
        return f"{ms:.2f} ms"
    return f"{ms * 1000:.1f} µs"


def medians(path):
    """Median real time in milliseconds of each benchmark of a JSON file, in the order first run."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    order, runs, aggregate, errors = [], {}, {}, {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if name not in order:
            order.append(name)
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        ms = b["real_time"] * UNIT_MS.get(b.get("time_unit", "ns"), 1e-6)
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                aggregate[name] = ms
        else:
            runs.setdefault(name, []).append(ms)
    out = []
    for name in order:
        if name in errors:
            out.append((name, None, errors[name]))
        elif name in aggregate:
            out.append((name, aggregate[name], ""))
        elif name in runs:
            out.append((name, statistics.median(runs[name]), ""))
    return out


def floor_of(name, pairs):
    for run, floor in pairs:
        if name == run:
            return floor
        if name.startswith(run + "/"):
            return floor + name[len(run):]
    return None


def read_numbers(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [float(line) for line in f if line.strip()]
    except (OSError, ValueError):
        return []


def main(manifest, results, summary):
    rows, failed = [], False
    with open(manifest, encoding="utf-8") as f:
        programs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for fields in programs:
        name = fields[0]
        pairs = [p.split("=", 1) for p in (fields[2].split() if len(fields) > 2 else []) if "=" in p]
        status_file = os.path.join(results, name + ".status")
        if not os.path.exists(status_file):
            continue  # left out by the filter
        with open(status_file, encoding="utf-8") as f:
            status = f.read().strip()
        json_file = os.path.join(results, name + ".json")
        found = medians(json_file) if os.path.exists(json_file) else []
        if status != "0" or not found:
            failed = True
            rows.append((name, "", "", "", "", "", f"failed (exit {status})" if status != "0" else "failed (no result)"))
        by_name = dict((n, ms) for n, ms, _ in found)
        for bench, ms, error in found:
            if error:
                failed = True
                rows.append((name, bench, "", "", "", "", "failed: " + error))
                continue
            floor = floor_of(bench, pairs)
            floor_ms = by_name.get(floor) if floor else None
            ratio = f"{ms / floor_ms:.2f}" if floor_ms else ""
            rows.append((name, bench, fmt(ms), floor or "", fmt(floor_ms), ratio, "ok"))
    for what in ("insert", "read"):
        program = read_numbers(os.path.join(results, f"db_client.{what}.program"))
        client = read_numbers(os.path.join(results, f"db_client.{what}.client"))
        if program and client:
            p, c = statistics.median(program), statistics.median(client)
            rows.append(("velmora_db_bench", f"10,000 rows {what} ({len(program)} rounds)", fmt(p), "mariadb client",
                         fmt(c), f"{p / c:.2f}", "ok"))
    header = ("program", "benchmark", "median", "floor", "floor median", "ratio", "status")
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    table = "\n".join(lines) + "\n"
    with open(summary, "w", encoding="utf-8") as f:
        f.write(table)
    print("\n" + table, end="")
    print(f"(written to {summary})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
