// Time per eos_residual call for each dispersion form, alone and with the
// four-site association, the dipolar or the quadrupolar term; the same for
// the one-pass d(z_res)/d(rho*) of the saturation solve
// (eos_residual_derivatives at a state) and for all first and second
// derivatives in T and rho* (eos_derivatives, second-order jets).
#include <benchmark/benchmark.h>

#include "eos/eos.hpp"
#include "eos/helmholtz_derivatives.hpp"

namespace {

vlefit::EosModel model(int dispersion_kind, int association, int polar_kind) {
    using namespace vlefit;
    ModelSpec terms;
    terms.dispersion = dispersion_kind == 0 ? Dispersion::hr : Dispersion::pc;
    terms.association = association == 1 ? AssociationScheme::four_site : AssociationScheme::none;
    terms.polar = polar_kind == 1   ? PolarTerm::dipolar
                 : polar_kind == 2 ? PolarTerm::quadrupolar
                                   : PolarTerm::none;
    terms.e_ii_K = 10.0;
    terms.moment = polar_kind == 1 ? 1.8 : 3.5;  // debye, or debye*A
    terms.xp = 0.4;
    // v00 cm^3/mol, u0 K, m, kappa, epsilon K
    return EosModel(terms, SegmentParameters{14.0, 250.0, 2.2, 0.035, 1800.0});
}

void BM_eos_residual(benchmark::State& state, vlefit::EosModel m) {
    double T_K = 330.0;
    double rho_star = 0.45;  // liquid-like, eta about 0.38
    for (auto _ : state) {
        benchmark::DoNotOptimize(T_K);
        benchmark::DoNotOptimize(rho_star);
        vlefit::ResidualProperties r = vlefit::eos_residual(m, T_K, rho_star);
        benchmark::DoNotOptimize(r);
    }
}

void BM_eos_residual_derivatives(benchmark::State& state, vlefit::EosModel m) {
    const vlefit::EosState at(m, 330.0);
    double rho_star = 0.45;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rho_star);
        vlefit::ResidualDerivatives r = vlefit::eos_residual_derivatives(at, rho_star);
        benchmark::DoNotOptimize(r);
    }
}

void BM_eos_derivatives(benchmark::State& state, vlefit::EosModel m) {
    double T_K = 330.0;
    double rho_star = 0.45;
    for (auto _ : state) {
        benchmark::DoNotOptimize(T_K);
        benchmark::DoNotOptimize(rho_star);
        vlefit::HelmholtzDerivatives r = vlefit::eos_derivatives(m, T_K, rho_star);
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_eos_residual_derivatives, pc, model(1, 0, 0));
BENCHMARK_CAPTURE(BM_eos_residual_derivatives, pc_assoc4, model(1, 1, 0));
BENCHMARK_CAPTURE(BM_eos_residual_derivatives, pc_dipolar, model(1, 0, 1));
BENCHMARK_CAPTURE(BM_eos_residual_derivatives, pc_quadrupolar, model(1, 0, 2));
BENCHMARK_CAPTURE(BM_eos_derivatives, hr, model(0, 0, 0));
BENCHMARK_CAPTURE(BM_eos_derivatives, pc, model(1, 0, 0));
BENCHMARK_CAPTURE(BM_eos_derivatives, pc_assoc4, model(1, 1, 0));
BENCHMARK_CAPTURE(BM_eos_derivatives, pc_dipolar, model(1, 0, 1));
BENCHMARK_CAPTURE(BM_eos_derivatives, pc_quadrupolar, model(1, 0, 2));

BENCHMARK_CAPTURE(BM_eos_residual, hr, model(0, 0, 0));
BENCHMARK_CAPTURE(BM_eos_residual, pc, model(1, 0, 0));
BENCHMARK_CAPTURE(BM_eos_residual, hr_assoc4, model(0, 1, 0));
BENCHMARK_CAPTURE(BM_eos_residual, pc_assoc4, model(1, 1, 0));
BENCHMARK_CAPTURE(BM_eos_residual, hr_dipolar, model(0, 0, 1));
BENCHMARK_CAPTURE(BM_eos_residual, pc_dipolar, model(1, 0, 1));
BENCHMARK_CAPTURE(BM_eos_residual, hr_quadrupolar, model(0, 0, 2));
BENCHMARK_CAPTURE(BM_eos_residual, pc_quadrupolar, model(1, 0, 2));
