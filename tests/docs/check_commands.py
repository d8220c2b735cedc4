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

and, in a Markdown file that is no Sphinx page (README.md), an ordinary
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


def parse_options(pairs, path, line):
    options = {}
    for key, value in pairs:
        if key not in OPTIONS:
            raise BlockError(f"{path}:{line}: unknown option {key!r} of a command-output block "
                             f"(known: {', '.join(OPTIONS)})")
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
        if info == "{command-output}":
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


def run_block(block, program, source):
    """The failures of one block, as messages (none: it reproduces)."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="vlefit-docs-") as tmp:
        work = Path(tmp) / "work"
        folder = block.options.get("folder")
        if folder:
            origin = (source / folder).resolve()
            if not origin.is_dir():
                raise BlockError(f"{block.where()}: folder {folder!r} is not a folder of the source tree")
            shutil.copytree(origin, work, symlinks=True)
        else:
            work.mkdir()
        stream = block.options.get("stream", "stdout")
        for n, command in enumerate(block.commands):
            last = n == len(block.commands) - 1
            words = [str(program)] + command.words[1:]
            done = subprocess.run(words, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, errors="replace", timeout=600,
                                  env=dict(os.environ, LC_ALL="C.UTF-8"))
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
    commands = sum(len(b.commands) for b in blocks)
    print(f"check_commands: {len(blocks)} blocks, {commands} commands: "
          f"{'every one reproduced' if not failures else f'{len(failures)} failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
