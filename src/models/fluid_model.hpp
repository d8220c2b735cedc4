// The model boundary: a fluid's model of any family, read by everything
// above it (saturation, critical point, properties, the fit) through the
// functions below. Their density variable is the family's reduced density
// rho* (molecules per sigma^3; rho* = rho reduced_per_molar(model)), in
// which the saturation solves are scaled.
//
// A FluidModel is made from a ModelChoice (family and options) and a
// parameter set in the family's schema order (make_fluid_model); the
// models of the first family convert implicitly, as they always were one.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "models/families.hpp"

namespace vlefit {

namespace family_detail {

template <class L>
struct Variants;
template <class... F>
struct Variants<FamilyList<F...>> {
    using Model = std::variant<typename F::ModelType...>;
    using State = std::variant<typename F::StateType...>;
    static const FamilyDescription& description(int i) {
        using Describe = const FamilyDescription& (*)();
        static constexpr Describe all[] = {&F::description...};
        return all[i]();
    }
    template <std::size_t... I>
    static Model make(int i, const OptionChoices& o, const ParameterValues& X, std::index_sequence<I...>) {
        using Make = Model (*)(const OptionChoices&, const ParameterValues&);
        static constexpr Make all[] = {+[](const OptionChoices& oo, const ParameterValues& XX) {
            return Model(std::in_place_index<I>, F::make(oo, XX));
        }...};
        return all[i](o, X);
    }
};

// The adapter (Fluid) of the family whose model type is M.
template <class M, class L>
struct AdapterOf;
template <class M, class First, class... Rest>
struct AdapterOf<M, FamilyList<First, Rest...>> {
    using type = std::conditional_t<std::is_same_v<M, typename First::ModelType> ||
                                        std::is_same_v<M, typename First::StateType>,
                                    First, typename AdapterOf<M, FamilyList<Rest...>>::type>;
};
template <class M>
struct AdapterOf<M, FamilyList<>> {
    using type = void;
};
template <class M>
using Adapter = typename AdapterOf<std::decay_t<M>, Families>::type;

}  // namespace family_detail

// The number of families and each one's description (index 0: the default).
inline constexpr int family_count = Families::count;
inline const FamilyDescription& family_at(int index) {
    return family_detail::Variants<Families>::description(index);
}
// The index of the family called `name`; -1 when there is none.
inline int family_index(std::string_view name) {
    for (int i = 0; i < family_count; ++i)
        if (name == family_at(i).name) return i;
    return -1;
}

// A family and the choices of its options: what a model is, before its
// parameter values.
struct ModelChoice {
    int family = 0;  // index in the list of families
    OptionChoices options = family_at(0).default_options();
    const FamilyDescription& description() const { return family_at(family); }
};

// A model of any family at one parameter set; read-only during evaluations.
class FluidModel {
public:
    using Alternatives = family_detail::Variants<Families>::Model;
    template <class M, class = std::enable_if_t<!std::is_void_v<family_detail::Adapter<M>> &&
                                                !std::is_same_v<std::decay_t<M>, FluidModel>>>
    FluidModel(M&& model) : model_(std::forward<M>(model)) {}  // NOLINT: a family's model is a fluid model
    explicit FluidModel(Alternatives model) : model_(std::move(model)) {}

    int family() const { return static_cast<int>(model_.index()); }
    const Alternatives& alternatives() const { return model_; }
    // The family's own model, when it is of that family (null otherwise).
    template <class M>
    const M* as() const { return std::get_if<M>(&model_); }

private:
    Alternatives model_;
};

inline FluidModel make_fluid_model(const ModelChoice& choice, const ParameterValues& values) {
    return FluidModel(family_detail::Variants<Families>::make(
        choice.family, choice.options, values, std::make_index_sequence<Families::count>{}));
}

// Applies f(Adapter{}, model) with the family's adapter type.
template <class F>
decltype(auto) visit_family(const FluidModel& model, F&& f) {
    return std::visit([&](const auto& m) -> decltype(auto) { return f(family_detail::Adapter<decltype(m)>{}, m); },
                      model.alternatives());
}

// What a model fixes at one temperature (a family's own state). Refers to
// the model, which must outlive it.
class FluidState {
public:
    FluidState(const FluidModel& model, double T) : model(&model), T_K(T), state_(make(model, T)) {}
    // Not of a temporary model (a family's model converted on the way in):
    // the state would outlive it.
    FluidState(FluidModel&& model, double T) = delete;

    const FluidModel* model;
    double T_K;
    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit([&](const auto& s) -> decltype(auto) { return f(family_detail::Adapter<decltype(s)>{}, s); },
                          state_);
    }

private:
    using Alternatives = family_detail::Variants<Families>::State;
    static Alternatives make(const FluidModel& model, double T) {
        return std::visit(
            [&](const auto& m) {
                using A = family_detail::Adapter<decltype(m)>;
                return Alternatives(std::in_place_type<typename A::StateType>, m, T);
            },
            model.alternatives());
    }
    Alternatives state_;
};

