#!/usr/bin/env python3
"""The table at the end of scripts/bench: one row per benchmark with its wall (real) and CPU time per iteration,
each as the median of its repetitions with their minimum and maximum, and, where bench/CMakeLists.txt pairs it
with a floor, the floor's wall time from the same run and the ratio of the two medians, and the peak resident
memory a benchmark reports of itself (its pico_MB counter: the largest of its repetitions, or their median
where the program writes aggregates only). Reads Google Benchmark's
JSON files, the programs' exit statuses and the database layer's rounds against the mariadb client. A program
whose result file is missing, empty or cut off shows as "failed (no result)". Exits 1 when a program failed or
wrote no result."""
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


class Spread:
    """Median, minimum and maximum of a list of times in milliseconds."""

    def __init__(self, times):
        self.median = statistics.median(times)
        self.low = min(times)
        self.high = max(times)
        self.count = len(times)

    def __str__(self):
        if self.count == 1:
            return fmt(self.median)
        return f"{fmt(self.median)} ({fmt(self.low)}–{fmt(self.high)})"


def timings(path):
    """(name, wall Spread, CPU Spread, error, peak MB or None) of each benchmark of a JSON file, by name; None
    when the file is missing, empty or not a whole JSON document."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    if not isinstance(data, dict):
        return None
    order, runs, medians, errors, peaks = [], {}, {}, {}, {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b.get("name"))
        if name is None:
            continue
        if name not in order:
            order.append(name)
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        if "pico_MB" in b and b.get("aggregate_name") in (None, "max", "median"):
            peaks[name] = max(peaks.get(name, 0.0), float(b["pico_MB"]))
        unit = UNIT_MS.get(b.get("time_unit", "ns"), 1e-6)
        times = (b["real_time"] * unit, b["cpu_time"] * unit)
        if b.get("run_type") == "aggregate":
            # Programs that report aggregates only: the median stands alone.
            if b.get("aggregate_name") == "median":
                medians[name] = times
        else:
            runs.setdefault(name, []).append(times)
    out = []
    # Interleaved repetitions come in a shuffled order: the rows follow the names.
    for name in sorted(order):
        if name in errors:
            out.append((name, None, None, errors[name], None))
        elif name in runs:
            out.append((name, Spread([w for w, _ in runs[name]]), Spread([c for _, c in runs[name]]), "",
                        peaks.get(name)))
        elif name in medians:
            out.append((name, Spread([medians[name][0]]), Spread([medians[name][1]]), "", peaks.get(name)))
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
        found = timings(os.path.join(results, name + ".json"))
        if status != "0" or not found:
            failed = True
            rows.append((name, "", "", "", "", "", "", "",
                         f"failed (exit {status})" if status != "0" else "failed (no result)"))
        by_name = dict((n, wall) for n, wall, _, _, _ in found or [])
        for bench, wall, cpu, error, peak in found or []:
            if error:
                failed = True
                rows.append((name, bench, "", "", "", "", "", "", "failed: " + error))
                continue
            floor = floor_of(bench, pairs)
            floor_wall = by_name.get(floor) if floor else None
            ratio = f"{wall.median / floor_wall.median:.2f}" if floor_wall and floor_wall.median else ""
            rows.append((name, bench, str(wall), str(cpu), floor or "", str(floor_wall) if floor_wall else "", ratio,
                         f"{peak:.0f} MB" if peak is not None else "", "ok"))
    for what in ("insert", "read"):
        program = read_numbers(os.path.join(results, f"db_client.{what}.program"))
        client = read_numbers(os.path.join(results, f"db_client.{what}.client"))
        if program and client:
            p, c = Spread(program), Spread(client)
            rows.append(("velmora_db_bench", f"10,000 rows {what} ({len(program)} rounds)", str(p), "",
                         "mariadb client", str(c), f"{p.median / c.median:.2f}", "", "ok"))
    header = ("program", "benchmark", "wall median (min–max)", "CPU median (min–max)", "floor",
              "floor wall median (min–max)", "ratio", "peak memory", "status")
    # The peak column only where some benchmark tells its peak.
    if not any(r[7] for r in rows):
        header = header[:7] + header[8:]
        rows = [r[:7] + r[8:] for r in rows]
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
