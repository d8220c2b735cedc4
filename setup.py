"""The Python module vlefit: setuptools runs CMake for it.

The module is configured for the interpreter that runs this build
(sys.executable) and compiled by the project's CMake build (only the module's
target, without the tests); the extension file CMake makes is then copied
where setuptools expects it. The build goes to build-python/ in the
checkout (one CMake tree per interpreter, kept for the next build).
VLEFIT_BUILD_JOBS sets the parallel jobs
(default: the CPUs this process may use, at most 8).
"""
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


def how_to_get(debian_package, pip_name):
    if os.path.realpath(sys.executable).startswith("/usr/bin/"):
        return f"Debian: apt install {debian_package}"
    return f"{sys.executable} -m pip install {pip_name}"


def missing_requirements():
    """What this interpreter lacks to build and run the module."""
    missing = []
    include = sysconfig.get_paths().get("include")
    if not include or not (Path(include) / "Python.h").is_file():
        missing.append(
            f"the C headers of Python {sys.version_info.major}.{sys.version_info.minor} "
            f"(Python.h, looked for in {include}; Debian: apt install python3-dev)"
        )
    try:
        import numpy  # noqa: F401
    except ImportError:
        missing.append(f"numpy for {sys.executable} ({how_to_get('python3-numpy', 'numpy')})")
    try:
        import setuptools.command.bdist_wheel  # noqa: F401  (setuptools 70.1 and later)
    except ImportError:
        try:
            import wheel  # noqa: F401
        except ImportError:
            missing.append(f"the wheel package for {sys.executable} ({how_to_get('python3-wheel', 'wheel')})")
    if shutil.which("cmake") is None:
        missing.append("cmake on PATH (Debian: apt install cmake)")
    return missing


def check_requirements():
    missing = missing_requirements()
    if missing:
        raise SystemExit(
            f"vlefit: cannot build the module for {sys.executable}: it lacks "
            + "; ".join(missing)
        )


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        check_requirements()
        interpreter = hashlib.sha256(os.path.realpath(sys.executable).encode()).hexdigest()[:12]
        build_dir = Path(self.build_temp).resolve() / f"cmake-{interpreter}"
        build_dir.mkdir(parents=True, exist_ok=True)
        jobs = os.environ.get("VLEFIT_BUILD_JOBS") or str(min(8, len(os.sched_getaffinity(0))))
        if not jobs.isdigit() or int(jobs) < 1:
            raise SystemExit(f"vlefit: VLEFIT_BUILD_JOBS must be a positive whole number, not {jobs!r}")
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DVLEFIT_PYTHON=ON", "-DVLEFIT_TESTS=OFF",
        ]
        subprocess.run(configure, check=True)
        subprocess.run(
            ["cmake", "--build", str(build_dir), "--target", "vlefit_python", "-j", jobs],
            check=True,
        )
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        built = build_dir / "python" / f"vlefit{suffix}"
        if not built.is_file():
            raise SystemExit(f"vlefit: the CMake build made no {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)
        # The type stubs beside the module, in the wheel with it.
        shutil.copyfile(SOURCE / "src" / "python" / "vlefit.pyi", target.with_name("vlefit.pyi"))
        # The parameter database beside the module, where it looks for it.
        database = target.parent / "vlefit_parameters"
        shutil.rmtree(database, ignore_errors=True)
        shutil.copytree(SOURCE / "data" / "parameters", database)


# Said before pip's first step (the metadata), so that what this interpreter
# lacks is the first and only error.
check_requirements()
setup(
    ext_modules=[Extension("vlefit", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build-python"}},
)