// A model of one family seen through the functions below with its family
// fixed at compile time (A: the family's adapter): they take it as they take
// a FluidModel, without a visit per call. An algorithm dispatches once per
// solve (visit_model, visit_state) and runs its inner loops on it; the
// arithmetic is the adapter's either way. Refers to the family's model,
// which must outlive it.
template <class A>
struct FamilyModel {
    using Adapter = A;
    const typename A::ModelType* model;
    const typename A::ModelType& get() const { return *model; }
};

// What a FamilyModel fixes at one temperature: the family's own state (a
// copy of a FluidState's when taken from one).
template <class A>
struct FamilyState {
    using Adapter = A;
    FamilyState(FamilyModel<A> m, double T) : model(m), T_K(T), state(m.get(), T) {}
    FamilyState(FamilyModel<A> m, double T, const typename A::StateType& s) : model(m), T_K(T), state(s) {}
    FamilyModel<A> model;
    double T_K;
    typename A::StateType state;
};

// Applies f(FamilyModel<A>) with the model's family: one visit for all the
// calls f makes.
template <class F>
decltype(auto) visit_model(const FluidModel& model, F&& f) {
    return std::visit(
        [&](const auto& m) -> decltype(auto) {
            return f(FamilyModel<family_detail::Adapter<decltype(m)>>{&m});
        },
        model.alternatives());
}
// Applies f(FamilyState<A>) with the state's family.
template <class F>
decltype(auto) visit_state(const FluidState& s, F&& f) {
    return s.visit([&](auto a, const auto& st) -> decltype(auto) {
        using A = decltype(a);
        return f(FamilyState<A>(FamilyModel<A>{s.model->as<typename A::ModelType>()}, s.T_K, st));
    });
}

// The functions of the boundary on a model or state of a known family.
template <class A>
ResidualProperties eos_residual(const FamilyState<A>& s, double rho_star) {
    return A::residual(s.state, rho_star);
}
template <class A>
ResidualProperties eos_residual(FamilyModel<A> model, double T_K, double rho_star) {
    return eos_residual(FamilyState<A>(model, T_K), rho_star);
}
template <class A>
ResidualDerivatives eos_residual_derivatives(const FamilyState<A>& s, double rho_star) {
    return A::residual_derivatives(s.state, rho_star);
}
template <class A>
double eos_z_res_rho(FamilyModel<A> model, double T_K, double rho_star) {
    return eos_residual_derivatives(FamilyState<A>(model, T_K), rho_star).z_res_rho;
}
template <class A>
HelmholtzDerivatives eos_derivatives(FamilyModel<A> model, double T_K, double rho_star) {
    return A::derivatives(model.get(), T_K, rho_star);
}
template <class A>
bool has_z_res_rho(FamilyModel<A> model) {
    return A::has_z_res_rho(model.get());
}
template <class A>
double reduced_per_molar(FamilyModel<A> model) {
    return A::reduced_per_molar(model.get());
}
template <class A>
double molar_density_per_cc(FamilyModel<A> model, double rho_star) {
    return rho_star / reduced_per_molar(model);
}
template <class A>
double gas_constant_cc_kPa(FamilyModel<A> model) {
    return A::gas_constant_cc_kPa(model.get());
}
template <class A>
double RT_cc_kPa(FamilyModel<A> model, double T_K) {
    return A::RT_cc_kPa(model.get(), T_K);
}
template <class A>
double pressure_kPa(FamilyModel<A> model, double z_res, double rho_mol_per_cc, double T_K) {
    return A::pressure_kPa(model.get(), z_res, rho_mol_per_cc, T_K);
}
template <class A>
double pressure_per_reduced_density_kPa(FamilyModel<A> model, double T_K) {
    return A::pressure_per_reduced_density_kPa(model.get(), T_K);
}
template <class A>
double model_pressure_kPa(FamilyModel<A> model, double T_K, double rho_star) {
    return pressure_kPa(model, eos_residual(model, T_K, rho_star).z_res, molar_density_per_cc(model, rho_star), T_K);
}
template <class A>
double segment_number(FamilyModel<A> model) {
    return A::segment_number(model.get());
}
template <class A>
double segment_scale(FamilyModel<A> model, double T_K) {
    return A::segment_scale(model.get(), T_K);
}
template <class A>
double packing_fraction(const FamilyState<A>& s, double rho_star) {
    return A::packing_fraction(s.state, rho_star);
}
template <class A>
double reduced_density_of_packing(const FamilyState<A>& s, double eta) {
    return A::reduced_density_of_packing(s.state, eta);
}
template <class A>
double reduced_density_per_packing(const FamilyState<A>& s) {
    return A::reduced_density_per_packing(s.state);
}

