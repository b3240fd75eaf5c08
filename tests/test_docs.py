"""The site's Python examples run as written, each block on its own as a script in a folder of
its own that sees the repository's data/ (so that `data/...` paths work as in a clone); the API
the reference is generated from carries a docstring on every public function, class and
property; and the hooks render the benchmark data files."""

import ast
import importlib.util
import json
import re
import subprocess
import sys
from pathlib import Path

import pytest
from conftest import child_env
from doc_blocks import python_blocks, why_not_here

ROOT = Path(__file__).resolve().parents[1]
DOCS = ROOT / "docs"
BLOCKS = [
    (f"{page.relative_to(DOCS)}:{number}", block)
    for page in sorted(DOCS.rglob("*.md"))
    for number, block in enumerate(python_blocks(page))
]


def test_the_guides_have_examples():
    pages = {name.split(":")[0] for name, _ in BLOCKS}
    for page in ["index.md", "guides/inputs-and-units.md", "guides/schedule.md"]:
        assert page in pages


@pytest.mark.parametrize("block", [block for _, block in BLOCKS], ids=[name for name, _ in BLOCKS])
def test_docs_block_runs_on_its_own(block, tmp_path):
    reason = why_not_here(block)
    if reason:
        pytest.skip(reason)
    script = tmp_path / "block.py"
    script.write_text(block)
    (tmp_path / "data").symlink_to(ROOT / "data")
    done = subprocess.run(
        [sys.executable, str(script)],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=child_env(),
        timeout=120,
    )
    assert done.returncode == 0, f"{block}\n{done.stderr}"


def _undocumented(path: Path, public) -> list[str]:
    missing = []

    def visit(nodes, prefix):
        for node in nodes:
            if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and public(node.name):
                if ast.get_docstring(node) is None and not node.name.startswith("__"):
                    missing.append(prefix + node.name)
                if isinstance(node, ast.ClassDef):
                    visit(node.body, f"{prefix}{node.name}.")

    visit(ast.parse(path.read_text()).body, "")
    return missing


def test_the_stub_documents_every_function_class_and_property():
    # The stub's private classes are the runtime's event and payload classes; its other
    # private names are helpers for annotations.
    stub = ROOT / "src" / "ambling_heron.pyi"
    assert _undocumented(stub, lambda name: name.startswith(("_Py", "_0")) or name[0] != "_") == []


@pytest.mark.parametrize(
    "module", sorted(p.name for p in (ROOT / "ambling_heron_tools").glob("*.py"))
)
def test_the_companion_documents_every_public_function_and_class(module):
    path = ROOT / "ambling_heron_tools" / module
    assert ast.get_docstring(ast.parse(path.read_text())) is not None or module.startswith("_")
    assert _undocumented(path, lambda name: not name.startswith("_")) == []


def _hooks():
    """The MkDocs hooks of the site, which need mkdocs (the docs extra)."""
    pytest.importorskip("mkdocs")
    spec = importlib.util.spec_from_file_location("docs_hooks", ROOT / "scripts" / "docs_hooks.py")
    hooks = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(hooks)
    return hooks


def test_the_benchmarks_page_shows_each_benchmarks_median(tmp_path):
    hooks = _hooks()

    def aggregate(statistic, real, cpu):
        return {
            "name": f"late/n:200_{statistic}",
            "run_name": "late/n:200",
            "run_type": "aggregate",
            "aggregate_name": statistic,
            "repetitions": 3,
            "real_time": real,
            "cpu_time": cpu,
            "time_unit": "ms",
        }

    def iteration(real):
        return {
            "name": "plain",
            "run_name": "plain",
            "run_type": "iteration",
            "iterations": 10,
            "real_time": real,
            "cpu_time": 1_400_000,
            "time_unit": "ns",
        }

    data = {
        "context": {"date": "2027-01-03T17:00:00+00:00", "num_cpus": 15},
        "benchmarks": [
            aggregate("mean", 2.0, 2.0),
            aggregate("median", 1.5, 1.25),
            aggregate("stddev", 0.1, 0.1),
            iteration(1_500_000),
            iteration(9e9),  # a second repetition without aggregates: the first one stands
        ],
    }
    (tmp_path / "latest.json").write_text(json.dumps(data))
    (tmp_path / "other.json").write_text("[1, 2]")
    page = hooks.bench_results(tmp_path)
    rows = [line for line in page.splitlines() if line.startswith("| `")]
    assert rows == [
        "| `late/n:200` | 1.5 ms | 1.25 ms | median of 3 repetitions |",
        "| `plain` | 1.5 ms | 1.4 ms | one run of 10 iterations |",
    ]
    assert "on 2027-01-03T17:00:00+00:00 (15 CPUs" in page
    assert "other.json` is in neither format this page reads" in page
    assert "No data file yet" in hooks.bench_results(tmp_path / "empty")


