#!/usr/bin/env python3
"""Runs every command the documentation shows with its output and compares.

    check_commands.py --program build/vlefit --source . README.md docs

A checked block is, in a page of docs/ (MyST Markdown), the directive

    ```{command-output}
    :folder: examples/fit_your_own
    $ vlefit fit fit.toml
    Fit file fit.toml: methane, PC dispersion, association none, polar term none
    ...
    ```

The directive `{json-excerpt}` (options `folder`, `command`: one `vlefit`
command line, `file`: the JSON document it writes) shows part of that
document: top-level `"key": value` pairs separated by commas, where `...`
in place of an object's further members or an array's further elements
(`{"a": 1, ...}`, `[{...}, ...]`) leaves them out. Each value shown must be
the document's: an object's members shown must be there with the same
values, an array's elements shown must be its first ones (all of them
without `...`), numbers exactly as written (the documents write the
shortest form that reads back to the same double).

And, in a Markdown file that is no Sphinx page (README.md), an ordinary
fenced block right after the comment `<!-- command-output folder=DIR -->`
(the same options as key=value words).

Each block runs in a fresh temporary folder, a copy of `folder` (relative to
the source tree; an empty folder without it). Every line `$ COMMAND` is one
command, split as the shell splits words but run without a shell (no
pipes, redirections or variables); its first word must be `vlefit`, which
runs the program given by --program. The lines after it, up to the next
`$ ` line, are what it prints on standard output (`stream: stderr` or
`both`, stderr after stdout, choose otherwise) and must be what it
prints, compared line by line with trailing blanks and trailing empty lines
ignored. The volatile bits allowed:

- a line `...` (any indentation) stands for any number of lines, none
  included: a transcript shown in part;
- `volatile: REGEX` (one per block) replaces every match of REGEX in both the
  shown and the printed lines by one placeholder before they are compared:
  timings, process ids.

Every command must exit with status 0, the block's last with `status`
(default 0). Exit status: 0 every block reproduced, 1 some did not (each
mismatch is reported with the shown and the printed lines), 2 a block that
cannot be run (an unknown option, a command other than vlefit, no block at
all in the files given).
"""

import argparse
import difflib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

OPTIONS = ("folder", "status", "stream", "volatile")
JSON_OPTIONS = ("folder", "command", "file")
FENCE = re.compile(r"^(`{3,}|~{3,})\s*(\S*)(.*)$")
INDENTED = re.compile(r"^\s+(`{3,}|~{3,})\s*\{command-output\}")
MARKER = re.compile(r"^<!--\s*command-output\b(.*?)-->\s*$")
PLACEHOLDER = "\x00volatile\x00"


class BlockError(Exception):
    """A block that cannot be run as written."""


@dataclass
class Command:
    words: list
    expected: list = field(default_factory=list)


@dataclass
class Block:
    path: Path
    line: int  # of the block's first content line, 1-based
    options: dict
    commands: list

    def where(self):
        return f"{self.path}:{self.line}"


@dataclass
class JsonBlock:
    path: Path
    line: int
    options: dict
    excerpt: list  # the lines shown

    def where(self):
        return f"{self.path}:{self.line}"


ELLIPSIS = object()  # what `...` stands for in an excerpt
MARK = "\x00 left out \x00"  # `...` while the excerpt is read as JSON


def parse_excerpt(lines, where):
    """The excerpt as JSON, `...` as ELLIPSIS members and elements."""
    text = "{" + "\n".join(lines) + "}"
    # `...` outside strings becomes a marker string; no document holds it.
    marked, in_string, i = [], False, 0
    while i < len(text):
        c = text[i]
        if in_string:
            marked.append(c)
            if c == "\\":
                marked.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            marked.append(c)
        elif text.startswith("...", i):
            marked.append(json.dumps(MARK))
            i += 2
        else:
            marked.append(c)
        i += 1
    text = "".join(marked)
    # In an object the marker stands alone: make it a member.
    quoted = re.escape(json.dumps(MARK))
    text = re.sub(r"([{,]\s*)" + quoted + r"(\s*[,}])", lambda m: m.group(1) + json.dumps(MARK) + ": null" + m.group(2),
                  text)
    try:
        value = json.loads(text)
    except json.JSONDecodeError as e:
        raise BlockError(f"{where}: the excerpt is not JSON with `...` for what is left out: {e}") from None

    def convert(v):
        if isinstance(v, dict):
            out = {k: convert(x) for k, x in v.items() if k != MARK}
            if MARK in v:
                out[ELLIPSIS] = True
            return out
        if isinstance(v, list):
            return [ELLIPSIS if x == MARK else convert(x) for x in v]
        return v

    top = convert(value)
    top[ELLIPSIS] = True  # a document's other members are always left out
    return top


