"""Sphinx extension of the vlefit documentation.

The directive ``command-output`` shows commands with their output, one
``$ command`` line followed by the lines it prints:

    ```{command-output}
    :folder: examples/fit_your_own
    $ vlefit fit fit.toml
    ...
     Model critical point: T = 191.11 K, ...
    ```

It renders as a console block. tests/docs/check_commands.py runs every such
block (in a temporary copy of its folder, with the program of the build) and
compares what it prints with the lines shown; the options are described
there. The page shows exactly what the check compares.
"""

from docutils import nodes
from docutils.parsers.rst import Directive, directives


def _stream(argument):
    return directives.choice(argument, ("stdout", "stderr", "both"))


class CommandOutput(Directive):
    has_content = True
    option_spec = {
        "folder": directives.unchanged,
        "status": directives.nonnegative_int,
        "stream": _stream,
        "volatile": directives.unchanged,
    }

    def run(self):
        text = "\n".join(self.content)
        block = nodes.literal_block(text, text)
        block["language"] = "console"
        block["classes"].append("command-output")
        self.add_name(block)
        return [block]


def setup(app):
    app.add_directive("command-output", CommandOutput)
    return {"version": "1", "parallel_read_safe": True, "parallel_write_safe": True}
