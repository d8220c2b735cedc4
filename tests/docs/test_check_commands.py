"""The documentation's command check itself: it passes a page whose blocks
reproduce and fails one whose shown output, status or stream is wrong.

    python3 test_check_commands.py PROGRAM
"""

import io
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_commands  # noqa: E402

PROGRAM = None


def check(page, name="page.md", folders=None):
    """check_commands' exit status and its stderr for one page."""
    with tempfile.TemporaryDirectory() as tmp:
        source = Path(tmp)
        for folder, files in (folders or {}).items():
            (source / folder).mkdir(parents=True)
            for file, text in files.items():
                (source / folder / file).write_text(text)
        (source / name).write_text(page)
        err = io.StringIO()
        with redirect_stderr(err), redirect_stdout(io.StringIO()):
            status = check_commands.main(["--program", PROGRAM, "--source", str(source), name])
        return status, err.getvalue()


def directive(body, options=""):
    return f"Text.\n\n```{{command-output}}\n{options}{body}```\n"


class Matching(unittest.TestCase):
    def test_ellipsis_stands_for_any_lines_none_included(self):
        cases = [
            (["a", "...", "d"], ["a", "b", "c", "d"], True),
            (["a", "...", "d"], ["a", "d"], True),
            (["...", "d"], ["a", "d"], True),
            (["a", "   ..."], ["a", "b"], True),
            (["a", "...", "d"], ["a", "b", "c"], False),
            (["a", "d"], ["a", "b", "d"], False),
            (["a"], ["a", "b"], False),
            (["a", "b"], ["a"], False),
        ]
        for expected, actual, result in cases:
            with self.subTest(expected=expected, actual=actual):
                self.assertEqual(check_commands.matches(expected, actual), result)

    def test_volatile_bits_and_trailing_blanks(self):
        shown = check_commands.normalised(["took 0.12 s  ", "", ""], r"\d+\.\d+ s")
        printed = check_commands.normalised(["took 3.40 s"], r"\d+\.\d+ s")
        self.assertEqual(shown, printed)


class Pages(unittest.TestCase):
    def test_a_block_that_reproduces_passes(self):
        status, err = check(directive("$ vlefit --version\nvlefit 0.2.0\n"))
        self.assertEqual(status, 0, err)

    def test_a_wrong_output_fails_and_names_the_line(self):
        status, err = check(directive("$ vlefit --version\nvlefit 9.9.9\n"))
        self.assertEqual(status, 1)
        self.assertIn("page.md:4", err)
        self.assertIn("-vlefit 9.9.9", err)
        self.assertIn("+vlefit 0.2.0", err)

    def test_the_exit_status_is_checked(self):
        usage = "$ vlefit --bogus\n"
        self.assertEqual(check(directive(usage, ":stream: stderr\n"))[0], 1)
        status, err = check(directive(usage + "vlefit: The following argument was not expected: --bogus\n...\n",
                                      ":status: 64\n:stream: stderr\n"))
        self.assertEqual(status, 0, err)

    def test_the_folder_is_a_copy_and_each_block_has_its_own(self):
        block = "$ vlefit convert deck.txt out\nvlefit: wrote out/fit.toml\n...\n"
        page = directive(block, ":folder: decks\n") + directive(block, ":folder: decks\n")
        deck = (Path(check_commands.__file__).resolve().parents[2] / "examples/methane_pc.txt").read_text()
        status, err = check(page, folders={"decks": {"deck.txt": deck}})
        self.assertEqual(status, 0, err)

    def test_a_fence_with_an_argument_does_not_hide_the_next_block(self):
        page = "```{literalinclude} x.toml\n```\n\n" + directive("$ vlefit --version\nvlefit 0.0.1\n")
        self.assertEqual(check(page)[0], 1)

    def test_a_json_excerpt_holds_what_the_document_holds(self):
        deck = (Path(check_commands.__file__).resolve().parents[2] / "examples/properties/methane.toml").read_text()
        folders = {"p": {"methane.toml": deck}}

        def excerpt(body):
            return ("```{json-excerpt}\n:folder: p\n:command: vlefit properties methane.toml --T 100 --json p.json\n"
                    ":file: p.json\n" + body + "```\n")

        good = ('"fluid": "methane",\n"parameters": {"u0_K": 150.03, ...},\n'
                '"states": [{"kind": "saturation", "T_K": 100.0, ...}]\n')
        self.assertEqual(check(excerpt(good), folders=folders), (0, ""))
        for wrong in ['"fluid": "ethane"\n',                               # another value
                      '"parameters": {"u0_K": 150.03}\n',                   # members left out without ...
                      '"states": [{"kind": "saturation", ...}, {...}]\n',   # more elements than there are
                      '"fluid": 1.0\n',                                     # another type
                      '"nothing": null\n']:                                 # a key the document lacks
            with self.subTest(wrong=wrong):
                status, err = check(excerpt(wrong), folders=folders)
                self.assertEqual(status, 1, err)
                self.assertIn("p.json of `vlefit properties", err)
        self.assertEqual(check(excerpt('"fluid": "methane" "x"\n'), folders=folders)[0], 2)

    def test_readme_blocks_follow_a_comment(self):
        page = "<!-- command-output -->\n```\n$ vlefit --version\nvlefit 0.0.1\n```\n"
        self.assertEqual(check(page, "README.md")[0], 1)
        self.assertEqual(check(page.replace("0.0.1", "0.2.0"), "README.md")[0], 0)

    def test_blocks_that_cannot_be_run_are_refused(self):
        for page in [directive("$ rm -rf /\n"),
                     directive("$ vlefit --version\n", ":colour: red\n"),
                     directive("vlefit 0.2.0\n"),
                     "<!-- command-output folder=x -->\nText.\n",
                     directive("$ vlefit --version\nvlefit 0.2.0\n", ":folder: ..\n"),
                     directive("$ vlefit --version\nvlefit 0.2.0\n", ":folder: missing\n"),
                     "1. A list item:\n\n   ```{command-output}\n   $ vlefit --version\n   ```\n",
                     "No block at all.\n"]:
            with self.subTest(page=page):
                self.assertEqual(check(page)[0], 2)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
