# Sphinx configuration of the vlefit documentation (make docs).
#
# Built offline: the sources are MyST Markdown (python3-myst-parser), the
# theme is Sphinx's own alabaster, nothing is fetched at build time (no
# intersphinx), and the site needs nothing from outside when it is read: the
# equations are typeset by Debian's MathJax 2 (libjs-mathjax), whose parts
# for TeX input and HTML output are copied into the site. The Python API page documents the module of the build,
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

# MathJax from libjs-mathjax, copied into _static/mathjax/ when the site is
# written (about 1.5 MB: the combined TeX configuration, the HTML output and
# its TeX web fonts).
MATHJAX = Path("/usr/share/javascript/mathjax")
MATHJAX_PARTS = ["MathJax.js", "config/TeX-AMS_CHTML.js", "jax/input/TeX", "jax/element",
                 "jax/output/CommonHTML", "extensions", "fonts/HTML-CSS/TeX/woff"]
if not (MATHJAX / "MathJax.js").is_file():
    from sphinx.errors import ConfigError

    raise ConfigError(f"{MATHJAX}/MathJax.js is missing: the equations need Debian's MathJax "
                      "(apt install libjs-mathjax; make docs installs it)")
mathjax_path = "mathjax/MathJax.js?config=TeX-AMS_CHTML"
mathjax2_config = {
    "tex2jax": {
        "inlineMath": [["\\(", "\\)"]],
        "displayMath": [["\\[", "\\]"]],
        "processEscapes": True,
        "ignoreClass": "document",
        "processClass": "math|output_area",
    },
    "menuSettings": {"zoom": "None"},
}

autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "undoc-members": True}



def _docstring_as_written(app, what, name, obj, options, lines):
    """The module's docstrings are plain text laid out for help(): show them
    as preformatted text instead of reading them as reStructuredText."""
    if any(line.strip() for line in lines):
        text = [line.rstrip() for line in lines]
        while text and not text[-1]:
            text.pop()
        lines[:] = [".. code-block:: text", ""] + ["   " + line if line else "" for line in text] + [""]


def _copy_mathjax(app, exception):
    if exception is not None or app.builder.format != "html":
        return
    import shutil

    target = Path(app.outdir) / "_static" / "mathjax"
    for part in MATHJAX_PARTS:
        source, destination = MATHJAX / part, target / part
        destination.parent.mkdir(parents=True, exist_ok=True)
        if source.is_dir():
            shutil.copytree(source, destination, dirs_exist_ok=True)  # links followed (fonts-mathjax)
        else:
            shutil.copyfile(source, destination)


def setup(app):
    app.connect("autodoc-process-docstring", _docstring_as_written)
    app.connect("build-finished", _copy_mathjax)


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
