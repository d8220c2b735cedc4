// The module `vlefit`: its docstring, its exceptions, warnings and result
// tuples, and the model and fit bindings.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "format/number_text.hpp"

#include "driver/command_line.hpp"
#include "driver/run_fit.hpp"
#include "python/bindings.hpp"

namespace vlefit::python {

namespace {

constexpr const char* module_doc = R"(Equation-of-state models of pure fluids, of several model families, their mixtures, and their fit to data.

The model (help(vlefit.Model) lists every family's options and parameters):

    >>> import vlefit, numpy as np
    >>> model = vlefit.Model(family=..., **options_and_parameters)
    >>> model.saturation(350.0)                # p (kPa), liquid and vapour density (mol/L)
    >>> model.pressure(300.0, np.linspace(0.001, 17.0, 50))  # kPa, the shape of the input
    >>> model.critical_point()                 # T (K), p (kPa), rho (mol/L)

The fit, of a deck or fit file as the command line fits it (`vlefit --json FILE DECK`):

    >>> result = vlefit.fit("examples/methanol_pc_2b.txt")
    >>> result.parameters["m"].value, result.parameters["m"].standard_error
    >>> result.to_json()                       # the command line's results document

or of data given as columns (a dict of arrays, a pandas DataFrame, a numpy
structured array) from a model's parameters as the start, in the model's family:

    >>> result = vlefit.fit(model=model, data={"T_K": T, "psat_kPa": p, "rhoL_mol_per_L": rho},
    ...                     starts=4)
    >>> result.model                           # a vlefit.Model of the same family

Many decks on threads: vlefit.batch(paths, jobs=4). A binary mixture's fit
file fits as `vlefit fit FILE` fits it (a vlefit.MixtureFitResult).

Mixtures of N components of the default family (help(vlefit.Mixture)):

    >>> mix = vlefit.Mixture({"a": model_a, "b": model_b}, kij={("a", "b"): 0.01})
    >>> mix.bubble_pressure(300.0, [0.4, 0.6])   # every root, with its status
    >>> mix.flash(300.0, 500.0, [0.5, 0.5])      # phases, fractions, compositions

Units: K, kPa, mol/L (densities of the command line's documents are in
mol/cm3, the deck's unit); each parameter's unit is its family's.

Errors are exceptions derived from vlefit.Error, with the command line's
message (without its "vlefit: " prefix) and its exit status as `status`;
warnings of a fit are issued as vlefit.FitWarning, its notes as vlefit.FitNote,
and both are kept in the result.
)";

// The exceptions, the warning category and the result tuples, in Python.
constexpr const char* python_part = R"(
import collections as _collections

class Error(Exception):
    """An error of vlefit: the command line's message, its exit status as `status`
    (1 deck, 2 report file, 3 too few points, 4 solver stopped, 64 options), and the
    warnings written before it as `warnings` (vlefit.WarningRecord tuples)."""
    def __init__(self, message, status=None, warnings=()):
        super().__init__(message)
        self.status = status
        self.warnings = list(warnings)

class DeckError(Error, ValueError):
    """The deck (or the data given) cannot be fitted: missing, malformed, out of range,
    or data that do not look like T (K), P (kPa) and densities for the model (status 1)."""

class ReportError(Error, OSError):
    """A file could not be written (status 2)."""

class TooFewPointsError(Error, ValueError):
    """Fewer data points than the parameters fitted (status 3)."""

class SolverStoppedError(Error, RuntimeError):
    """The solver library stopped the run (status 4)."""

class OptionError(Error, ValueError):
    """Fitting options that make no sense: weights not positive, a bound not below its
    upper bound, too few starts (status 64, the command line's usage error)."""

class FitWarning(UserWarning):
    """A warning of a fit: the result may be wrong or misleading (a limit reached, a
    parameter the data do not determine, unsolved points, ...); the same warnings are
    in the result's `warnings` with severity "warning"."""

class FitNote(UserWarning):
    """A note of a fit: true and worth knowing, no fault of the result (the residuals of
    smooth reference data are autocorrelated). Not a FitWarning, so that turning
    FitWarning into errors leaves notes alone; in the result's `warnings` with severity
    "note"."""

WarningRecord = _collections.namedtuple("WarningRecord", ["code", "message", "severity"],
                                        defaults=["warning"])
WarningRecord.__doc__ = """A warning or note of a fit: a stable lower-case hyphenated code, one sentence and
its severity, "warning" or "note" (the C++ Warning; named so as not to shadow Python's own
Warning class)."""

Saturation = _collections.namedtuple("Saturation", ["p_kPa", "rhoL_mol_per_L", "rhoV_mol_per_L"])
Saturation.__doc__ = """The saturation state at a temperature: vapour pressure (kPa), liquid and vapour
density (mol/L); NaN where the model has no two-phase equilibrium."""

CriticalPoint = _collections.namedtuple("CriticalPoint", ["T_K", "p_kPa", "rho_mol_per_L"])
CriticalPoint.__doc__ = """The model's critical point: temperature (K), pressure (kPa), density (mol/L)."""

Interval = _collections.namedtuple("Interval", ["low", "high"])
Interval.__doc__ = """A 95 % confidence interval."""

del _collections
)";

}  // namespace

const char* error_class(int status) {
    switch (status) {
        case exit_deck_error: return "DeckError";
        case exit_report_error: return "ReportError";
        case exit_too_few_points: return "TooFewPointsError";
        case exit_solver_stopped: return "SolverStoppedError";
        case exit_usage_error: return "OptionError";
        default: return "Error";
    }
}

py::object error_object(int status, const std::string& message, const Warnings& warnings) {
    py::object cls = py::module_::import("vlefit").attr(error_class(status));
    return cls(message, status, warning_list(warnings));
}

void raise_error(const char* class_name, const std::string& message, int status, const Warnings& warnings) {
    py::object cls = py::module_::import("vlefit").attr(class_name);
    py::object error = cls(message, status, warning_list(warnings));
    PyErr_SetObject(cls.ptr(), error.ptr());
    throw py::error_already_set();
}

Broadcast broadcast(const Array& a, const Array& b) {
    py::module_ np = py::module_::import("numpy");
    py::tuple pair = np.attr("broadcast_arrays")(py::array_t<double>(a), py::array_t<double>(b));
    const Array x = pair[0].cast<Array>(), y = pair[1].cast<Array>();
    Broadcast in;
    in.a.assign(x.data(), x.data() + x.size());
    in.b.assign(y.data(), y.data() + y.size());
    in.shape.assign(x.shape(), x.shape() + x.ndim());
    in.scalar = a.ndim() == 0 && b.ndim() == 0;
    return in;
}

void require_positive(const char* name, const std::vector<double>& values, bool scalar) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (std::isfinite(v) && v > 0.0) continue;
        throw py::value_error(std::string(name) + " = " + shortest(v) +
                              (scalar ? std::string() : " (element " + std::to_string(i) + " of the broadcast arguments)") +
                              " is outside the accepted range " + name + " > 0 (finite)");
    }
}

