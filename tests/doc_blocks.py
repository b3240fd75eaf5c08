"""The ```python blocks of Markdown files, and whether each can run here.

A block whose first line is `# needs: NAME[, NAME...]` is skipped while a NAME (a module, or an
attribute of one: `ambling_heron_tools.search`) cannot be imported; a block that imports a
package that is not installed (numpy, pandas, matplotlib, ...) is skipped too. The project's
own packages are never skipped this way: a missing one is a failure.
"""

from __future__ import annotations

import ast
import importlib
import importlib.util
import re
from pathlib import Path

BLOCK = re.compile(r"^```python\n(.*?)^```", re.S | re.M)
NEEDS = re.compile(r"\A# needs: (.+)\n")
OURS = ("ambling_heron", "ambling_heron_tools")


def python_blocks(path: Path) -> list[str]:
    return BLOCK.findall(path.read_text(encoding="utf-8"))


def _importable(name: str) -> bool:
    parts = name.split(".")
    for cut in range(len(parts), 0, -1):
        module_name = ".".join(parts[:cut])
        try:
            target = importlib.import_module(module_name)
        except ImportError:
            continue
        for attribute in parts[cut:]:
            if not hasattr(target, attribute):
                return False
            target = getattr(target, attribute)
        return True
    return False


def why_not_here(block: str) -> str | None:
    """Why the block cannot run here, or None when it can."""
    needs = NEEDS.match(block)
    if needs:
        for name in (item.strip() for item in needs.group(1).split(",")):
            if not _importable(name):
                return f"needs {name}"
    for node in ast.walk(ast.parse(block)):
        if isinstance(node, ast.Import):
            names = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            names = [node.module]
        else:
            continue
        for name in names:
            top = name.split(".")[0]
            if top not in OURS and importlib.util.find_spec(top) is None:
                return f"needs {top}, which is not installed"
    return None