// Residual properties at the state's temperature and reduced density.
inline ResidualProperties eos_residual(const FluidState& s, double rho_star) {
    return s.visit([&](auto a, const auto& st) { return decltype(a)::residual(st, rho_star); });
}
inline ResidualProperties eos_residual(const FluidModel& model, double T_K, double rho_star) {
    return eos_residual(FluidState(model, T_K), rho_star);
}
// The same and d(z_res)/d(rho*) in one pass.
inline ResidualDerivatives eos_residual_derivatives(const FluidState& s, double rho_star) {
    return s.visit([&](auto a, const auto& st) { return decltype(a)::residual_derivatives(st, rho_star); });
}
inline double eos_z_res_rho(const FluidModel& model, double T_K, double rho_star) {
    return eos_residual_derivatives(FluidState(model, T_K), rho_star).z_res_rho;
}
// a_res and z_res at the state's temperature and each of `count` (at most
// max_parameter_densities) molar densities rho_mol_per_cc (mol/cm^3), with
// their derivatives with respect to the parameters of `mask` at that fixed
// temperature and molar density, into out[0 .. count), where the family
// gives them (ParameterDerivatives::exact; else out is left as it is).
inline void residual_parameter_derivatives(const FluidState& s, const double* rho_mol_per_cc, int count,
                                           const ParameterMask& mask, ParameterDerivatives* out) {
    s.visit([&](auto a, const auto& st) {
        decltype(a)::residual_parameter_derivatives(st, rho_mol_per_cc, count, mask, out);
    });
}
// a_res and its first and second derivatives in T and rho*.
inline HelmholtzDerivatives eos_derivatives(const FluidModel& model, double T_K, double rho_star) {
    return visit_family(model, [&](auto a, const auto& m) { return decltype(a)::derivatives(m, T_K, rho_star); });
}
// Whether the saturation solve takes its analytic Jacobian for the model.
inline bool has_z_res_rho(const FluidModel& model) {
    return visit_family(model, [&](auto a, const auto& m) { return decltype(a)::has_z_res_rho(m); });
}
// mol/cm^3 per unit of reduced density.
inline double reduced_per_molar(const FluidModel& model) {
    return visit_family(model, [&](auto a, const auto& m) { return decltype(a)::reduced_per_molar(m); });
}
inline double molar_density_per_cc(const FluidModel& model, double rho_star) {
    return rho_star / reduced_per_molar(model);
}
// The family's gas constant, kPa cm^3/(mol K).
inline double gas_constant_cc_kPa(const FluidModel& model) {
    return visit_family(model, [&](auto a, const auto& m) { return decltype(a)::gas_constant_cc_kPa(m); });
}
// R T (kPa cm^3/mol) at T_K, grouped as the family groups it.
inline double RT_cc_kPa(const FluidModel& model, double T_K) {
    return visit_family(model, [&](auto a, const auto& m) { return decltype(a)::RT_cc_kPa(m, T_K); });
}
// Pressure (kPa) of a phase at molar density rho (mol/cm^3) and T_K with Z - 1 = z_res.
inline double pressure_kPa(const FluidModel& model, double z_res, double rho_mol_per_cc, double T_K) {
    return visit_family(model,
                        [&](auto a, const auto& m) { return decltype(a)::pressure_kPa(m, z_res, rho_mol_per_cc, T_K); });
}
// The ideal-gas part of dp/drho*: R T per reduced density unit, kPa.
inline double pressure_per_reduced_density_kPa(const FluidModel& model, double T_K) {
    return visit_family(model,
                        [&](auto a, const auto& m) { return decltype(a)::pressure_per_reduced_density_kPa(m, T_K); });
}
// Pressure (kPa) at T_K and rho_star.
inline double model_pressure_kPa(const FluidModel& model, double T_K, double rho_star) {
    return pressure_kPa(model, eos_residual(model, T_K, rho_star).z_res, molar_density_per_cc(model, rho_star), T_K);
}
// Segments per molecule (the scale of the fixed starting densities).
inline double segment_number(const FluidModel& model) {
    return visit_family(model, [&](auto a, const auto& m) { return decltype(a)::segment_number(m); });
}
// What the packing fraction of a reduced density is proportional to at T_K
// (for the first family m (d/sigma)^3): a solved liquid moved to other
// parameters keeps its packing fraction when its rho* is scaled by the ratio.
inline double segment_scale(const FluidModel& model, double T_K) {
    return visit_family(model, [&](auto a, const auto& m) { return decltype(a)::segment_scale(m, T_K); });
}
// The segment packing fraction of a reduced density at the state, its
// inverse, and the reduced density per unit of packing fraction.
inline double packing_fraction(const FluidState& s, double rho_star) {
    return s.visit([&](auto a, const auto& st) { return decltype(a)::packing_fraction(st, rho_star); });
}
inline double reduced_density_of_packing(const FluidState& s, double eta) {
    return s.visit([&](auto a, const auto& st) { return decltype(a)::reduced_density_of_packing(st, eta); });
}
inline double reduced_density_per_packing(const FluidState& s) {
    return s.visit([&](auto a, const auto& st) { return decltype(a)::reduced_density_per_packing(st); });
}

// The segment packing fraction no state of a fluid can reach (close packing of spheres).
inline constexpr double fluid_packing_limit = 0.74048;

}  // namespace vlefit
