"""The site's Python examples run as written, each block on its own as a script, from the
repository's root (so that `data/...` paths work as in a clone), and the API the reference is
generated from carries a docstring on every public function, class and property."""

import ast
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
    done = subprocess.run(
        [sys.executable, str(script)],
        capture_output=True,
        text=True,
        cwd=ROOT,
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
