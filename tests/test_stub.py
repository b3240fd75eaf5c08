"""The stub describes the module as it is, the classes stubtest cannot reach included."""

import ast
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
from conftest import child_env

import ambling_heron
from instances import TWO_STOPS

STUB = Path(__file__).resolve().parents[1] / "src" / "ambling_heron.pyi"


def stub_classes():
    tree = ast.parse(STUB.read_text())
    classes = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and not node.name.startswith("_"):  # typing helpers
            members = [item.name for item in node.body if isinstance(item, ast.FunctionDef)]
            members += [item.target.id for item in node.body if isinstance(item, ast.AnnAssign)]
            classes[node.name] = (sorted(set(members) - {"__new__"}), [ast.unparse(b) for b in node.bases])
    return classes


def runtime_classes():
    result = ambling_heron.solve(
        TWO_STOPS["distance_matrix"], [[0, 1800], [1800, 0]], [3600, 3600],
        [[(0, 0)], [(7200, 7300)]],
    )
    classes = {"PyOutput": ambling_heron.PyOutput}
    for ev in result.schedule:
        classes[type(ev).__name__] = type(ev)
        classes[type(ev._0).__name__] = type(ev._0)
    event = type(result.schedule[0]).__mro__[1]
    classes["PyEvent"] = event
    return classes


def test_every_class_is_in_the_stub_with_its_members():
    stub = stub_classes()
    runtime = runtime_classes()
    assert set(runtime) == set(stub)
    for name, cls in runtime.items():
        members, bases = stub[name]
        own = sorted(
            key for key in vars(cls)
            if not key.startswith("__") or key in ("__match_args__", "__len__", "__getitem__")
        )
        assert members == own, name
        assert bases == [base.__name__ for base in cls.__bases__ if base is not object], name


CHECKED_INPUTS = Path(__file__).resolve().parent / "typing" / "inputs_check.py"


def test_inputs_the_stub_accepts_run_and_those_it_refuses_fail():
    """mypy --strict checks typing/inputs_check.py (make test); here its calls meet the module."""
    pytest.importorskip("numpy")
    lines = CHECKED_INPUTS.read_text().splitlines()
    refused = [line for line in lines if "# type: ignore" in line]
    accepted = "\n".join(line for line in lines if line not in refused)
    script = accepted + "\nfor call in [\n" + "".join(
        f"    lambda: {line.split('  # type: ignore')[0]},\n" for line in refused
    ) + textwrap.dedent("""\
        ]:
            try:
                call()
            except TypeError:
                continue
            raise AssertionError("accepted at run time")
        print("ok")
        """)
    done = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, env=child_env()
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "ok"
