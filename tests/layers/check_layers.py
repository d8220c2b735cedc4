"""Each folder of src/ includes only itself and the folders below it, so that
nothing calls back up the chain from the deck to the equation of state; no
term of the equation of state includes the assembly that sums the terms;
and only the solver layer includes cminpack.

    python3 check_layers.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

# What each folder may include, besides itself.
BELOW = {
    "input": set(),
    "format": set(),
    "data": {"input"},
    "eos": set(),
    "models": {"eos", "format"},
    "solvers": set(),
    "equilibrium": {"eos", "models", "solvers"},
    "properties": {"eos", "models", "solvers", "equilibrium"},
    "mixture": {"eos", "models", "solvers", "equilibrium", "format"},
    "fit": {"eos", "models", "solvers", "equilibrium", "properties", "format", "mixture"},
    "deck": {"input", "eos", "models", "solvers", "equilibrium", "properties", "fit", "format", "mixture"},
    "fitfile": {"input", "eos", "models", "solvers", "equilibrium", "properties", "fit", "format", "data", "mixture"},
    "report": {"input", "eos", "models", "solvers", "equilibrium", "properties", "fit", "format", "mixture"},
    "driver": {"input", "eos", "models", "solvers", "equilibrium", "properties", "mixture", "fit", "format", "data", "deck", "fitfile", "report"},
    "python": {"input", "eos", "models", "solvers", "equilibrium", "properties", "mixture", "fit", "format", "data", "deck", "fitfile", "report", "driver"},
}
ASSEMBLY = {"eos/eos.hpp"}
ASSEMBLY_UNITS = {"eos.cpp", "eos.hpp", "helmholtz_derivatives.cpp", "helmholtz_derivatives.hpp"}

include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)
# Headers of libraries that only one folder may include.
OWNED = {"cminpack.h": "solvers"}
system_include = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
# The names of the numerical library the program was first written against
# stay out of the code (the classic console's own text is lower case).
OLD_NAMES = re.compile(r"\b(DNEQNF|DNEQNJ|DUNLSF|ERSET|IERCD|IPARAM|RPARAM|SolverStop)\b")
source = Path(sys.argv[1]) / "src"
faults = []
for path in sorted(source.rglob("*")):
    if path.suffix not in {".cpp", ".hpp", ".h"}:
        continue
    folder = path.relative_to(source).parts[0]
    if folder not in BELOW:
        faults.append(f"{path}: the folder {folder} has no place in the layers")
        continue
    for found in include.finditer(path.read_text(encoding="utf-8")):
        target, name = found.group(1), found.group(2)
        if target != folder and target not in BELOW[folder]:
            faults.append(f"{path}: includes {target}/{name}, a layer above {folder}")
        if folder == "eos" and f"{target}/{name}" in ASSEMBLY and path.name not in ASSEMBLY_UNITS:
            faults.append(f"{path}: a term includes the assembly {target}/{name}")
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if OLD_NAMES.search(line):
            faults.append(f"{path}:{number}: an old library name: {line.strip()}")
    for found in system_include.finditer(path.read_text(encoding="utf-8")):
        owner = OWNED.get(found.group(1).split("/")[-1])
        if owner is not None and folder != owner:
            faults.append(f"{path}: includes <{found.group(1)}>, which only src/{owner} may")
for fault in faults:
    print(fault)
print(f"{len(faults)} include(s) against the layers")
sys.exit(1 if faults else 0)
