// Assembly of the residual Helmholtz energy and compressibility factor from
// the hard-sphere, chain, dispersion, polar and association contributions.
#include "eos/eos.hpp"

#include <cmath>

#include "eos/association.hpp"
#include "eos/dispersion_hr.hpp"
#include "eos/dispersion_pc.hpp"
#include "eos/hard_sphere_chain.hpp"
#include "eos/polar.hpp"

namespace vlefit {

namespace {

// Evaluates a model in two steps: a state constructor forms quantities fixed by the temperature
// and parameters, then a residual function turns a reduced density into a packing fraction,
// evaluates the terms and hands them to assemble. Three routes end in that one sum: plain
// evaluation on several number types, evaluation with parameters that carry derivatives, and
// evaluation that adds the density slope of Z - 1. A state points to its model instead of copying
// it and fills only the parts selected when it is built, so the model must outlive it and keep the
// same terms.
template <class S>
PolarInputsT<S> polar_inputs(const EosModel& model, const S& T_K) {
    PolarInputsT<S> in;
    in.T_K = T_K;
    in.u0_K = model.u0_K;
    in.sigma_A = model.sigma_A;
    in.m = model.m;
    in.xp = model.xp;
    in.moment = model.moment;
    return in;
}

// Hard sphere and polar are per segment (weight m); chain, dispersion and
// association per molecule. Summation order kept.
template <class S, class P>
ResidualPropertiesT<S> assemble(const P& m, const S& eta, const TermDerivativesT<S>& hs,
                                const PolarResultT<S>& polar, const TermDerivativesT<S>& ch,
                                const TermDerivativesT<S>& disp, const AssociationResultT<S>& assoc) {
    ResidualPropertiesT<S> r;
    // Floating-point addition is not associative, so the parentheses are part of the result. The
    // plain and derivative routes agree in the last digit only while both sum here.
    r.a_res = (((hs.a + polar.a_polar) * m + ch.a) + disp.a) + assoc.a_assoc;
    // Z - 1 = rho d(a_res)/drho at fixed T; eta is proportional to rho, so
    // the eta-derivative parts are multiplied by eta, while the polar and
    // association terms supply their density-derivative parts themselves.
    r.z_res = ((((hs.a_eta * m) + ch.a_eta) + disp.a_eta) * eta + m * polar.z_polar) +
              assoc.z_assoc;
    return r;
}

// The polar term of a state, zero without one.
template <class S>
PolarResultT<S> polar_term(const EosStateT<S>& state, const S& rho_star) {
    const EosModel& model = *state.model;
    if (model.polar == PolarTerm::dipolar) return dipolar_term(state.dipolar, rho_star);
    if (model.polar == PolarTerm::quadrupolar) return quadrupolar_term(state.quadrupolar, rho_star);
    return PolarResultT<S>{};
}

// The early return keeps a site count of zero away from association_term. Otherwise the
// enumerator's value is itself the count passed on, so four_site arrives as 4 and renumbering the
// enum would change the physics.
template <class S>
AssociationResultT<S> association_of(const EosModel& model, const S& T_K, const S& rho_star,
                                     const S& eta) {
    if (model.association == AssociationScheme::none) return AssociationResultT<S>{};
    return association_term(T_K, rho_star, eta, model.sigma_A, model.kappa, model.epsilon_K,
                            static_cast<int>(model.association));
}

}  // namespace

// The address of the model is kept, so a temporary model would leave the state dangling.
// Dispersion and polar parts that the model does not select stay at their defaults, and a reader
// has to check the model's selection before using one.
template <class S>
EosStateT<S>::EosStateT(const EosModel& m, const S& T)
    : model(&m), T_K(T), f(temperature_factor(m.u0_K, T)) {
    if (m.dispersion == Dispersion::pc) pc = pc_dispersion_state(m.m, m.u0_K, T, f);
    if (m.polar == PolarTerm::dipolar) dipolar = dipolar_state(polar_inputs(m, T));
    if (m.polar == PolarTerm::quadrupolar) quadrupolar = quadrupolar_state(polar_inputs(m, T));
}

// The template bodies live in this source file, so a number type used elsewhere needs its own line
// here and another below for eos_residual; otherwise linking fails.
template struct EosStateT<double>;
template struct EosStateT<DensityDual>;
template struct EosStateT<StateJet>;
template struct EosStateT<long double>;

// Builds a state for this one call. A loop over densities at one temperature does less work by
// holding an EosState and calling the overload below.
ResidualProperties eos_residual(const EosModel& model, double T_K, double rho_star) {
    return eos_residual(EosState(model, T_K), rho_star);
}

// The explicit <double> selects the template. Without it overload resolution would prefer this
// non-template function, which would then call itself without end. The call also instantiates the
// double version, which is why it is not in the list further down.
ResidualProperties eos_residual(const EosState& state, double rho_star) {
    return eos_residual<double>(state, rho_star);
}

template <class S>
ResidualPropertiesT<S> eos_residual(const EosStateT<S>& state, const S& rho_star) {
    const EosModel& model = *state.model;
    const S& T_K = state.T_K;
    const double m = model.m;
    const S eta = packing_fraction(rho_star, m, state.f);

    // The contributions are evaluated in a fixed order. No range is checked:
    // at eta = 1 the hard-sphere and chain terms return non-finite values.
    const TermDerivativesT<S> hs = hard_sphere_term(eta);

    const PolarResultT<S> polar = polar_term(state, rho_star);  // per segment

    const TermDerivativesT<S> ch = chain_term(m, eta);

    // state.pc was filled only if the model had PC dispersion when the state was built. Switching
    // the model from HR to PC afterwards would reach this branch with all-zero coefficients.
    const TermDerivativesT<S> disp = model.dispersion == Dispersion::hr
                                         ? dispersion_hr(m, eta, model.u0_K, model.e_ii_K, T_K)
                                         : dispersion_pc(state.pc, eta);

    // per molecule; zero unless associating
    const AssociationResultT<S> assoc = association_of(model, T_K, rho_star, eta);
    return assemble(m, eta, hs, polar, ch, disp, assoc);
}

template ResidualPropertiesT<DensityDual> eos_residual(const EosStateT<DensityDual>&, const DensityDual&);
template ResidualPropertiesT<StateJet> eos_residual(const EosStateT<StateJet>&, const StateJet&);
template ResidualPropertiesT<long double> eos_residual(const EosStateT<long double>&, const long double&);

// Initializers run in declaration order, so p and T_K must stay declared before f, which is
// computed from those members. The parameters are copied, whereas the model is only pointed to.
template <class P>
EosParameterStateT<P>::EosParameterStateT(const EosModel& t, const EosParametersT<P>& parameters, double T)
    : terms(&t), p(parameters), T_K(T), f(temperature_factor(p.u0_K, T_K)) {
    if (t.dispersion == Dispersion::pc) pc = pc_dispersion_state(p.m, p.u0_K, T_K, f);
    if (t.polar != PolarTerm::none) {
        // Moment and polar fraction come from p, not from the model's doubles, so that their
        // derivatives reach the polar state.
        PolarInputsT<P, P> in;
        in.T_K = T_K;
        in.u0_K = p.u0_K;
        in.sigma_A = p.sigma_A;
        in.m = p.m;
        in.xp = p.xp;
        in.moment = p.moment;
        if (t.polar == PolarTerm::dipolar) dipolar = dipolar_state(in);
        if (t.polar == PolarTerm::quadrupolar) quadrupolar = quadrupolar_state(in);
    }
}

// The model behind state.terms is consulted only to choose terms; every number comes from p or the
// state. Reading a parameter from the model instead would give a plausible value but silently lose
// its derivative.
template <class P>
ResidualPropertiesT<P> eos_residual_of_parameters(const EosParameterStateT<P>& state, const P& rho_star) {
    const EosModel& terms = *state.terms;
    const EosParametersT<P>& p = state.p;
    const P eta = packing_fraction(rho_star, p.m, state.f);
    const TermDerivativesT<P> hs = hard_sphere_term(eta);
    PolarResultT<P> polar;
    if (terms.polar == PolarTerm::dipolar) polar = dipolar_term(state.dipolar, rho_star);
    if (terms.polar == PolarTerm::quadrupolar) polar = quadrupolar_term(state.quadrupolar, rho_star);
    const TermDerivativesT<P> ch = chain_term(p.m, eta);
    const TermDerivativesT<P> disp = terms.dispersion == Dispersion::hr
                                         ? dispersion_hr(p.m, eta, p.u0_K, p.e_ii_K, state.T_K)
                                         : dispersion_pc(state.pc, eta);
    AssociationResultT<P> assoc;
    if (terms.association != AssociationScheme::none)
        assoc = association_term(state.T_K, rho_star, eta, p.sigma_A, p.kappa, p.epsilon_K,
                                 static_cast<int>(terms.association));
    return assemble(p.m, eta, hs, polar, ch, disp, assoc);
}

// Instantiates the state and its residual function together for each K that VLEFIT_PARAMETER_DUALS
// lists, so a new size is added to that list and not here.
#define VLEFIT_INSTANTIATE(K)                                                                           \
    template struct EosParameterStateT<ParameterDual<K>>;                                               \
    template ResidualPropertiesT<ParameterDual<K>> eos_residual_of_parameters(                          \
        const EosParameterStateT<ParameterDual<K>>&, const ParameterDual<K>&);
VLEFIT_PARAMETER_DUALS(VLEFIT_INSTANTIATE)
#undef VLEFIT_INSTANTIATE

bool has_z_res_rho(const EosModel& model) {
    return model.polar == PolarTerm::none && model.association == AssociationScheme::none;
}

// Runs the complete pass and drops the properties. A caller that needs both should call
// eos_residual_derivatives once.
double eos_z_res_rho(const EosModel& model, double T_K, double rho_star) {
    return eos_residual_derivatives(EosState(model, T_K), rho_star).z_res_rho;
}

ResidualDerivatives eos_residual_derivatives(const EosState& state, double rho_star) {
    const EosModel& model = *state.model;
    ResidualDerivatives r;
    const double T_K = state.T_K;
    const double m = model.m;
    const double eta = packing_fraction(rho_star, m, state.f);
    const TermSecondDerivatives hs = hard_sphere_second(eta);
    const TermSecondDerivatives ch = chain_second(m, eta);
    TermSecondDerivatives disp;
    if (model.dispersion == Dispersion::hr) {
        const TermDerivatives first = dispersion_hr(m, eta, model.u0_K, model.e_ii_K, T_K);
        // The braces fill a, a_eta and a_eta_eta by position, so the order must follow the
        // struct's fields.
        disp = {first.a, first.a_eta, dispersion_hr_eta_eta(m, eta, model.u0_K, model.e_ii_K, T_K)};
    } else {
        disp = dispersion_pc_second(state.pc, eta);
    }
    // The polar and association terms on DensityDual: their values are those
    // of the plain evaluation bit for bit, their derivative parts
    // d(z_polar)/drho* and d(z_assoc)/drho*.
    PolarResult polar;
    double z_polar_rho = 0.0;
    AssociationResult assoc;
    double z_assoc_rho = 0.0;
    // This is the exact negation of has_z_res_rho; the two conditions must change together. Models
    // with neither term skip the dual arithmetic and keep zero contributions.
    if (model.polar != PolarTerm::none || model.association != AssociationScheme::none) {
        // The density is the sole independent variable, in slot 0, which is why g[0] is read
        // below. Temperature and state.f enter as constants, making the slopes those at fixed
        // temperature.
        const DensityDual rho = DensityDual::variable(rho_star, 0);
        const DensityDual eta_d = packing_fraction(rho, m, DensityDual(state.f));
        PolarResultT<DensityDual> p;
        if (model.polar == PolarTerm::dipolar) {
            p = dipolar_term(lift_state<DensityDual>(state.dipolar), rho);
        } else if (model.polar == PolarTerm::quadrupolar) {
            p = quadrupolar_term(lift_state<DensityDual>(state.quadrupolar), rho);
        }
        const AssociationResultT<DensityDual> a = association_of(model, DensityDual(T_K), rho, eta_d);
        if (rho_star != 0.0) {
            polar = {p.a_polar.v, p.z_polar.v};
            z_polar_rho = p.z_polar.g[0];
            assoc = {a.a_assoc.v, a.z_assoc.v};
            z_assoc_rho = a.z_assoc.g[0];
        } else {
            // At zero density z = rho* da/drho* is zero, its slope da/drho*
            // (the dual's z there is 0/0; its a is exact).
            polar = {p.a_polar.v, 0.0};
            // If a = c1 rho* + c2 rho*^2 near zero, then z = c1 rho* + 2 c2 rho*^2, whose slope at
            // zero is c1, the derivative part of a.
            z_polar_rho = p.a_polar.g[0];
            assoc = {a.a_assoc.v, 0.0};
            z_assoc_rho = a.a_assoc.g[0];
        }
    }
    r.properties = assemble(m, eta, {hs.a, hs.a_eta}, polar, {ch.a, ch.a_eta},
                            {disp.a, disp.a_eta}, assoc);
    const double a_eta = (hs.a_eta * m + ch.a_eta) + disp.a_eta;
    const double a_eta_eta = (hs.a_eta_eta * m + ch.a_eta_eta) + disp.a_eta_eta;
    // z = eta a_eta(eta) and eta = c rho* with c = m (pi/6) f.
    const double eta_per_rho = packing_fraction(1.0, m, state.f);
    // Product rule on eta a_eta, then the chain rule. For hard spheres alone with m = 1 and f = 1
    // at zero density, a_eta is 4 and eta_per_rho is pi/6, giving 2.094, the hard-sphere second
    // virial coefficient 2 pi/3.
    r.z_res_rho = eta_per_rho * (a_eta + eta * a_eta_eta);
    // Already a derivative in rho*, so eta_per_rho must not be applied; the weight m turns the
    // per-segment value into one per molecule.
    if (model.polar != PolarTerm::none) r.z_res_rho = r.z_res_rho + m * z_polar_rho;
    if (model.association != AssociationScheme::none) r.z_res_rho = r.z_res_rho + z_assoc_rho;
    return r;
}

const char* dispersion_name(Dispersion d) { return d == Dispersion::hr ? "HR" : "PC"; }

// The default case covers none as well as a value outside the enumeration, so the result is a
// valid string in either case.
const char* polar_name(PolarTerm p) {
    switch (p) {
        case PolarTerm::dipolar: return "dipolar";
        case PolarTerm::quadrupolar: return "quadrupolar";
        default: return "none";
    }
}

// The reduced density must first become mol/cm^3, the unit pressure_kPa expects. That function
// also adds the ideal 1 back, so z_res = -0.2 is passed as it is and acts as Z = 0.8.
double model_pressure_kPa(const EosModel& model, double T_K, double rho_star) {
    return pressure_kPa(eos_residual(model, T_K, rho_star).z_res, molar_density_per_cc(model, rho_star), T_K);
}

}  // namespace vlefit
