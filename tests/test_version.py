"""One version everywhere: the companion's __version__, the installed metadata and the sources."""

import re
from importlib.metadata import version
from pathlib import Path

import ambling_heron_tools

ROOT = Path(__file__).resolve().parents[1]


def test_version_is_the_metadata_version():
    assert ambling_heron_tools.__version__ == version("ambling_heron")


def test_version_is_the_one_pyproject_meson_and_the_changelog_name():
    project = (ROOT / "pyproject.toml").read_text().split("[project]", 1)[1]
    pyproject = re.search(r'^version = "([^"]+)"', project, re.M).group(1)
    meson = re.search(r"version: '([^']+)'", (ROOT / "meson.build").read_text()).group(1)
    changelog = re.search(r"^## \[?(\d[^\] ]*)", (ROOT / "CHANGELOG.md").read_text(), re.M)
    assert ambling_heron_tools.__version__ == pyproject == meson == changelog.group(1)
