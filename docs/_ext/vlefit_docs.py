"""Sphinx extension of the vlefit documentation.

The directive ``command-output`` shows commands with their output, one
``$ command`` line followed by the lines it prints:

    ```{command-output}
    :folder: examples/fit_your_own
    $ vlefit fit fit.toml
    ...
     Model critical point: T = 191.11 K, ...
    ```

It renders as a console block. The directive ``json-excerpt`` shows a part
of a JSON document that a command writes: its options ``:folder:``,
``:command:`` (one vlefit command line) and ``:file:`` (the document it
writes) say how it is made, its content is the part shown (top-level keys
and their values, ``...`` where some are left out); it renders as a code
block of that content alone. tests/docs/check_commands.py runs every such
block (in a temporary copy of its folder, with the program of the build) and
compares what it prints with the lines shown; the options are described
there. The page shows exactly what the check compares.
"""

import json
from pathlib import Path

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


class JsonExcerpt(Directive):
    has_content = True
    option_spec = {
        "folder": directives.unchanged,
        "command": directives.unchanged_required,
        "file": directives.unchanged_required,
    }

    def run(self):
        text = "\n".join(self.content)
        block = nodes.literal_block(text, text)
        block["language"] = "text"
        block["classes"].append("json-excerpt")
        self.add_name(block)
        return [block]


def _schema_type(node):
    """A schema node's type in a few words."""
    if "$ref" in node:
        name = node["$ref"].rsplit("/", 1)[-1]
        return f"see ``{name}``"
    if "enum" in node:
        return "one of " + ", ".join(f"``{json.dumps(v)}``" for v in node["enum"])
    if "const" in node:
        return f"``{json.dumps(node['const'])}``"
    for key in ("oneOf", "anyOf"):
        if key in node:
            return " or ".join(_schema_type(n) for n in node[key])
    kind = node.get("type", "any")
    if isinstance(kind, list):
        kind = " or ".join(kind)
    if kind == "array" and isinstance(node.get("items"), dict):
        kind = f"array of {_schema_type(node['items'])}"
    return kind


def _schema_rows(node, path, required, rows):
    """Rows (path, type, required, description) of a node and all below it."""
    rows.append((path, _schema_type(node), required, node.get("description", "")))
    children = []
    for key in ("oneOf", "anyOf"):
        for option in node.get(key, []):
            if option.get("type") == "object" or "properties" in option:
                children.append(option)
    if node.get("type") == "array" and isinstance(node.get("items"), dict):
        children.append(("[]", node["items"]))
    for child in children:
        if isinstance(child, tuple):
            item = child[1]
            if "properties" in item:
                _object_rows(item, path + "[]", rows)
        else:
            _object_rows(child, path, rows)
    if "properties" in node:
        _object_rows(node, path, rows)


def _object_rows(node, path, rows):
    required = set(node.get("required", []))
    for name, child in node.get("properties", {}).items():
        _schema_rows(child, f"{path}.{name}" if path else name, "yes" if name in required else "", rows)
    extra = node.get("additionalProperties")
    if isinstance(extra, dict):
        _schema_rows(extra, f"{path}.<name>" if path else "<name>", "", rows)


def _inline(text):
    """A paragraph of text whose ``double-backquoted`` parts are code."""
    paragraph = nodes.paragraph()
    for n, part in enumerate(text.split("``")):
        if part:
            paragraph += nodes.literal(part, part) if n % 2 else nodes.Text(part)
    return paragraph


def _table(title, rows):
    """A docutils table: member, type, required, what."""
    table = nodes.table(classes=["json-schema", "colwidths-given"])
    table += _inline(title).children and nodes.title("", "", *_inline(title).children)
    group = nodes.tgroup(cols=4)
    table += group
    for width in (35, 22, 10, 33):
        group += nodes.colspec(colwidth=width)

    def row(cells, code_first):
        line = nodes.row()
        for n, text in enumerate(cells):
            entry = nodes.entry()
            entry += _inline(f"``{text}``" if (n == 0 and code_first) else text)
            line += entry
        return line

    head = nodes.thead()
    head += row(["member", "type", "required", "what"], False)
    group += head
    body = nodes.tbody()
    for cells in rows:
        body += row(cells, True)
    group += body
    return table


class JsonSchema(Directive):
    """A table of every member of a JSON schema (the file relative to the
    page), its type, whether it is required and its description; then one
    table per definition ($defs)."""

    required_arguments = 1

    def run(self):
        env = self.state.document.settings.env
        source = Path(env.doc2path(env.docname)).parent / self.arguments[0]
        env.note_dependency(str(source))
        schema = json.loads(source.read_text(encoding="utf-8"))
        tables = []
        rows = []
        _object_rows(schema, "", rows)
        tables.append(_table(schema.get("title", "the document"), rows))
        for name, node in schema.get("$defs", {}).items():
            rows = []
            _schema_rows(node, name, "", rows)
            tables.append(_table(f"``{name}``", rows))
        return tables


def setup(app):
    app.add_directive("json-schema", JsonSchema)
    app.add_directive("command-output", CommandOutput)
    app.add_directive("json-excerpt", JsonExcerpt)
    return {"version": "1", "parallel_read_safe": True, "parallel_write_safe": True}
