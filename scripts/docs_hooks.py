"""MkDocs hooks for the documentation site (mkdocs.yml names this file).

- The module is compiled, so its API reference is read from the stub: griffe finds a stub-only
  module as a package, so the stub is laid out as build/docs/stub/ambling_heron/__init__.pyi.
- The schedule guide's picture is drawn at build time by the companion's own plot.
- The benchmarks page renders the data file that `make bench` writes.
- A page that another part of the project writes and that is not there yet gets a short page
  saying so, so that the site builds either way.
"""

from __future__ import annotations

import inspect
import io
import json
import re
import shutil
import sys
from pathlib import Path
from typing import Any

from mkdocs.structure.files import File, Files

ROOT = Path(__file__).resolve().parents[1]
STUB = ROOT / "build" / "docs" / "stub" / "ambling_heron" / "__init__.pyi"
BENCH_RESULTS = ROOT / "bench" / "results"
BENCH_MARKER = "<!-- bench results -->"
TOOLS_MARKER = "<!-- tools modules -->"
SCHEDULE_PICTURE = "guides/delivery-day.png"

# Pages written elsewhere in the project, with what each is about.
EXPECTED_PAGES = {
    "guides/scaling-out.md": (
        "Scaling out",
        "`best_of`, process pools and Dask: many solves at once, and the best of k.",
    ),
    "guides/threads-and-interpreters.md": (
        "Threads and interpreters",
        "What a solve holds while it runs: the interpreter lock, threads, free-threaded builds "
        "and sub-interpreters.",
    ),
    "guides/local-time.md": (
        "Local time",
        "Operating hours and windows in a time zone, with `ambling_heron_tools.local_time`.",
    ),
    "design/fast-evaluator.md": (
        "The fast evaluator",
        "What each part of the fast evaluator caches, its invariants, how a candidate is judged "
        "and how to add a move.",
    ),
}


def _lay_out_stub() -> None:
    STUB.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(ROOT / "src" / "ambling_heron.pyi", STUB)


# At import, before mkdocstrings reads anything: the hook is loaded with the configuration.
_lay_out_stub()


def on_files(files: Files, config: Any) -> Files:
    for uri, (title, about) in EXPECTED_PAGES.items():
        if files.get_file_from_path(uri) is None:
            page = f"# {title}\n\n{about}\n\nThis page is not written yet.\n"
            files.append(File.generated(config, uri, content=page))
    files.append(File.generated(config, SCHEDULE_PICTURE, content=_schedule_picture()))
    return files


def _schedule_picture() -> bytes:
    """The delivery day of the examples, solved with one descent and drawn by plot()."""
    sys.path.insert(0, str(ROOT / "examples"))
    try:
        from delivery_day import STOPS, inputs
    finally:
        sys.path.pop(0)
    import ambling_heron
    from ambling_heron_tools.plot import plot

    day = inputs()
    result = ambling_heron.solve(**day)
    # The windows, and the clock of Lisbon (which keeps UTC in winter), where plot takes them.
    options: dict[str, Any] = {}
    parameters = inspect.signature(plot).parameters
    if "time_windows" in parameters:
        options["time_windows"] = day["time_windows"]
    if "clock" in parameters:
        options["clock"] = "Europe/Lisbon"
    coordinates = [(stop.lon, stop.lat) for stop in STOPS]
    figure = plot(result, coordinates, [stop.name for stop in STOPS], **options)
    png = io.BytesIO()
    figure.savefig(png, format="png", dpi=80)
    return png.getvalue()


# A Markdown link to a relative target, [text](target), outside code.
LINK = re.compile(r"\[([^\]\n]+)\]\(([^()\s#]+)(#[^()\s]*)?\)")


def repository_links(markdown: str, page_path: str, docs_dir: Path) -> str:
    """A link from a page to a file of the repository outside docs/ cannot be followed on the
    site, which holds docs/ alone: it becomes the file's path as code after the link's text.
    Links within docs/ are left to MkDocs, which checks them."""

    def replace(match: re.Match[str]) -> str:
        text, target = match.group(1), match.group(2)
        if "://" in target or target.startswith(("mailto:", "/")):
            return match.group(0)
        resolved = ((docs_dir / page_path).parent / target).resolve()
        if resolved.is_relative_to(docs_dir.resolve()) or not resolved.exists():
            return match.group(0)
        path = resolved.relative_to(ROOT).as_posix()
        return text if path in text else f"{text} (`{path}`)"

    return LINK.sub(replace, markdown)


