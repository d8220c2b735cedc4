"""The type stubs vlefit.pyi: beside the built module, valid Python, and
naming what the module has (every public function, class and attribute, no
more); and every object of the module shows itself in its repr."""
import ast
from pathlib import Path

import numpy as np
import pytest

import vlefit
from conftest import EXAMPLES, METHANOL, SOURCE

STUB = SOURCE / "src" / "python" / "vlefit.pyi"


def stub_names():
    tree = ast.parse(STUB.read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            members = set()
            for item in node.body:
                if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)):
                    members.add(item.name)
                elif isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name):
                    members.add(item.target.id)
            names[node.name] = members
        elif isinstance(node, ast.FunctionDef):
            names[node.name] = None
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = None
    return {n: m for n, m in names.items() if not n.startswith("_") or n == "__version__"}


def test_stubs_are_installed_beside_the_module():
    beside = Path(vlefit.__file__).with_name("vlefit.pyi")
    assert beside.read_text() == STUB.read_text()


def test_stubs_name_what_the_module_has():
    stubs = stub_names()
    public = {n for n in dir(vlefit) if not n.startswith("_")} | {"__version__"}
    assert set(stubs) == public, "vlefit.pyi and the module differ: " + str(set(stubs) ^ public)
    for name, members in stubs.items():
        cls = getattr(vlefit, name)
        if members is None or issubclass(cls, BaseException):
            continue
        fields = set(getattr(cls, "_fields", ()))
        attributes = {a for a in vars(cls) if not a.startswith("_")} - {"count", "index"} if fields else \
            {a for a in vars(cls) if not a.startswith("_")}
        declared = {m for m in members if not m.startswith("_")}
        assert declared == (fields or attributes), f"vlefit.pyi's {name}: " + str(declared ^ (fields or attributes))


def test_every_object_has_a_repr():
    model = vlefit.Model(**METHANOL)
    result = vlefit.fit(EXAMPLES / "methanol_pc_2b.txt", warn=False)
    mix = vlefit.Mixture({"methanol": model, "other": vlefit.Model(m=1.6069, sigma_A=3.5206, u0=191.42)})
    flash = mix.flash(300.0, 100.0, [0.5, 0.5])
    objects = [model, result, result.parameters["m"], mix, mix.bubble_pressure(300.0, [0.5, 0.5]),
               mix.bubble_pressure(300.0, [0.5, 0.5]).roots[0], flash, mix.stability(300.0, 100.0, [0.5, 0.5]),
               mix.properties(300.0, 100.0, [0.5, 0.5])] + flash.phases
    for o in objects:
        text = repr(o)
        assert " object at 0x" not in text and type(o).__name__ in text, text
