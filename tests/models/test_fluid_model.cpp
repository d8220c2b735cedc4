// The model boundary's two ways to a family's functions (src/models/
// fluid_model.hpp): a FluidModel or FluidState, visited per call, and a
// FamilyModel or FamilyState, reached by one visit_model / visit_state,
// give the same bits for every family.
#include <gtest/gtest.h>

#include <string>

#include "models/fluid_model.hpp"

namespace vlefit {
namespace {

// Builds one model per row of a case table from its family name and parameter values, then asks it
// the same questions through the type-erased handle and through the typed object a visitor
// receives. The first test nests its checks: quantities of the model alone, then those that need a
// temperature, then those that also need a density, with one pair of states per temperature
// serving all its densities. The second test starts from a FluidState instead and checks what the
// visitor is handed. The family index has to be resolved first, because the default options and
// the model both depend on it.
struct FamilyCase {
    const char* family;
    // The order differs between families: the segment number m is the third entry of the SAFT row
    // but the first of the SAFT-VR Mie row.
    ParameterValues values;  // the family's schema order, held inputs included
    double T_K[2];
    // Dimensionless; dividing by reduced_per_molar(model) gives mol/cm^3.
    double rho_star[3];
};

// Methane-like sets of each family, two temperatures below its critical
// point, a vapour, a near-critical and a liquid reduced density.
const FamilyCase cases[] = {
    {"SAFT", {21.6392, 150.03, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}, {100.0, 180.0}, {1e-4, 0.25, 0.8}},
    {"SAFT-VR Mie", {1.0, 3.7412, 153.36, 12.65, 6.0, 0.0, 0.0}, {100.0, 180.0}, {1e-4, 0.25, 0.8}},
};

// Bitwise, as the saturation solve's answers must be.
void expect_same(const ResidualProperties& a, const ResidualProperties& b) {
    // EXPECT_EQ compares doubles with ==, so no rounding is tolerated, and a NaN on both sides
    // fails.
    EXPECT_EQ(a.a_res, b.a_res);
    EXPECT_EQ(a.z_res, b.z_res);
}

TEST(FluidModel, OneVisitGivesTheBitsOfAVisitPerCall) {
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.family);
        const int family = family_index(c.family);
        // A negative index means the name was not found; the fatal assertion ends the test before
        // family_at is called with it.
        ASSERT_GE(family, 0);
        const ModelChoice choice{family, family_at(family).default_options()};
        const FluidModel model = make_fluid_model(choice, c.values);
        ASSERT_EQ(model.family(), family);
        // The generic lambda is compiled once for each family type, so every function called on
        // typed must accept all of them.
        visit_model(model, [&](auto typed) {
            EXPECT_EQ(reduced_per_molar(typed), reduced_per_molar(model));
            EXPECT_EQ(segment_number(typed), segment_number(model));
            EXPECT_EQ(has_z_res_rho(typed), has_z_res_rho(model));
            EXPECT_EQ(gas_constant_cc_kPa(typed), gas_constant_cc_kPa(model));
            for (double T : c.T_K) {
                SCOPED_TRACE(T);
                EXPECT_EQ(RT_cc_kPa(typed, T), RT_cc_kPa(model, T));
                EXPECT_EQ(pressure_per_reduced_density_kPa(typed, T), pressure_per_reduced_density_kPa(model, T));
                EXPECT_EQ(segment_scale(typed, T), segment_scale(model, T));
                const FluidState state(model, T);
                const FamilyState<typename decltype(typed)::Adapter> own(typed, T);
                EXPECT_EQ(reduced_density_per_packing(own), reduced_density_per_packing(state));
                EXPECT_EQ(reduced_density_of_packing(own, 0.3), reduced_density_of_packing(state, 0.3));
                for (double r : c.rho_star) {
                    SCOPED_TRACE(r);
                    // This pair reuses the states built at T, while the next passes T with the
                    // model; each pair compares typed with erased, not one route with the other.
                    expect_same(eos_residual(own, r), eos_residual(state, r));
                    expect_same(eos_residual(typed, T, r), eos_residual(model, T, r));
                    const ResidualDerivatives d = eos_residual_derivatives(own, r);
                    const ResidualDerivatives e = eos_residual_derivatives(state, r);
                    expect_same(d.properties, e.properties);
                    EXPECT_EQ(d.z_res_rho, e.z_res_rho);
                    EXPECT_EQ(eos_z_res_rho(typed, T, r), eos_z_res_rho(model, T, r));
                    EXPECT_EQ(packing_fraction(own, r), packing_fraction(state, r));
                    EXPECT_EQ(model_pressure_kPa(typed, T, r), model_pressure_kPa(model, T, r));
                    // The typed density goes into both pressure calls below, so a mismatch in the
                    // conversion fails only its own check.
                    const double rho = molar_density_per_cc(typed, r);
                    EXPECT_EQ(rho, molar_density_per_cc(model, r));
                    EXPECT_EQ(pressure_kPa(typed, d.properties.z_res, rho, T),
                              pressure_kPa(model, d.properties.z_res, rho, T));
                    const HelmholtzDerivatives h = eos_derivatives(typed, T, r);
                    const HelmholtzDerivatives g = eos_derivatives(model, T, r);
                    // Fields are compared one by one so that a failure names the derivative that
                    // differs.
                    EXPECT_EQ(h.a, g.a);
                    EXPECT_EQ(h.a_T, g.a_T);
                    EXPECT_EQ(h.a_rho, g.a_rho);
                    EXPECT_EQ(h.a_TT, g.a_TT);
                    EXPECT_EQ(h.a_rhorho, g.a_rhorho);
                    EXPECT_EQ(h.a_Trho, g.a_Trho);
                    EXPECT_EQ(h.z_res, g.z_res);
                }
            }
        });
    }
}

// visit_state hands over the state's own family, model and temperature.
TEST(FluidModel, VisitStateKeepsTheStatesModelAndTemperature) {
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.family);
        const int family = family_index(c.family);
        const FluidModel model = make_fluid_model({family, family_at(family).default_options()}, c.values);
        const FluidState state(model, c.T_K[1]);
        // typed is a const reference here, so decay_t must strip the qualifiers before Adapter can
        // be named.
        visit_state(state, [&](const auto& typed) {
            using A = typename std::decay_t<decltype(typed)>::Adapter;
            // typed.model is the family wrapper and its inner model the family's own object,
            // compared by value with the one the erased model holds.
            EXPECT_EQ(typed.model.model, model.as<typename A::ModelType>());
            EXPECT_EQ(typed.T_K, c.T_K[1]);
            for (double r : c.rho_star) expect_same(eos_residual(typed, r), eos_residual(state, r));
        });
    }
}

}  // namespace
}  // namespace vlefit