def on_page_markdown(markdown: str, page: Any, config: Any, files: Files) -> str:
    markdown = repository_links(markdown, page.file.src_uri, Path(config["docs_dir"]))
    if BENCH_MARKER in markdown:
        markdown = markdown.replace(BENCH_MARKER, bench_results(BENCH_RESULTS))
    return markdown.replace(TOOLS_MARKER, tools_reference())


def tools_reference() -> str:
    """One mkdocstrings section per public module of the companion, so that a new module is in
    the reference without an edit here; the private _errors holds InternalError."""
    package = ROOT / "ambling_heron_tools"
    names = ["_errors"] + sorted(
        path.stem for path in package.glob("*.py") if not path.stem.startswith("_")
    )
    sections = []
    for name in names:
        title = "errors" if name == "_errors" else name
        sections.append(
            f"## {title}\n\n::: ambling_heron_tools.{name}\n"
            "    options:\n      show_root_heading: false\n      show_root_toc_entry: false\n"
            "      heading_level: 3\n"
        )
    return "\n".join(sections)


def _time(value: float, unit: str) -> str:
    nanoseconds = value * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]
    for scale, name in ((1e9, "s"), (1e6, "ms"), (1e3, "µs")):
        if nanoseconds >= scale:
            return f"{nanoseconds / scale:.3g} {name}"
    return f"{nanoseconds:.3g} ns"


def bench_results(folder: Path) -> str:
    """Every JSON file in the folder, latest.json (the results file of `make bench`) first, each
    either that results file or Google Benchmark's own JSON output; then the gaps of every
    JSON-lines file of quality runs (bench/search_quality.py)."""
    paths = sorted(folder.glob("*.json"), key=lambda path: (path.name != "latest.json", path.name))
    sections = [bench_tables(path) for path in paths] or [bench_tables(folder / "latest.json")]
    sections += [quality_tables(path) for path in sorted(folder.glob("*.jsonl"))]
    return "\n".join(sections)


def _mean(values: list[float]) -> float:
    return sum(values) / len(values)


