// vlefit.Model: the equation of state of a pure fluid of any family, its
// pressure and residual Helmholtz energy at any state, its saturation states
// and its critical point, for scalars or numpy arrays. The family's
// description (models/family.hpp) says which keywords a model takes and how
// it is shown: nothing here knows a family's parameters.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "driver/run_fit.hpp"
#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"
#include "format/number_text.hpp"
#include "python/bindings.hpp"
#include "report/export.hpp"
#include "report/parameter_database.hpp"

namespace vlefit::python {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double mol_per_L_per_mol_per_cc = 1000.0;

// Reduced density of a molar density in mol/L.
double reduced_density(const FluidModel& model, double rho_mol_per_L) {
    return rho_mol_per_L / mol_per_L_per_mol_per_cc * reduced_per_molar(model);
}

// What a keyword of vlefit.Model names in a family: one of its options, one
// of its parameters (by its name or its fit-file key), or a parameter in
// another form (the family's alternative key).
struct Keyword {
    enum class Kind { option, parameter, alternative } kind;
    int index;  // of the option, the parameter or the alternative key
};

// The derived parameter of the same name as alternative key a, if any: its
// short name is a keyword for a too (the published sets' short form of it).
const DerivedRule* derived_of_alternative(const FamilyDescription& f, const AlternativeKey& a) {
    for (int d = 0; d < f.derived_count; ++d)
        if (std::string(f.derived[d].name) == a.key) return &f.derived[d];
    return nullptr;
}

// The keyword `key` in family f: an option's name; a parameter's name or
// fit-file key; an alternative key, or the short name of the derived
// parameter of that name. None: not a keyword of the family.
std::optional<Keyword> keyword_of(const FamilyDescription& f, const std::string& key) {
    for (int i = 0; i < f.option_count; ++i)
        if (key == f.options[i].name) return Keyword{Keyword::Kind::option, i};
    for (int j = 0; j < f.parameter_count; ++j)
        if (key == f.parameters[j].name || key == file_key(f.parameters[j]))
            return Keyword{Keyword::Kind::parameter, j};
    for (int a = 0; a < f.alternative_count; ++a) {
        const DerivedRule* d = derived_of_alternative(f, f.alternatives[a]);
        if (key == f.alternatives[a].key || (d != nullptr && key == d->short_name))
            return Keyword{Keyword::Kind::alternative, a};
    }
    return std::nullopt;
}

// Every keyword vlefit.Model takes for family f, for messages.
std::string keyword_list(const FamilyDescription& f) {
    std::vector<std::string> keys = {"family"};
    const auto add = [&keys](const std::string& k) {
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    };
    for (int i = 0; i < f.option_count; ++i) add(f.options[i].name);
    for (int j = 0; j < f.parameter_count; ++j) {
        add(f.parameters[j].name);
        add(file_key(f.parameters[j]));
    }
    for (int a = 0; a < f.alternative_count; ++a) {
        add(f.alternatives[a].key);
        if (const DerivedRule* d = derived_of_alternative(f, f.alternatives[a])) add(d->short_name);
    }
    add("molar_mass");
    add("cp0");
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

std::string family_list() {
    std::string out;
    for (int i = 0; i < family_count; ++i) out += (i ? ", \"" : "\"") + std::string(family_at(i).name) + "\"";
    return out;
}

std::string choice_list(const ModelOption& o) {
    std::string out;
    for (int c = 0; c < o.choice_count; ++c) out += (c ? ", \"" : "\"") + std::string(o.choices[c]) + "\"";
    return out;
}

// Whether `value` lies within parameter p's accepted range.
bool accepted(double value, const ParameterInfo& p) {
    const bool above_min = p.accepted_min_open ? value > p.accepted_min : value >= p.accepted_min;
    return std::isfinite(value) && above_min && value <= p.accepted_max;
}

// Parameter p's accepted range, named `key`, with its unit under the
// options: "1 <= x <= 1000 K", or "x >= 0 (finite)" without an upper end.
std::string accepted_range(const std::string& key, const ParameterInfo& p, const char* unit) {
    const std::string u = *unit ? std::string(" ") + unit : std::string();
    if (!(p.accepted_max < 1e300))
        return key + (p.accepted_min_open ? " > " : " >= ") + shortest(p.accepted_min) + u + " (finite)";
    return shortest(p.accepted_min) + (p.accepted_min_open ? " < " : " <= ") + key + " <= " +
           shortest(p.accepted_max) + u;
}

double number_of(const std::string& key, const py::handle& value) {
    if (py::isinstance<py::str>(value) || value.is_none())
        throw py::type_error(key + ": a number, not " + py::repr(value).cast<std::string>());
    try {
        return value.cast<double>();
    } catch (const py::cast_error&) {
        throw py::type_error(key + ": a number, not " + py::repr(value).cast<std::string>());
    }
}

IdealGasHeatCapacity cp0_of(const py::handle& value) {
    if (!py::isinstance<py::dict>(value))
        throw py::type_error("cp0: a dict {\"form\": ..., \"coefficients\": [...]}");
    const py::dict cp0 = py::reinterpret_borrow<py::dict>(value);
    for (const auto& item : cp0) {
        const std::string key = py::str(item.first);
        if (key != "form" && key != "coefficients")
            throw py::value_error("cp0: unknown key \"" + key + "\" (form, coefficients)");
    }
    if (!cp0.contains("form") || !cp0.contains("coefficients"))
        throw py::value_error("cp0 needs a form (\"polynomial\" or \"DIPPR107\") and its coefficients");
    const std::string form = py::str(cp0["form"]);
    const std::vector<double> c = cp0["coefficients"].cast<std::vector<double>>();
    if (form == "polynomial" && !c.empty() && c.size() <= 5) {
        double a[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        std::copy(c.begin(), c.end(), a);
        return IdealGasHeatCapacity::polynomial(a[0], a[1], a[2], a[3], a[4]);
    }
    if (form == "DIPPR107" && c.size() == 5) return IdealGasHeatCapacity::dippr107(c[0], c[1], c[2], c[3], c[4]);
    throw py::value_error("cp0: form \"" + form + "\" with " + std::to_string(c.size()) +
                          " coefficients: \"polynomial\" takes one to five (a0 .. a4), \"DIPPR107\" five");
}

// vlefit.Model(family=..., **keywords): the options first (they say which
// parameters act), then the parameters, each checked against its accepted
// range; a parameter not given is its held value when the family holds it
// or when it has no influence under the options, else it is missing.
Model make_model(const std::string& family_name, const py::kwargs& keywords) {
    const int index = family_index(family_name);
    if (index < 0) throw py::value_error("family = \"" + family_name + "\" is not one of " + family_list());
    Model model;
    model.choice.family = index;
    const FamilyDescription& f = model.family();
    model.choice.options = f.default_options();

    struct Given {
        std::string key;
        py::handle value;
        Keyword what;
    };
    std::vector<Given> given;
    for (const auto& item : keywords) {
        const std::string key = py::str(item.first);
        if (key == "molar_mass") {
            const double mm = number_of(key, item.second);
            if (!(std::isfinite(mm) && mm >= 0.0))
                throw py::value_error("molar_mass = " + shortest(mm) +
                                      " is outside the accepted range molar_mass >= 0 g/mol (0: unknown)");
            model.molar_mass_g_per_mol = mm;
            continue;
        }
        if (key == "cp0") {
            if (!item.second.is_none()) model.cp0 = cp0_of(item.second);
            continue;
        }
        const std::optional<Keyword> what = keyword_of(f, key);
        if (!what)
            throw py::type_error("vlefit.Model: unknown keyword \"" + key + "\" for the " + f.name +
                                 " family; its keywords are " + keyword_list(f));
        given.push_back({key, item.second, *what});
    }
    for (const Given& g : given) {
        if (g.what.kind != Keyword::Kind::option) continue;
        const ModelOption& o = f.options[g.what.index];
        if (!py::isinstance<py::str>(g.value))
            throw py::type_error(g.key + ": one of " + choice_list(o) + ", not " + py::repr(g.value).cast<std::string>());
        const std::string choice = g.value.cast<std::string>();
        const int c = choice_index(o, choice);
        if (c < 0) throw py::value_error(g.key + " = \"" + choice + "\" is not one of " + choice_list(o));
        model.choice.options[static_cast<size_t>(g.what.index)] = c;
    }
    const OptionChoices& options = model.choice.options;
    std::array<std::string, max_parameters> given_as{};
    for (const Given& g : given) {
        if (g.what.kind == Keyword::Kind::option) continue;
        const double value = number_of(g.key, g.value);
        const AlternativeKey* alternative =
            g.what.kind == Keyword::Kind::alternative ? &f.alternatives[g.what.index] : nullptr;
        const int j = alternative ? alternative->parameter : g.what.index;
        const ParameterInfo& p = f.parameters[j];
        std::string& first = given_as[static_cast<size_t>(j)];
        if (!first.empty())
            throw py::value_error("give " + std::string(p.name) + " as " + first + " or as " + g.key +
                                  ", one of them");
        first = g.key;
        double x = value;
        if (alternative) {
            if (!(std::isfinite(value) && value > 0.0))
                throw py::value_error(g.key + " = " + shortest(value) + ": " + alternative->not_positive);
            x = alternative->to_parameter(value);
            if (!accepted(x, p))
                throw py::value_error(g.key + " = " + shortest(value) + " gives " + p.name + " = " + shortest(x) +
                                      ", outside the accepted range " + accepted_range(p.name, p, f.unit(options, j)));
        } else if (!accepted(x, p)) {
            throw py::value_error(g.key + " = " + shortest(value) + " is outside the accepted range " +
                                  accepted_range(g.key, p, f.unit(options, j)));
        }
        model.values[static_cast<size_t>(j)] = x;
    }
    const ParameterMask inert = f.inert(options);
    std::string missing;
    for (int j = 0; j < f.parameter_count; ++j) {
        if (!given_as[static_cast<size_t>(j)].empty()) continue;
        const ParameterInfo& p = f.parameters[j];
        if (p.fitted_by_default && !inert[static_cast<size_t>(j)]) {
            missing += (missing.empty() ? "" : ", ") + std::string(p.name) + " (" + p.description + ")";
            continue;
        }
        model.values[static_cast<size_t>(j)] = p.held_default;
    }
    if (!missing.empty())
        throw py::type_error("vlefit.Model: the " + std::string(f.name) + " model needs " + missing +
                             "; its keywords are " + keyword_list(f));
    const std::string why = f.cannot_evaluate(options, model.values);
    if (!why.empty()) throw py::value_error(why);
    return model;
}

// The parameters in the order the family shows them: its console order,
// then the others in schema order.
std::vector<int> shown_order(const FamilyDescription& f) {
    std::vector<int> order(f.console_order, f.console_order + f.console_count);
    for (int j = 0; j < f.parameter_count; ++j)
        if (std::find(order.begin(), order.end(), j) == order.end()) order.push_back(j);
    return order;
}

// Whether parameter j is part of the model as shown: it acts under the
// options, and is fitted by default or held at other than its default.
bool shown(const Model& m, int j, const ParameterMask& inert) {
    const ParameterInfo& p = m.family().parameters[j];
    if (inert[static_cast<size_t>(j)]) return false;
    return p.fitted_by_default || m.values[static_cast<size_t>(j)] != p.held_default;
}

std::string model_repr(const Model& m) {
    const FamilyDescription& f = m.family();
    std::vector<std::string> parts;
    if (m.choice.family != 0) parts.push_back(std::string("family=\"") + f.name + "\"");
    for (int i = 0; i < f.option_count; ++i) {
        const ModelOption& o = f.options[i];
        const int c = m.choice.options[static_cast<size_t>(i)];
        if (o.required || c != o.default_choice) parts.push_back(std::string(o.name) + "=\"" + o.choices[c] + "\"");
    }
    const ParameterMask inert = f.inert(m.choice.options);
    for (int j : shown_order(f))
        if (shown(m, j, inert)) parts.push_back(std::string(f.parameters[j].name) + "=" + shortest(m.values[static_cast<size_t>(j)]));
    if (m.molar_mass_g_per_mol != 0.0) parts.push_back("molar_mass=" + shortest(m.molar_mass_g_per_mol));
    std::string out = "vlefit.Model(";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? ", " : "") + parts[k];
    return out + ")";
}

// An attribute of the model by a keyword's name: an option's choice, a
// parameter's value (by name or fit-file key), a derived parameter (by name
// or short name) at the model's values.
py::object model_attribute(const Model& m, const std::string& name) {
    const FamilyDescription& f = m.family();
    for (int i = 0; i < f.option_count; ++i)
        if (name == f.options[i].name) return py::str(f.options[i].choices[m.choice.options[static_cast<size_t>(i)]]);
    for (int j = 0; j < f.parameter_count; ++j)
        if (name == f.parameters[j].name || name == file_key(f.parameters[j]))
            return py::float_(m.values[static_cast<size_t>(j)]);
    for (int d = 0; d < f.derived_count; ++d)
        if (name == f.derived[d].name || name == f.derived[d].short_name)
            return py::float_(f.derived[d].map(m.values[static_cast<size_t>(f.derived[d].from)]));
    throw py::attribute_error("vlefit.Model of the " + std::string(f.name) + " family has no attribute \"" + name +
                              "\"");
}

// The first parameter in K the fit adjusts and that acts under the options:
// the model's energy scale, from which the critical-point search starts.
std::optional<double> energy_scale_K(const Model& m) {
    const FamilyDescription& f = m.family();
    const ParameterMask inert = f.inert(m.choice.options);
    for (int j = 0; j < f.parameter_count; ++j)
        if (f.parameters[j].fitted_by_default && !inert[static_cast<size_t>(j)] &&
            std::string(f.unit(m.choice.options, j)) == "K")
            return m.values[static_cast<size_t>(j)];
    return std::nullopt;
}

// The constructor's docstring: every family's options and parameters.
std::string model_doc() {
    std::string doc = "An equation of state of a pure fluid, of one of the model families.\n\n"
                      "Model(family=\"" + std::string(family_at(0).name) + "\", **keywords)\n\n"
                      "The keywords are the family's options (each by name, its default choice when not given), "
                      "its parameters\n(by name, or by the key a fit file gives them under), and:\n"
                      "molar_mass      g/mol (the speed of sound needs it; 0: unknown)\n"
                      "cp0             the ideal-gas heat capacity, for heat capacities and speeds of sound:\n"
                      "                {\"form\": \"polynomial\", \"coefficients\": [a0, ..., a4]} (cp0/R in T/K) or\n"
                      "                {\"form\": \"DIPPR107\", \"coefficients\": [A, B, C, D, E]} (J/(mol K), K)\n"
                      "A parameter the family holds unless a fit fits it, or one without influence under the "
                      "options,\nis its default when not given; the others must be given. The values are checked "
                      "against the\nranges the family accepts (ValueError); an unknown keyword is a TypeError.\n";
    for (int i = 0; i < family_count; ++i) {
        const FamilyDescription& f = family_at(i);
        doc += std::string("\nfamily=\"") + f.name + "\": " + f.description + "\n";
        for (int k = 0; k < f.option_count; ++k)
            doc += std::string("  ") + f.options[k].name + ": " + choice_list(f.options[k]) + " (" +
                   f.options[k].description + ")\n";
        for (int j = 0; j < f.parameter_count; ++j) {
            const ParameterInfo& p = f.parameters[j];
            doc += std::string("  ") + p.name;
            if (std::string(file_key(p)) != p.name) doc += std::string(" or ") + file_key(p);
            for (int a = 0; a < f.alternative_count; ++a)
                if (f.alternatives[a].parameter == j) {
                    doc += std::string(" (or ") + f.alternatives[a].key;
                    if (const DerivedRule* d = derived_of_alternative(f, f.alternatives[a]))
                        doc += std::string(" / ") + d->short_name + ", " + d->unit;
                    doc += ")";
                }
            doc += std::string(": ") + p.description + (*p.unit ? std::string(", ") + p.unit : std::string());
            if (!p.fitted_by_default) doc += " (held; default " + shortest(p.held_default) + ")";
            doc += "\n";
        }
    }
    doc += "\nA model is immutable; its options and parameters are attributes by the keywords' names. Its\n"
           "methods take scalars or numpy arrays (broadcast together) and return floats or arrays of the\n"
           "same shape.";
    return doc;
}

// f(T, rho) at every pair of the broadcast arguments, each positive and
// finite; interruptible by Ctrl-C.
template <class F>
py::object at_states(const Array& T_K, const Array& rho_mol_per_L, F f) {
    const Broadcast in = broadcast(T_K, rho_mol_per_L);
    require_positive("T_K", in.a, in.scalar);
    require_positive("rho_mol_per_L", in.b, in.scalar);
    std::vector<double> out(in.size());
    for_each_interruptible(in.size(), [&](size_t i) { out[i] = f(in.a[i], in.b[i]); });
    return shaped(in, out);
}

// The saturation state at T_K from the fixed start, with the retries and the
// model search of the fit's vapour-pressure points.
void saturation_at(const FluidModel& model, double T_K, double& p_kPa, double& rho_l, double& rho_v) {
    p_kPa = rho_l = rho_v = nan;
    if (!(T_K > 0.0) || !std::isfinite(T_K)) return;
    const SaturationPoint s = solve_saturation_point(model, T_K, SolveSettings{}, fixed_start(segment_number(model)),
                                                     vapour_pressure_retries);
    if (!is_physical(s.status)) return;
    p_kPa = s.p_vapour_kPa;
    rho_l = s.rho_liquid * mol_per_L_per_mol_per_cc;
    rho_v = s.rho_vapour * mol_per_L_per_mol_per_cc;
}

const char* critical_status_text(CriticalPointStatus status) {
    switch (status) {
        case CriticalPointStatus::found: return "found";
        case CriticalPointStatus::no_loop_found:
            return "no coexistence was found at the guess temperature or below it";
        case CriticalPointStatus::loop_persists:
            return "the coexistence curve could not be followed up to where it closes";
        case CriticalPointStatus::polish_failed: return "the critical conditions were not met";
        case CriticalPointStatus::not_connected:
            return "the point found does not close the coexistence curve";
        case CriticalPointStatus::beyond_close_packing: return "the point found lies beyond close packing";
    }
    return "unknown";
}

// A model of a parameter record (or a database entry's record).
Model model_of_record(const ParameterRecord& r) {
    Model model;
    model.choice = r.model;
    model.values = r.values;
    model.molar_mass_g_per_mol = r.molar_mass_g_per_mol;
    return model;
}

// vlefit.Model.from_database(fluid, family=None, **options).
Model model_from_database(const std::string& fluid, const std::optional<std::string>& family,
                          const py::kwargs& options) {
    DatabaseQuery query;
    query.fluid = fluid;
    if (family) query.family = *family;
    for (const auto& item : options) {
        if (!py::isinstance<py::str>(item.second))
            throw py::type_error(std::string(py::str(item.first)) + ": an option's choice is a string, not " +
                                 py::repr(item.second).cast<std::string>());
        query.options.emplace_back(py::str(item.first), item.second.cast<std::string>());
    }
    try {
        return model_of_record(find_database_entry(shipped_parameter_database(), query).record);
    } catch (const ParameterDatabaseError& e) {
        raise_error("DeckError", e.what(), exit_deck_error, {});
    }
}

// vlefit.Model.from_file(path): a parameter record, or another program's file.
Model model_from_file(const std::string& path) {
    try {
        return model_of_record(read_model_file(path, NamedBy::command_line));
    } catch (const std::exception& e) {
        raise_error("DeckError", e.what(), exit_deck_error, {});
    }
}

}  // namespace

py::object model_object(const Model& model) { return py::cast(model); }

void bind_model(py::module_& m) {
    py::class_<Model> model(m, "Model", model_doc().c_str());
    model.def(py::init(&make_model), py::kw_only(), py::arg("family") = std::string(family_at(0).name));
    model.def_property_readonly("family", [](const Model& s) { return std::string(s.family().name); },
                                "The model's family, by the name family= takes.");
    model.def_property_readonly(
        "options",
        [](const Model& s) {
            const FamilyDescription& f = s.family();
            py::dict out;
            for (int i = 0; i < f.option_count; ++i)
                out[f.options[i].name] = f.options[i].choices[s.choice.options[static_cast<size_t>(i)]];
            return out;
        },
        "dict: option name -> choice, every option of the family.");
    model.def_property_readonly(
        "parameters",
        [](const Model& s) {
            const FamilyDescription& f = s.family();
            py::dict out;
            for (int j = 0; j < f.parameter_count; ++j) out[f.parameters[j].name] = s.values[static_cast<size_t>(j)];
            return out;
        },
        "dict: parameter name -> value, every parameter of the family in its schema order (held ones included).");
    model.def_property_readonly("molar_mass", [](const Model& s) { return s.molar_mass_g_per_mol; },
                                "Molar mass, g/mol (0: unknown).");
    model.def("__getattr__", &model_attribute, py::arg("name"),
              "An option's choice, a parameter's value (by name or fit-file key), or a derived parameter.");
    model.def("__dir__", [](const py::object& self) {
        py::list names = py::module_::import("builtins").attr("object").attr("__dir__")(self);
        const FamilyDescription& f = self.cast<const Model&>().family();
        for (int i = 0; i < f.option_count; ++i) names.append(f.options[i].name);
        for (int j = 0; j < f.parameter_count; ++j) names.append(f.parameters[j].name);
        for (int d = 0; d < f.derived_count; ++d) names.append(f.derived[d].short_name);
        return names;
    });
    model.def("__repr__", &model_repr);
    model.def_static("from_database", &model_from_database, py::arg("fluid"), py::kw_only(),
                     py::arg("family") = py::none(),
                     R"(The shipped parameter database's published set of `fluid` as a Model.

fluid: a name, an alias or a CAS number, in any case. family: a family's name
(as Model's family= takes it); None: any. Further keywords choose an option's
choice (as Model's option keywords do), e.g. the dispersion term of the first
family. The first set that matches is taken, the first family's before the
others. vlefit.DeckError (a ValueError) names an unknown fluid with the close
names, or the sets the fluid has when none matches.)");
    model.def_static("from_file", &model_from_file, py::arg("path"),
                     R"(The Model of a parameter file: this program's record (a .json written by
--export json:FILE), or another program's file as "feos:FILE", "clapeyron:FILE"
or "teqp:FILE" (what --export writes for them). vlefit.DeckError (a
ValueError) says what cannot be read.)");

    model.def(
        "pressure",
        [](const Model& self, const Array& T_K, const Array& rho_mol_per_L) {
            const FluidModel eos = self.fluid();
            return at_states(T_K, rho_mol_per_L, [&eos](double T, double rho) {
                return model_pressure_kPa(eos, T, reduced_density(eos, rho));
            });
        },
        py::arg("T_K"), py::arg("rho_mol_per_L"),
        R"(Pressure (kPa) at temperature T_K (K) and molar density rho_mol_per_L (mol/L).

Scalars or arrays, broadcast together; every temperature and density must be
positive and finite (ValueError). A density at or beyond close packing gives a
value that is not finite.)");
    model.def(
        "residual_helmholtz",
        [](const Model& self, const Array& T_K, const Array& rho_mol_per_L) {
            const FluidModel eos = self.fluid();
            return at_states(T_K, rho_mol_per_L, [&eos](double T, double rho) {
                return eos_residual(eos, T, reduced_density(eos, rho)).a_res;
            });
        },
        py::arg("T_K"), py::arg("rho_mol_per_L"),
        R"(Residual Helmholtz energy A_res/(N k T) per molecule at T_K (K) and rho_mol_per_L (mol/L).)");
    model.def(
        "compressibility",
        [](const Model& self, const Array& T_K, const Array& rho_mol_per_L) {
            const FluidModel eos = self.fluid();
            return at_states(T_K, rho_mol_per_L, [&eos](double T, double rho) {
                return 1.0 + eos_residual(eos, T, reduced_density(eos, rho)).z_res;
            });
        },
        py::arg("T_K"), py::arg("rho_mol_per_L"), R"(Compressibility factor Z = p/(rho R T) at T_K (K) and rho_mol_per_L (mol/L).)");
    model.def(
        "saturation",
        [](const Model& self, const Array& T_K) -> py::object {
            const std::vector<double> T(T_K.data(), T_K.data() + T_K.size());
            require_positive("T_K", T, T_K.ndim() == 0);
            std::vector<double> p(T.size()), rho_l(T.size()), rho_v(T.size());
            const FluidModel eos = self.fluid();
            for_each_interruptible(T.size(), [&](size_t i) { saturation_at(eos, T[i], p[i], rho_l[i], rho_v[i]); });
            py::object tuple = py::module_::import("vlefit").attr("Saturation");
            if (T_K.ndim() == 0) return tuple(p[0], rho_l[0], rho_v[0]);
            std::vector<py::ssize_t> shape(T_K.shape(), T_K.shape() + T_K.ndim());
            auto array = [&](const std::vector<double>& v) {
                Array out(shape);
                std::copy(v.begin(), v.end(), out.mutable_data());
                return out;
            };
            return tuple(array(p), array(rho_l), array(rho_v));
        },
        py::arg("T_K"),
        R"(The saturation state at T_K (K): vlefit.Saturation(p_kPa, rhoL_mol_per_L, rhoV_mol_per_L).

Every temperature must be positive and finite (ValueError).
Each temperature is solved as the fit solves its vapour-pressure points (from
a fixed liquid-like and vapour-like start, with retries and the model-based
search); NaN where the model has no stable two-phase equilibrium (above its
critical temperature, among others). For an array of temperatures each field
is an array of its shape.)");
    model.def(
        "critical_point",
        [](const Model& self, std::optional<double> T_guess_K) {
            if (T_guess_K) require_positive("T_guess_K", {*T_guess_K}, true);
            // Without a guess: well above the critical temperature of these
            // models (kTc of 1.3 to 4 times the energy scale); the search
            // steps down from it until the fluid has two phases.
            const std::optional<double> scale = energy_scale_K(self);
            if (!T_guess_K && !scale)
                throw py::value_error("critical_point: the model has no energy parameter in K to start from; give T_guess_K");
            const double guess = T_guess_K ? *T_guess_K : 6.0 * *scale;
            CriticalPoint c;
            {
                py::gil_scoped_release unlocked;
                const FluidModel eos = self.fluid();
                c = model_critical_point(eos, guess);
            }
            if (!c.found())
                throw py::value_error(std::string("the model's critical point was not found: ") +
                                      critical_status_text(c.status));
            return py::module_::import("vlefit").attr("CriticalPoint")(c.T_K, c.p_kPa,
                                                                        c.rho_mol_per_cc * mol_per_L_per_mol_per_cc);
        },
        py::arg("T_guess_K") = py::none(),
        R"(The model's critical point: vlefit.CriticalPoint(T_K, p_kPa, rho_mol_per_L).

Found as the end of the coexistence curve, continued upwards from the first
temperature at or below T_guess_K where the fluid has two phases; without a
guess, from 6 times the model's energy scale (its first parameter in K);
ValueError when it is not found.)");
    bind_model_properties(model);
}

}  // namespace vlefit::python
