"""The stub describes the module as it is, the classes stubtest cannot reach included."""

import ast
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
from conftest import child_env
from instances import TWO_STOPS

import ambling_heron

STUB = Path(__file__).resolve().parents[1] / "src" / "ambling_heron.pyi"


def runtime_name(name):
    """The event and payload classes are private in the stub: they are not module attributes."""
    return name.removeprefix("_") if name.startswith("_Py") else name


def stub_classes():
    tree = ast.parse(STUB.read_text())
    classes = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and runtime_name(node.name).startswith(
            "Py"
        ):  # not helpers
            members = [item.name for item in node.body if isinstance(item, ast.FunctionDef)]
            members += [item.target.id for item in node.body if isinstance(item, ast.AnnAssign)]
            bases = [runtime_name(ast.unparse(b)) for b in node.bases]
            classes[runtime_name(node.name)] = (sorted(set(members) - {"__new__"}), bases)
    return classes


def runtime_classes():
    result = ambling_heron.solve(
        TWO_STOPS["distance_matrix"],
        [[0, 1800], [1800, 0]],
        [3600, 3600],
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
        if "__iter__" in members:  # iteration comes from the item slot, not a method of its own
            members.remove("__iter__")
            assert iter(cls.__new__(cls, next(iter(runtime_payloads(cls))))) is not None, name
        own = sorted(
            key
            for key in vars(cls)
            if not key.startswith("__") or key in ("__match_args__", "__len__", "__getitem__")
        )
        assert members == own, name
        assert bases == [base.__name__ for base in cls.__bases__ if base is not object], name


def runtime_payloads(event_class):
    result = ambling_heron.solve(
        TWO_STOPS["distance_matrix"],
        [[0, 1800], [1800, 0]],
        [3600, 3600],
        [[(0, 0)], [(7200, 7300)]],
    )
    return [ev._0 for ev in result.schedule if type(ev) is event_class]


CHECKED_INPUTS = Path(__file__).resolve().parent / "typing" / "inputs_check.py"


def test_inputs_the_stub_accepts_run_and_those_it_refuses_fail():
    """mypy --strict checks typing/inputs_check.py (make test); here its calls meet the module."""
    pytest.importorskip("numpy")
    lines = CHECKED_INPUTS.read_text().splitlines()
    refused = [line for line in lines if "# type: ignore" in line]
    accepted = "\n".join(line for line in lines if line not in refused)
    script = (
        accepted
        + "\nfor call in [\n"
        + "".join(f"    lambda: {line.split('  # type: ignore')[0]},\n" for line in refused)
        + textwrap.dedent("""\
        ]:
            try:
                call()
            except (TypeError, DeprecationWarning):
                continue
            raise AssertionError("accepted at run time")
        print("ok")
        """)
    )
    # numpy before 2.3 still reads its bools as indices, with a DeprecationWarning: as an error,
    # the warning refuses them where later numpy raises TypeError.
    done = subprocess.run(
        [sys.executable, "-W", "error::DeprecationWarning", "-c", script],
        capture_output=True,
        text=True,
        env=child_env(),
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "ok"


@pytest.mark.parametrize(
    "snippet, error",
    [
        ("from ambling_heron import PyEvent", 'Module "ambling_heron" has no attribute "PyEvent"'),
        ("from ambling_heron import PyWork", 'Module "ambling_heron" has no attribute "PyWork"'),
        (
            "import numpy as np\nimport numpy.typing as npt\n"
            "a: npt.NDArray[np.float64] = np.zeros((2, 2))\nambling_heron.solve(a)",
            'Argument 1 to "solve" has incompatible type',
        ),
        (
            "import numpy as np\nw = np.zeros((2, 1, 2), dtype=np.int64)\n"
            "ambling_heron.solve([[0, 1], [1, 0]], [[0, 1], [1, 0]], [1, 1], w)",
            'Argument 4 to "solve" has incompatible type',
        ),
    ],
)
def test_mypy_refuses_what_fails_at_run_time(tmp_path, snippet, error):
    """Each snippet fails at run time; mypy must say so first."""
    pytest.importorskip("mypy")
    pytest.importorskip("numpy")
    source = tmp_path / "snippet.py"
    source.write_text("import ambling_heron\n" + snippet + "\n")
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", str(source)],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=child_env(),
    )
    assert done.returncode == 1, done.stdout
    assert error in done.stdout


def test_typed_event_uses_run():
    done = subprocess.run(
        [sys.executable, str(CHECKED_INPUTS.parent / "events_check.py")],
        capture_output=True,
        text=True,
        env=child_env(),
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "ok"