def quality_tables(path: Path) -> str:
    """Markdown for runs of bench/search_quality.py, one JSON object a line: the mean gap to the
    best-known value per set and limit for each way of solving, then per instance. A TSPTW run
    with lateness is infeasible: it counts in neither gap, and its cell says how many were."""
    shown = path.relative_to(ROOT) if path.is_relative_to(ROOT) else path
    rows = [json.loads(line) for line in path.read_text().splitlines() if line.strip()]
    rows = [row for row in rows if {"set", "instance", "how", "limit", "gap_percent"} <= set(row)]
    if not rows:
        return f"`{shown}` holds no runs.\n"
    hows = sorted({row["how"] for row in rows}, key=lambda how: (how != "solve", how))
    runs: dict[tuple[Any, ...], list[dict[str, Any]]] = {}
    for row in rows:
        runs.setdefault((row["set"], row["instance"], row["limit"], row["how"]), []).append(row)

    def cell(group: list[dict[str, Any]]) -> str:
        feasible = [row["gap_percent"] for row in group if not row.get("lateness")]
        late = len(group) - len(feasible)
        text = f"{_mean(feasible):.2f} %" if feasible else "–"
        return text + (f" ({late} late)" if late else "")

    header = " | ".join(f"{how}, mean gap" for how in hows)
    lines = [
        f"From `{shown}`, written by `bench/search_quality.py`: the gap of each run's cost to the "
        "best-known value, on one core per run; the mean over instances and seeds.",
        "",
        f"| set | limit | {header} |",
        "|---|---:|" + "---:|" * len(hows),
    ]
    for family, limit in sorted({(key[0], key[2]) for key in runs}):
        cells = [
            cell(
                [
                    row
                    for key, group in runs.items()
                    if (key[0], key[2], key[3]) == (family, limit, how)
                    for row in group
                ]
            )
            for how in hows
        ]
        lines.append(f"| {family} | {limit:g} s | " + " | ".join(cells) + " |")
    lines += [
        "",
        f"| set | instance | n | limit | {header} |",
        "|---|---|---:|---:|" + "---:|" * len(hows),
    ]
    for family, instance, limit in sorted({key[:3] for key in runs}):
        n = runs[next(key for key in runs if key[:3] == (family, instance, limit))][0].get("n", "")
        cells = [cell(runs.get((family, instance, limit, how), [])) for how in hows]
        lines.append(f"| {family} | {instance} | {n} | {limit:g} s | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def _natural(name: str) -> list[Any]:
    """A sort key that orders the numbers in a benchmark's name by value (n:50 before n:100)."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


def _number(value: float) -> str:
    return f"{value:,.0f}" if abs(value) >= 1000 else f"{value:.3g}"


def _counter(name: str, value: float) -> str:
    # Google Benchmark's inverted rates (per_candidate, per_descent) are seconds per item.
    if name.startswith("per_"):
        return f"{_time(value, 's')} a {name.removeprefix('per_')}"
    return f"{name.replace('_', ' ')} {_number(value)}"


def _label(group: str) -> str:
    return group.replace("_per_second", " a second").removesuffix("_seconds").replace("_", " ")


def _figure(group: str, value: float) -> str:
    if group.endswith("_seconds"):
        return _time(value, "s")
    return _number(value)


def results_tables(shown: Any, data: dict[str, Any]) -> str:
    """Markdown for the results file of `make bench` (bench/results.py): the commit and the
    machine, each core benchmark's median with its counters, and the end-to-end figures."""
    machine = data.get("machine", {})
    load = machine.get("load_avg")
    lines = [
        f"From `{shown}`, written by `make bench` at commit `{data.get('commit', '?')}` on"
        f" {data.get('date', 'an unknown date')} ({machine.get('cpus', '?')} CPUs at"
        f" {machine.get('mhz_per_cpu', '?')} MHz"
        + (f", load average {', '.join(f'{x:.2f}' for x in load)}" if load else "")
        + f"; the Google Benchmark library reports a {machine.get('library_build_type', '?')}"
        " build of itself). Times are medians of the repetitions.",
        "",
        "| benchmark | wall time | CPU time | counters |",
        "|---|---:|---:|---|",
    ]
    for name, figures in sorted(data["solver_bench"].items(), key=lambda item: _natural(item[0])):
        unit = figures.get("time_unit", "ns")
        counters = ", ".join(
            _counter(key, value)
            for key, value in figures.items()
            if key not in {"real_time", "cpu_time", "time_unit"}
        )
        lines.append(
            f"| `{name}` | {_time(figures['real_time'], unit)} |"
            f" {_time(figures['cpu_time'], unit)} | {counters} |"
        )
    end_to_end = data.get("end_to_end", {})
    if end_to_end:
        lines += ["", "Through Python (`bench/end_to_end.py`):", ""]
        lines += ["| figure | value |", "|---|---:|"]
        for group, figures in end_to_end.items():
            if isinstance(figures, dict):
                for name, value in figures.items():
                    lines.append(f"| {_label(group)}, {name} | {_figure(group, value)} |")
            else:
                lines.append(f"| {_label(group)} | {_figure(group, figures)} |")
    return "\n".join(lines) + "\n"


def bench_tables(path: Path) -> str:
    """Markdown for a Google Benchmark JSON file: the machine, then one row per benchmark with
    its median (or its single run) of wall and CPU time."""
    shown = path.relative_to(ROOT) if path.is_relative_to(ROOT) else path
    if not path.exists():
        return (
            f"No data file yet: `make bench` writes `{shown}`, and this page shows it when the "
            "site is built again.\n"
        )
    data = json.loads(path.read_text())
    if isinstance(data, dict) and "solver_bench" in data:
        return results_tables(shown, data)
    if not isinstance(data, dict) or "benchmarks" not in data:
        return f"`{shown}` is in neither format this page reads; read it as it is.\n"
    context = data.get("context", {})
    lines = [
        f"From `{shown}`, written by `make bench` on {context.get('date', 'an unknown date')}"
        f" ({context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz;"
        f" the Google Benchmark library reports a {context.get('library_build_type', 'unknown')}"
        " build of itself).",
        "",
        "| benchmark | wall time | CPU time | of |",
        "|---|---:|---:|---|",
    ]
    rows: dict[str, dict[str, Any]] = {}
    for entry in data.get("benchmarks", []):
        name = entry.get("run_name", entry["name"])
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") != "median":
                continue
            of = f"median of {entry.get('repetitions', '?')} repetitions"
        elif name in rows:
            continue  # the first repetition stands for a run without aggregates
        else:
            of = f"one run of {entry.get('iterations', '?')} iterations"
        rows[name] = dict(entry, of=of)
    for name, entry in rows.items():
        unit = entry.get("time_unit", "ns")
        lines.append(
            f"| `{name}` | {_time(entry['real_time'], unit)} | {_time(entry['cpu_time'], unit)}"
            f" | {entry['of']} |"
        )
    return "\n".join(lines) + "\n"
