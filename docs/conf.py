# Sphinx configuration of the vlefit documentation (make docs).
#
# Built offline: the sources are MyST Markdown (python3-myst-parser), the
# theme is Sphinx's own alabaster, nothing is fetched at build time (no
# intersphinx). The Python API page documents the module of the build,
# build/python/vlefit*.so, or the folder VLEFIT_PYTHON_DIR names.
import os
import re
import sys
from pathlib import Path

DOCS = Path(__file__).resolve().parent
ROOT = DOCS.parent
sys.path.insert(0, str(DOCS / "_ext"))
sys.path.insert(0, os.environ.get("VLEFIT_PYTHON_DIR", str(ROOT / "build" / "python")))

project = "vlefit"
author = "the vlefit developers"
copyright = "the vlefit developers"
release = re.search(r'^version = "([^"]+)"', (ROOT / "pyproject.toml").read_text(), re.M).group(1)
version = release

extensions = [
    "myst_parser",
    "sphinx.ext.autodoc",
    "sphinx.ext.mathjax",
    "vlefit_docs",
]
source_suffix = {".md": "markdown"}
root_doc = "index"
exclude_patterns = ["_build", "_ext"]

# MyST: $...$ and $$...$$ for the equations, anchors for headings down to
# level 4 so that [text](page.md#heading) links work (checked: a link to a
# heading that does not exist is a warning, and -W makes it an error).
myst_enable_extensions = ["dollarmath", "colon_fence"]
myst_heading_anchors = 4

autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "undoc-members": True}



def _docstring_as_written(app, what, name, obj, options, lines):
    """The module's docstrings are plain text laid out for help(): show them
    as preformatted text instead of reading them as reStructuredText."""
    if any(line.strip() for line in lines):
        text = [line.rstrip() for line in lines]
        while text and not text[-1]:
            text.pop()
        lines[:] = ["::", ""] + ["   " + line if line else "" for line in text] + [""]


def setup(app):
    app.connect("autodoc-process-docstring", _docstring_as_written)


html_theme = "alabaster"
html_title = f"vlefit {release}"
html_static_path = ["_static"]
html_css_files = ["vlefit.css"]
html_theme_options = {
    "description": "SAFT parameters from fluid data",
    "page_width": "1100px",
    "sidebar_width": "230px",
    "fixed_sidebar": False,
}
html_show_sourcelink = False
html_copy_source = False