def excerpt_differences(shown, actual, at="$"):
    """Where the document differs from the excerpt (an empty list: it holds it)."""
    if isinstance(shown, dict):
        if not isinstance(actual, dict):
            return [f"{at}: an object in the page, {type(actual).__name__} in the document"]
        out = []
        for key, value in shown.items():
            if key is ELLIPSIS:
                continue
            if key not in actual:
                out.append(f"{at}.{key}: not in the document")
            else:
                out += excerpt_differences(value, actual[key], f"{at}.{key}")
        if ELLIPSIS not in shown:
            out += [f"{at}.{key}: in the document, not in the page (end the object with ...)"
                    for key in actual if key not in shown]
        return out
    if isinstance(shown, list):
        if not isinstance(actual, list):
            return [f"{at}: an array in the page, {type(actual).__name__} in the document"]
        open_ended = bool(shown) and shown[-1] is ELLIPSIS
        items = shown[:-1] if open_ended else shown
        if len(actual) < len(items) or (not open_ended and len(actual) != len(items)):
            return [f"{at}: {len(items)} elements in the page, {len(actual)} in the document"]
        out = []
        for n, value in enumerate(items):
            out += excerpt_differences(value, actual[n], f"{at}[{n}]")
        return out
    if type(shown) is not type(actual) and not (isinstance(shown, (int, float)) and isinstance(actual, (int, float))
                                               and not isinstance(shown, bool) and not isinstance(actual, bool)):
        return [f"{at}: {json.dumps(shown)} in the page, {json.dumps(actual)} in the document"]
    if shown != actual:
        return [f"{at}: {json.dumps(shown)} in the page, {json.dumps(actual)} in the document"]
    return []


def parse_options(pairs, path, line, known=OPTIONS, kind="command-output"):
    options = {}
    for key, value in pairs:
        if key not in known:
            raise BlockError(f"{path}:{line}: unknown option {key!r} of a {kind} block "
                             f"(known: {', '.join(known)})")
        if key in options:
            raise BlockError(f"{path}:{line}: option {key!r} given twice")
        options[key] = value
    if "status" in options:
        if not options["status"].isdigit():
            raise BlockError(f"{path}:{line}: status {options['status']!r} is not a number")
        options["status"] = int(options["status"])
    if options.get("stream", "stdout") not in ("stdout", "stderr", "both"):
        raise BlockError(f"{path}:{line}: stream {options['stream']!r} is not stdout, stderr or both")
    if "volatile" in options:
        try:
            re.compile(options["volatile"])
        except re.error as e:
            raise BlockError(f"{path}:{line}: volatile {options['volatile']!r}: {e}") from None
    return options


def parse_commands(lines, path, first_line):
    commands = []
    for offset, text in enumerate(lines):
        if text.startswith("$ "):
            try:
                words = shlex.split(text[2:])
            except ValueError as e:
                raise BlockError(f"{path}:{first_line + offset}: {e}") from None
            if not words or words[0] != "vlefit":
                raise BlockError(f"{path}:{first_line + offset}: only vlefit commands are run "
                                 f"(the line is {text!r})")
            commands.append(Command(words))
        elif not commands:
            if text.strip():
                raise BlockError(f"{path}:{first_line + offset}: the block must begin with a '$ ' command line")
        else:
            commands[-1].expected.append(text)
    if not commands:
        raise BlockError(f"{path}:{first_line}: a command-output block without a '$ ' command line")
    return commands


