"""Above the model boundary no file switches on a model family or names a
family's parameter: the folders from the saturation solve up to Python read a
family only through its description (src/models/family.hpp) and the generic
model (src/models/fluid_model.hpp).

Found: an include of a family's folder or of the first family's assembly and
terms, a family's types and enums, and a family's parameter names and keys
as string literals or members. Comments are not looked at.
"""
import re
import sys
from pathlib import Path

ABOVE = ["equilibrium", "properties", "fit", "fitfile", "report", "driver", "python"]
# The binary mixture of PC-SAFT components is the first family's own (its
# documents and its components' results are that family's): it leaves this
# list when the mixture becomes the families' model of N components.
MIXTURE_OF_THE_FIRST_FAMILY = {"driver/mixture_run.cpp", "report/mixture_results.cpp", "report/mixture_results.hpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:models/(?:saft|saft_vr_mie)/|eos/)[^"]+)"', re.M)
ALLOWED_EOS = {"eos/jet.hpp", "eos/helmholtz_derivatives.hpp"}
TOKENS = re.compile(
    r"\b(Dispersion::|PolarTerm::|AssociationScheme::|SiteScheme::|ModelSpec\b|SegmentParameters\b|EosModel\b|"
    r"EosState\b|saft::|saft_vr_mie::)"
    r'|"(v00|u0|kappa|epsilon|moment|xp|e_ii|v00_cc_per_mol|u0_K|epsilon_K|sigma_A|polar_fraction|e_ii_K|'
    r'lambda_r|lambda_a|epsilon_AB_K|K_AB_A3|dispersion|polar|association)"'
    r"|\.(v00|u0_K|kappa|epsilon_K|sigma_A|lambda_r|lambda_a|e_ii_K)\b")


source = Path(sys.argv[1]) / "src"
faults = []
for folder in ABOVE:
    for path in sorted((source / folder).rglob("*")):
        if path.suffix not in {".cpp", ".hpp"}:
            continue
        name = path.relative_to(source).as_posix()
        if name in MIXTURE_OF_THE_FIRST_FAMILY:
            continue
        text = path.read_text(encoding="utf-8")
        for found in INCLUDE.finditer(text):
            if found.group(1) not in ALLOWED_EOS:
                faults.append(f"src/{name}: includes {found.group(1)}, a family's own header")
        for number, line in enumerate(text.splitlines(), 1):
            code = re.sub(r"//.*$", "", line) if not re.search(r'"[^"]*//', line) else line
            if code.lstrip().startswith("*"):
                continue
            for found in TOKENS.finditer(code):
                faults.append(f"src/{name}:{number}: names a family's {found.group(0)}: {line.strip()}")
# A family's folder is named, in src/, by the list of families alone (and
# the first family's by its own inputs and mixture, the deck and src/mixture).
OWN_FOLDERS = {"saft_vr_mie": {"models/families.hpp"},
               "saft": {"models/families.hpp", "deck/", "mixture/"}}
for path in sorted(source.rglob("*")):
    if path.suffix not in {".cpp", ".hpp"}:
        continue
    name = path.relative_to(source).as_posix()
    for family, allowed in OWN_FOLDERS.items():
        if name.startswith(f"models/{family}/"):
            continue
        if any(name == a or (a.endswith("/") and name.startswith(a)) for a in allowed):
            continue
        if re.search(rf'#\s*include\s+"models/{family}/', path.read_text(encoding="utf-8")):
            faults.append(f"src/{name}: includes the folder of a family (models/{family}/) beside the list of families")
for fault in faults:
    print(fault)
print(f"{len(faults)} place(s) above the model boundary that name a family")
sys.exit(1 if faults else 0)
