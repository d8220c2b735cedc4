// The Python module `vlefit`: what its parts share. The model (model.cpp),
// the fit and the batch (fit.cpp), the module with its exceptions and
// docstring (module.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "fit/warnings.hpp"
#include "models/fluid_model.hpp"
#include "properties/ideal_gas.hpp"

namespace vlefit::python {

namespace py = pybind11;

// A model of a pure fluid: its family and options, its parameter set in the
// family's schema order (held values included) and the molar mass.
struct Model {
    ModelChoice choice;
    ParameterValues values{};
    double molar_mass_g_per_mol = 0.0;  // 0: unknown
    IdealGasHeatCapacity cp0;           // for the caloric properties; not given: none

    const FamilyDescription& family() const { return choice.description(); }
    FluidModel fluid() const { return make_fluid_model(choice, values); }
};

// A Python model object of `model` (vlefit.Model).
py::object model_object(const Model& model);

// Raises the module's exception `class_name` (vlefit.DeckError, ...) where
// the error arises, with `message` (the command line's, without its program
// prefix), the command line's exit status and the warnings so far.
[[noreturn]] void raise_error(const char* class_name, const std::string& message, int status,
                              const Warnings& warnings);
// The exception object itself, unraised (for the batch's list).
py::object error_object(int status, const std::string& message, const Warnings& warnings);
// The class name of the exception of a failure's exit status (the status a
// failure of the driver carries: FitFailure::status, MixtureFit::status).
const char* error_class(int status);

// A list of vlefit.WarningRecord(code, message) named tuples.
py::list warning_list(const Warnings& warnings);
// Each warning issued on Python's warnings module as vlefit.FitWarning.
void issue_warnings(const Warnings& warnings);

// The arguments of the model's methods: numbers, sequences or arrays.
using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Two arguments broadcast together by numpy's rules, flat in C order.
struct Broadcast {
    std::vector<double> a, b;
    std::vector<py::ssize_t> shape;
    bool scalar = false;  // both arguments scalars: results are floats
    std::size_t size() const { return a.size(); }
};
Broadcast broadcast(const Array& a, const Array& b);

// Every value of the argument `name` positive and finite, else ValueError
// naming the argument, the first value refused and (in an array) its index.
void require_positive(const char* name, const std::vector<double>& values, bool scalar);

// `values` (one per broadcast element) as the method's result: a float for
// scalar arguments, else an array of the broadcast shape.
py::object shaped(const Broadcast& in, const std::vector<double>& values);

// body(0) .. body(n - 1) with the GIL released (body must not touch Python),
// in slices of at most about 50 ms; between slices the GIL is taken back and
// pending signals are handled, so that Ctrl-C ends a long call within a
// second (KeyboardInterrupt: py::error_already_set is thrown).
void for_each_interruptible(std::size_t n, const std::function<void(std::size_t)>& body);

void bind_model(py::module_& m);
// The model's thermodynamic properties (properties.cpp), added to vlefit.Model.
void bind_model_properties(py::class_<Model>& model);
void bind_fit(py::module_& m);
// vlefit.Mixture and its results (mixture.cpp).
void bind_mixture(py::module_& m);

}  // namespace vlefit::python