def test_the_benchmarks_page_shows_the_mean_gaps_of_quality_runs(tmp_path):
    hooks = _hooks()

    def run(instance, how, seed, gap, lateness=0):
        return {
            "set": "tsptw",
            "instance": instance,
            "n": 21,
            "how": how,
            "limit": 1.0,
            "seed": seed,
            "lateness": lateness,
            "gap_percent": gap,
        }

    rows = [
        run("a", "search", 1, 0.0),
        run("a", "solve", 1, 2.0),
        run("a", "solve", 2, 4.0),  # the instance's solve cell is the mean over seeds: 3.00
        run("b", "search", 1, 1.0),
        run("b", "solve", 1, 9.0, lateness=5),  # infeasible: in no mean, counted as late
    ]
    (tmp_path / "quality.jsonl").write_text("".join(json.dumps(row) + "\n" for row in rows))
    page = hooks.bench_results(tmp_path)
    table = [line for line in page.splitlines() if line.startswith("| ")]
    assert table == [
        "| set | limit | solve, mean gap | search, mean gap |",
        # The set's solve mean is over the feasible runs: (2 + 4) / 2; search's (0 + 1) / 2.
        "| tsptw | 1 s | 3.00 % (1 late) | 0.50 % |",
        "| set | instance | n | limit | solve, mean gap | search, mean gap |",
        "| tsptw | a | 21 | 1 s | 3.00 % | 0.00 % |",
        "| tsptw | b | 21 | 1 s | – (1 late) | 1.00 % |",
    ]


def test_the_readmes_links_reach_files_of_the_repository():
    # Pages that other parts of the project write count as there: the site's build gives them
    # a page of their own until they are.
    expected = ROOT / "scripts" / "docs_hooks.py"
    later = set(re.findall(r'^    "([a-z/-]+\.md)": \($', expected.read_text(), re.M))
    assert later  # the hook's table was found
    links = re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", (ROOT / "README.md").read_text())
    local = [link for link in links if "://" not in link]
    assert len(local) >= 10
    for link in local:
        assert (ROOT / link).exists() or link.removeprefix("docs/") in later, link


def test_the_benchmarks_page_reads_the_results_file_of_make_bench(tmp_path):
    hooks = _hooks()
    results = {  # the layout bench/results.py writes
        "commit": "0123456789ab",
        "date": "2027-01-03T17:00:00+00:00",
        "machine": {"cpus": 2, "mhz_per_cpu": 3000, "load_avg": [1.0, 0.5, 0.25]},
        "solver_bench": {  # in the order of a run with random interleaving
            "distance_only/n:1000": {"real_time": 2.0, "cpu_time": 2.0, "time_unit": "s"},
            "distance_only/n:200": {
                "real_time": 1.5,
                "cpu_time": 1.25,
                "time_unit": "ms",
                "candidates": 320000.0,
                "per_candidate": 4.5e-09,  # an inverted rate: seconds a candidate
            },
        },
        "end_to_end": {
            "descent_seconds": {"distance only n=50": 0.0012},
            "descents_per_second": {"distance only n=100": 1100.4},
            "time_limit_seconds": 5,
        },
    }
    (tmp_path / "latest.json").write_text(json.dumps(results))
    page = hooks.bench_results(tmp_path)
    rows = [line for line in page.splitlines() if line.startswith("| ") and "---" not in line]
    assert rows == [
        "| benchmark | wall time | CPU time | counters |",
        "| `distance_only/n:200` | 1.5 ms | 1.25 ms | candidates 320,000, 4.5 ns a candidate |",
        "| `distance_only/n:1000` | 2 s | 2 s |  |",
        "| figure | value |",
        "| descent, distance only n=50 | 1.2 ms |",
        "| descents a second, distance only n=100 | 1,100 |",
        "| time limit | 5 s |",
    ]
    assert "at commit `0123456789ab` on 2027-01-03T17:00:00+00:00 (2 CPUs at 3000 MHz" in page


def test_links_out_of_the_docs_become_the_files_path(tmp_path):
    hooks = _hooks()
    docs = ROOT / "docs"
    page = "design/performance.md"
    cases = [
        # A repository file outside docs/: its path, as the site cannot link to it.
        ("the [license](../../LICENSE)", "the license (`LICENSE`)"),
        ("in [`pyproject.toml`](../../pyproject.toml)", "in `pyproject.toml`"),
        # Within docs/, missing, or on the web: MkDocs checks or follows them as they are.
        ("[benchmarks](../benchmarks.md#the-last-runs)", None),
        ("[gone](../../no-such-file.txt)", None),
        ("[MkDocs](https://www.mkdocs.org/)", None),
    ]
    for markdown, expected in cases:
        assert hooks.repository_links(markdown, page, docs) == (expected or markdown), markdown