def blocks_of(path, text):
    """The checked blocks of one Markdown file, in order."""
    lines = text.splitlines()
    blocks = []
    i = 0
    pending_marker = None  # (options, line) of a <!-- command-output --> comment
    while i < len(lines):
        fence = FENCE.match(lines[i])
        marker = MARKER.match(lines[i])
        if INDENTED.match(lines[i]):
            # Markdown strips a list item's indentation from its blocks; this
            # check compares the lines as they are, so they stand at the margin.
            raise BlockError(f"{path}:{i + 1}: a command-output block must not be indented")
        if marker:
            pairs = []
            for word in shlex.split(marker.group(1)):
                key, sep, value = word.partition("=")
                if not sep:
                    raise BlockError(f"{path}:{i + 1}: {word!r} is not KEY=VALUE")
                pairs.append((key, value))
            pending_marker = (parse_options(pairs, path, i + 1), i + 1)
            i += 1
            continue
        if not fence:
            if lines[i].strip() and pending_marker:
                raise BlockError(f"{path}:{pending_marker[1]}: a command-output comment must be "
                                 "followed by a fenced block")
            i += 1
            continue
        # A fenced block: find its end (a fence of the same kind, at least as long).
        opening, info = fence.group(1), fence.group(2)
        end = i + 1
        while end < len(lines):
            closing = re.match(r"^(`{3,}|~{3,})\s*$", lines[end])
            if closing and closing.group(1)[0] == opening[0] and len(closing.group(1)) >= len(opening):
                break
            end += 1
        if end == len(lines):
            raise BlockError(f"{path}:{i + 1}: the fenced block is not closed")
        body = lines[i + 1:end]
        if info == "{json-excerpt}":
            pairs = []
            start = 0
            while start < len(body):
                option = re.match(r"^:([A-Za-z_-]+):\s*(.*?)\s*$", body[start])
                if not option:
                    break
                pairs.append((option.group(1), option.group(2)))
                start += 1
            options = parse_options(pairs, path, i + 2, JSON_OPTIONS, "json-excerpt")
            for required in ("command", "file"):
                if required not in options:
                    raise BlockError(f"{path}:{i + 2}: a json-excerpt block needs :{required}:")
            command = parse_commands(["$ " + options["command"]], path, i + 2)[0]
            block = JsonBlock(path, i + 2 + start, options, body[start:])
            block.command = command
            block.shown = parse_excerpt(body[start:], block.where())
            blocks.append(block)
        elif info == "{command-output}":
            pairs = []
            start = 0
            while start < len(body):
                option = re.match(r"^:([A-Za-z_-]+):\s*(.*?)\s*$", body[start])
                if not option:
                    break
                pairs.append((option.group(1), option.group(2)))
                start += 1
            options = parse_options(pairs, path, i + 2)
            blocks.append(Block(path, i + 2 + start, options,
                                parse_commands(body[start:], path, i + 2 + start)))
        elif pending_marker:
            options, _ = pending_marker
            blocks.append(Block(path, i + 2, options, parse_commands(body, path, i + 2)))
        pending_marker = None
        i = end + 1
    if pending_marker:
        raise BlockError(f"{path}:{pending_marker[1]}: a command-output comment must be followed by a fenced block")
    return blocks


def normalised(lines, volatile):
    out = [line.rstrip() for line in lines]
    while out and not out[-1]:
        out.pop()
    if volatile:
        pattern = re.compile(volatile)
        out = [pattern.sub(PLACEHOLDER, line) for line in out]
    return out


def matches(expected, actual):
    """Whether the printed lines are the shown ones, a line '...' standing for any lines."""
    memo = {}

    def match(i, j):
        key = (i, j)
        if key in memo:
            return memo[key]
        if i == len(expected):
            result = j == len(actual)
        elif expected[i].strip() == "...":
            result = any(match(i + 1, k) for k in range(j, len(actual) + 1))
        else:
            result = j < len(actual) and expected[i] == actual[j] and match(i + 1, j + 1)
        memo[key] = result
        return result

    return match(0, 0)