py::object shaped(const Broadcast& in, const std::vector<double>& values) {
    if (in.scalar) return py::float_(values.at(0));
    Array out(in.shape);
    std::copy(values.begin(), values.end(), out.mutable_data());
    return std::move(out);
}

void for_each_interruptible(std::size_t n, const std::function<void(std::size_t)>& body) {
    constexpr auto slice = std::chrono::milliseconds(50);
    std::size_t i = 0;
    while (i < n) {
        {
            py::gil_scoped_release unlocked;
            const auto until = std::chrono::steady_clock::now() + slice;
            do {
                body(i++);
            } while (i < n && std::chrono::steady_clock::now() < until);
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
}

py::list warning_list(const Warnings& warnings) {
    py::object tuple = py::module_::import("vlefit").attr("WarningRecord");
    py::list out;
    for (const Warning& w : warnings) out.append(tuple(w.code, w.message, severity_name(w.severity)));
    return out;
}

void issue_warnings(const Warnings& warnings) {
    if (warnings.empty()) return;
    py::object vlefit = py::module_::import("vlefit");
    py::object warning = vlefit.attr("FitWarning");
    py::object note = vlefit.attr("FitNote");
    py::object warn = py::module_::import("warnings").attr("warn");
    // stacklevel 1: the frame running when a function of the module calls
    // warn is that of its Python caller (the module adds no frame of its own).
    for (const Warning& w : warnings) warn(w.message, w.severity == Severity::note ? note : warning, 1);
}

}  // namespace vlefit::python

PYBIND11_MODULE(vlefit, m) {
    namespace py = pybind11;
    m.doc() = vlefit::python::module_doc;
    m.attr("__version__") = vlefit::version_number();
    py::exec(vlefit::python::python_part, m.attr("__dict__"));
    vlefit::python::bind_model(m);
    vlefit::python::bind_fit(m);
    vlefit::python::bind_mixture(m);
}
