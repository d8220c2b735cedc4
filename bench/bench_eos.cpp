// Time per eos_residual call for each dispersion form, alone and with the
// four-site association, the dipolar or the quadrupolar term.
#include <benchmark/benchmark.h>

#include "eos/eos.hpp"

namespace {

vlefit::EosModel model(int dispersion_kind, int association, int polar_kind) {
    vlefit::EosModel m;
    m.dispersion_kind = dispersion_kind;
    m.association = association;
    m.site_count = 4;
    m.polar_kind = polar_kind;
    m.v00 = 14.0;  // cm^3/mol
    m.u0_K = 250.0;
    m.m = 2.2;
    m.kappa = 0.035;
    m.epsilon_K = 1800.0;
    m.e_ii_K = 10.0;
    m.moment = polar_kind == 1 ? 1.8 : 3.5;  // debye, or debye*A
    m.xp = 0.4;
    m.sigma_A = vlefit::segment_diameter_A(m.v00);
    return m;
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

}  // namespace

BENCHMARK_CAPTURE(BM_eos_residual, hr, model(0, 0, 0));
BENCHMARK_CAPTURE(BM_eos_residual, pc, model(1, 0, 0));
BENCHMARK_CAPTURE(BM_eos_residual, hr_assoc4, model(0, 1, 0));
BENCHMARK_CAPTURE(BM_eos_residual, pc_assoc4, model(1, 1, 0));
BENCHMARK_CAPTURE(BM_eos_residual, hr_dipolar, model(0, 0, 1));
BENCHMARK_CAPTURE(BM_eos_residual, pc_dipolar, model(1, 0, 1));
BENCHMARK_CAPTURE(BM_eos_residual, hr_quadrupolar, model(0, 0, 2));
BENCHMARK_CAPTURE(BM_eos_residual, pc_quadrupolar, model(1, 0, 2));