def work_folder(block, source, tmp):
    work = Path(tmp) / "work"
    folder = block.options.get("folder")
    if folder:
        origin = (source / folder).resolve()
        if not origin.is_dir() or not origin.is_relative_to(source):
            raise BlockError(f"{block.where()}: folder {folder!r} is not a folder of the source tree")
        shutil.copytree(origin, work, symlinks=True)
    else:
        work.mkdir()
    return work


def run(program, words, work):
    return subprocess.run([str(program)] + words[1:], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, errors="replace", timeout=600, env=dict(os.environ, LC_ALL="C.UTF-8"))


def run_json_block(block, program, source):
    with tempfile.TemporaryDirectory(prefix="vlefit-docs-") as tmp:
        work = work_folder(block, source, tmp)
        done = run(program, block.command.words, work)
        if done.returncode != 0:
            return [f"{block.where()}: `{block.options['command']}` exited with status {done.returncode}\n"
                    f"--- its stderr:\n{done.stderr}"]
        try:
            document = json.loads((work / block.options["file"]).read_text(encoding="utf-8"))
        except (OSError, json.JSONDecodeError) as e:
            return [f"{block.where()}: `{block.options['command']}` wrote no JSON {block.options['file']}: {e}"]
        differences = excerpt_differences(block.shown, document)
        if differences:
            return [f"{block.where()}: {block.options['file']} of `{block.options['command']}` is not what "
                    "the page shows:\n  " + "\n  ".join(differences)]
    return []


def run_block(block, program, source):
    """The failures of one block, as messages (none: it reproduces)."""
    if isinstance(block, JsonBlock):
        return run_json_block(block, program, source)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vlefit-docs-") as tmp:
        work = work_folder(block, source, tmp)
        stream = block.options.get("stream", "stdout")
        for n, command in enumerate(block.commands):
            last = n == len(block.commands) - 1
            done = run(program, command.words, work)
            shown = " ".join(shlex.quote(w) for w in command.words)
            want_status = block.options.get("status", 0) if last else 0
            if done.returncode != want_status:
                failures.append(f"{block.where()}: `{shown}` exited with status {done.returncode}, "
                                f"not {want_status}\n--- its stderr:\n{done.stderr}")
                break
            printed = {"stdout": done.stdout, "stderr": done.stderr,
                       "both": done.stdout + done.stderr}[stream].splitlines()
            volatile = block.options.get("volatile")
            expected = normalised(command.expected, volatile)
            actual = normalised(printed, volatile)
            if not matches(expected, actual):
                diff = difflib.unified_diff(expected, actual, "shown in the page", "printed by the program",
                                            lineterm="", n=2)
                text = "\n".join(line.replace(PLACEHOLDER, "<volatile>") for line in diff)
                failures.append(f"{block.where()}: `{shown}` does not print what the page shows "
                                f"(a line '...' stands for any lines):\n{text}")
    return failures


def markdown_files(paths):
    for path in paths:
        if path.is_dir():
            yield from sorted(p for p in path.rglob("*.md") if "_build" not in p.parts)
        else:
            yield path


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, type=Path, help="the vlefit program to run")
    parser.add_argument("--source", required=True, type=Path, help="the source tree (folders are relative to it)")
    parser.add_argument("files", nargs="+", type=Path, help="Markdown files or folders of them")
    args = parser.parse_args(argv)
    program = args.program.resolve()
    source = args.source.resolve()
    try:
        blocks = []
        for path in markdown_files([p if p.is_absolute() else source / p for p in args.files]):
            blocks += blocks_of(path.relative_to(source) if path.is_relative_to(source) else path,
                                path.read_text(encoding="utf-8"))
        if not blocks:
            raise BlockError("no command-output block in " + ", ".join(map(str, args.files)))
        failures = []
        for block in blocks:
            failures += run_block(block, program, source)
    except BlockError as e:
        print(f"check_commands: {e}", file=sys.stderr)
        return 2
    for failure in failures:
        print(failure, file=sys.stderr)
    commands = sum(len(b.commands) if isinstance(b, Block) else 1 for b in blocks)
    print(f"check_commands: {len(blocks)} blocks, {commands} commands: "
          f"{'every one reproduced' if not failures else f'{len(failures)} failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
