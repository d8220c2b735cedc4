// PC-SAFT of N components: the Helmholtz energy density of the partial
// densities written once as a template, and the properties taken from it on
// the numbers of eos/jet.hpp. See mixture_model.hpp for the sources.
#include "models/saft/mixture_model.hpp"

#include "models/association_sites.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "eos/constants.hpp"
#include "eos/dispersion_pc.hpp"
#include "eos/jet.hpp"
#include "eos/segment.hpp"

namespace vlefit {

namespace {

constexpr double pi = constants::pi;  // the model's ten-digit pi
constexpr int max_n = max_mixture_components;

// exp(u) - 1 without the cancellation of small u.
double expm1_of(double u) { return std::expm1(u); }
template <int N>
Jet<N> expm1_of(const Jet<N>& u) {
    // The first and second derivatives of exp(u) - 1 are both exp(u), so one exponential serves
    // both; only the value needs expm1.
    const double e = std::exp(u.v);
    return chain(u, std::expm1(u.v), e, e);
}

bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

// Returns the sites of kind A, then of kind B, per molecule. A scheme without a case here gives
// {0, 0}, which the later code reads as a component that does not associate.
std::pair<int, int> site_counts(AssociationScheme scheme) {
    switch (scheme) {
        case AssociationScheme::two_site: return {1, 1};
        case AssociationScheme::three_site: return {2, 1};
        case AssociationScheme::four_site: return {2, 2};
        default: return {0, 0};
    }
}


}  // namespace

// The checks run in order and the first failure makes the message. An empty string means the
// component passed, and make_pc_saft_mixture relies on that.
std::string mixture_component_error(const MixtureComponent& component, int index) {
    const EosModel& model = component.model;
    const std::string who = "component " + std::to_string(index + 1) +
                            (component.name.empty() ? std::string() : " (" + component.name + ")");
    if (model.dispersion != Dispersion::pc)
        return who + ": HR dispersion has no mixture form here; only PC-SAFT mixtures are modelled";
    if (model.polar != PolarTerm::none)
        return who + ": the " + std::string(polar_name(model.polar)) +
               " term has no mixture form here; polar components cannot be mixed";
    // Written with positive_finite so that a NaN fails as well. Later steps divide by the
    // diameters and by quantities built from m.
    if (!positive_finite(model.m) || !positive_finite(model.sigma_A) || !positive_finite(model.u0_K))
        return who + ": m, the segment diameter and u0 must be positive and finite (m = " + std::to_string(model.m) +
               ", sigma = " + std::to_string(model.sigma_A) + " A, u0 = " + std::to_string(model.u0_K) + " K)";
    // A component without association skips this check, as its kappa and epsilon are not used.
    // Kappa must not be negative because the pair rule takes sqrt(kappa_i kappa_j); zero is
    // allowed and gives a bond strength of zero.
    if (model.association != AssociationScheme::none &&
        !(std::isfinite(model.kappa) && model.kappa >= 0.0 && std::isfinite(model.epsilon_K)))
        return who + ": the association volume must be finite and not negative and the association energy finite";
    return {};
}

// Each failure returns at once with the error set and no mixture. The mixture is moved into the
// result only after all components and pairs have passed.
PcSaftMixtureBuild make_pc_saft_mixture(std::vector<MixtureComponent> components,
                                        const std::vector<PairInteraction>& pairs) {
    PcSaftMixtureBuild build;
    const int n = static_cast<int>(components.size());
    if (n < 1 || n > max_mixture_components) {
        build.error = "a mixture has 1 to " + std::to_string(max_mixture_components) + " components, not " +
                      std::to_string(n);
        return build;
    }
    for (int i = 0; i < n; ++i) {
        // Assigned anew for each component, so after the loop it is empty again, which is what a
        // successful build must return.
        build.error = mixture_component_error(components[i], i);
        if (!build.error.empty()) return build;
    }
    PcSaftMixture mixture;
    mixture.kij.assign(static_cast<std::size_t>(n) * n, InteractionParameter{});
    std::vector<bool> given(static_cast<std::size_t>(n) * n, false);
    for (const PairInteraction& p : pairs) {
        const std::string pair = "the pair (" + std::to_string(p.i + 1) + ", " + std::to_string(p.j + 1) + ")";
        // This test must come before the lookup in `given`, which indexes by i and j. It also
        // refuses i == j: a component has no interaction parameter with itself.
        if (p.i < 0 || p.j < 0 || p.i >= n || p.j >= n || p.i == p.j) {
            build.error = pair + " is not a pair of two of the " + std::to_string(n) + " components";
            return build;
        }
        if (given[p.i * n + p.j]) {
            build.error = pair + " is given twice";
            return build;
        }
        if (!std::isfinite(p.kij.a) || !std::isfinite(p.kij.b_K)) {
            build.error = "the interaction parameter k_ij = a + b/T of " + pair + " must be finite";
            return build;
        }
        // Both orders are marked and stored, so the matrix stays symmetric and giving (0, 1) and
        // then (1, 0) counts as a duplicate.
        given[p.i * n + p.j] = given[p.j * n + p.i] = true;
        mixture.kij[p.i * n + p.j] = mixture.kij[p.j * n + p.i] = p.kij;
    }
    mixture.components = std::move(components);
    build.mixture = std::move(mixture);
    return build;
}

// Works on its own copy, so the caller's mixture is unchanged unless it was moved in. The indices
// are not checked: i and j must lie in 0 .. n - 1 and the matrix must already be n x n. States
// formed earlier keep the old value, since they hold coefficients and not the mixture.
PcSaftMixture with_pair_interaction(PcSaftMixture mixture, int i, int j, const InteractionParameter& kij) {
    const int n = mixture.size();
    mixture.kij[i * n + j] = mixture.kij[j * n + i] = kij;
    return mixture;
}

template <class C>
PcSaftCoefficientsT<C> pc_saft_coefficients(const PcSaftMixture& mix, const C& T) {
    PcSaftCoefficientsT<C> c;
    const int n = mix.size();
    // A mixture made without make_pc_saft_mixture may hold any count; the
    // work arrays of an evaluation hold max_mixture_components.
    if (n < 1 || n > max_mixture_components)
        throw std::invalid_argument("a mixture has 1 to " + std::to_string(max_mixture_components) +
                                    " components, not " + std::to_string(n));
    // A matrix of another size is not read at all; the pairs then use a default
    // InteractionParameter, which is zero.
    const bool has_kij = mix.kij.size() == static_cast<std::size_t>(n) * n;
    c.n = n;
    c.T_K = T;
    c.m.resize(n);
    c.d_A.resize(n);
    for (auto& v : c.md) v.resize(n);
    c.d_pair.resize(n * n);
    c.sigma3_A3.resize(n * n);
    c.epsilon_over_T.resize(n * n);
    c.dispersion1.resize(n * n);
    c.dispersion2.resize(n * n);
    c.sites_a.resize(n);
    c.sites_b.resize(n);
    // Pairs that the loop below skips for lack of sites keep this zero, and the evaluation tests
    // for it.
    c.bond_A3.assign(n * n, C(0.0));
    for (int i = 0; i < n; ++i) {
        const EosModel& e = mix.components[i].model;
        c.m[i] = e.m;
        c.d_A[i] = hot_diameter_A(e.sigma_A, e.u0_K, T);
        // The running power starts at 1, so md[0] = m, md[1] = m d, md[2] = m d^2 and md[3] = m
        // d^3. These are the weights of the four zeta sums.
        C power(1.0);
        for (int k = 0; k < 4; ++k) {
            c.md[k][i] = e.m * power;
            power = power * c.d_A[i];
        }
        const std::pair<int, int> sites = site_counts(e.association);
        c.sites_a[i] = sites.first;
        c.sites_b[i] = sites.second;
    }
    for (int i = 0; i < n; ++i) {
        const EosModel& ei = mix.components[i].model;
        for (int j = 0; j < n; ++j) {
            const EosModel& ej = mix.components[j].model;
            const int ij = i * n + j;
            // For i == j this is d_i / 2: a diameter of 3.6 A gives 1.8 A.
            c.d_pair[ij] = c.d_A[i] * c.d_A[j] / (c.d_A[i] + c.d_A[j]);
            const double sigma_ij = i == j ? ei.sigma_A : 0.5 * (ei.sigma_A + ej.sigma_A);
            c.sigma3_A3[ij] = sigma_ij * sigma_ij * sigma_ij;
            // The diagonal takes the pure energy directly, without a square root or a k_ij, so
            // whatever the matrix holds on its diagonal has no effect.
            if (i == j) {
                c.epsilon_over_T[ij] = ei.u0_K / T;
            } else {
                const InteractionParameter k = has_kij ? mix.interaction(i, j) : InteractionParameter{};
                // With a = 0.01 and b = 3 K at 300 K, k_ij = 0.01 + 0.01 = 0.02, and the pair
                // energy is 2 % below the geometric mean. On a jet temperature the b/T part adds
                // its own share to the temperature derivatives.
                const C kij = k.a + k.b_K / T;
                c.epsilon_over_T[ij] = std::sqrt(ei.u0_K * ej.u0_K) * (1.0 - kij) / T;
            }
            const double mm = ei.m * ej.m * c.sigma3_A3[ij];
            c.dispersion1[ij] = mm * c.epsilon_over_T[ij];
            c.dispersion2[ij] = mm * (c.epsilon_over_T[ij] * c.epsilon_over_T[ij]);
            // A pair needs sites on both molecules; otherwise its bond strength stays zero.
            if (c.sites_a[i] + c.sites_b[i] == 0 || c.sites_a[j] + c.sites_b[j] == 0) continue;
            // Wolbach and Sandler: eps_AB arithmetic mean, kappa_ij =
            // sqrt(kappa_i kappa_j) (sqrt(sigma_i sigma_j) / sigma_ij)^3.
            double kappa_ij = ei.kappa;
            double eps_ab = ei.epsilon_K;
            if (i != j) {
                // The ratio of the geometric to the arithmetic mean diameter, at most 1. Diameters
                // of 3 and 4 A give 3.464 / 3.5 = 0.990, and its cube lowers kappa_ij by about 3
                // %. Equal diameters leave it at 1.
                const double r = std::sqrt(ei.sigma_A * ej.sigma_A) / sigma_ij;
                kappa_ij = std::sqrt(ei.kappa * ej.kappa) * (r * r * r);
                eps_ab = 0.5 * (ei.epsilon_K + ej.epsilon_K);
            }
            c.bond_A3[ij] = (c.sigma3_A3[ij] * kappa_ij) * expm1_of(eps_ab / T);
            // Set only when some pair has a nonzero strength. A component that has sites but kappa
            // = 0 does not switch on the association term, and the site fractions are then not
            // solved.
            if (value(c.bond_A3[ij]) != 0.0) c.associating = true;
        }
    }
    return c;
}

// Sums hard-sphere, chain, dispersion and association terms, each already multiplied by the total
// density. Derivatives come from the number type S alone, so each operation on densities must stay
// in S: taking a plain value midway would drop its derivatives. The total density must be positive
// and zeta_3 must lie between 0 and 1, because the terms divide by both and take the logarithm of
// 1 - zeta_3. A single component may have zero density as long as another does not.
template <class S, class C>
S pc_saft_helmholtz_density(const PcSaftCoefficientsT<C>& c, const S* rho) {
    using std::log;
    using std::log1p;
    const int n = c.n;
    S rho_total(0.0);
    for (int i = 0; i < n; ++i) rho_total = rho_total + rho[i];

    // zeta_k = (pi/6) sum_i rho_i m_i d_i^k (eq. A.8).
    S zeta[4];
    for (int k = 0; k < 4; ++k) {
        S sum(0.0);
        for (int i = 0; i < n; ++i) sum = sum + c.md[k][i] * rho[i];
        zeta[k] = (pi / 6.0) * sum;
    }
    const S one_minus = 1.0 - zeta[3];
    // log1p takes zeta_3 itself, so a dilute gas does not lose digits in forming 1 - zeta_3 first.
    const S ln_one_minus = log1p(-zeta[3]);
    // For one component zeta_2^3 / zeta_3^2 equals zeta_0, since (m d^2)^3 / (m d^3)^2 = m. The
    // factor of the logarithm in the hard-sphere term then vanishes up to rounding.
    const S z2_cubed = zeta[2] * zeta[2] * zeta[2];
    const S om2 = one_minus * one_minus;
    const S om3 = om2 * one_minus;

    // Hard spheres (BMCSL, eq. A.6): rho m_mean a_hs.
    const S hs = (6.0 / pi) * (3.0 * (zeta[1] * zeta[2]) / one_minus + z2_cubed / (zeta[3] * om2) +
                               (z2_cubed / (zeta[3] * zeta[3]) - zeta[0]) * ln_one_minus);

    // Pair contact value g_ij (eq. A.7).
    const S inv_om = 1.0 / one_minus;
    const S g_a = 3.0 * zeta[2] / om2;
    const S g_b = 2.0 * (zeta[2] * zeta[2]) / om3;
    // Takes the flat index i * n + j. For one component d_pair is d / 2 and d zeta_2 equals
    // zeta_3, so the sum reduces to (1 - eta / 2) / (1 - eta)^3; at eta = 0.4 that is 0.8 / 0.216
    // = 3.70. The chain term uses it on the diagonal, the association term on bonding pairs.
    auto contact = [&](int ij) { return inv_om + c.d_pair[ij] * g_a + (c.d_pair[ij] * c.d_pair[ij]) * g_b; };

    // Chain formation: -sum_i rho_i (m_i - 1) ln g_ii (eq. A.4).
    S chain_term(0.0);
    // A component with m = 1 has no chain bonds, so its logarithm is skipped.
    for (int i = 0; i < n; ++i)
        if (c.m[i] != 1.0) chain_term = chain_term - (c.m[i] - 1.0) * (rho[i] * log(contact(i * n + i)));

    // Dispersion (eqs. A.10-A.19): rho^2 m^2 eps sigma^3 and rho^2 m^2 eps^2
    // sigma^3 as sums over pairs of partial densities.
    S m_rho(0.0);
    for (int i = 0; i < n; ++i) m_rho = m_rho + c.m[i] * rho[i];
    // The mean segment number depends on composition, so it is kept in S; its derivatives enter
    // through the integrals and C1.
    const S m_mean = m_rho / rho_total;
    S sum1(0.0), sum2(0.0);
    // The double loop runs over ordered pairs, so an unlike pair counts twice, as the mixing rule
    // asks. Summing a row first means rho[i] multiplies once per row and not once per pair, which
    // matters when S is a jet.
    for (int i = 0; i < n; ++i) {
        S row1(0.0), row2(0.0);
        for (int j = 0; j < n; ++j) {
            row1 = row1 + c.dispersion1[i * n + j] * rho[j];
            row2 = row2 + c.dispersion2[i * n + j] * rho[j];
        }
        sum1 = sum1 + rho[i] * row1;
        sum2 = sum2 + rho[i] * row2;
    }
    // These are (m - 1) / m and (m - 1)(m - 2) / m^2. At m = 1 both vanish and only the first
    // constant of each group acts; at m = 2 they are 0.5 and 0.
    const S m1 = 1.0 - 1.0 / m_mean;
    const S m12 = m1 * (1.0 - 2.0 / m_mean);
    const S& eta = zeta[3];
    S I1(0.0), I2(0.0), eta_pow(1.0);
    // Builds both integrals as polynomials in eta from power 0 to 6. Columns 0 to 2 of each row
    // belong to I1 and columns 3 to 5 to I2.
    for (int k = 0; k < 7; ++k) {
        const double* u = pc_universal_constants[k];
        I1 = I1 + (u[0] + m1 * u[1] + m12 * u[2]) * eta_pow;
        I2 = I2 + (u[3] + m1 * u[4] + m12 * u[5]) * eta_pow;
        eta_pow = eta_pow * eta;
    }
    // C1 = (1 + Z_hc + rho dZ_hc/drho)^-1 (eq. A.11).
    const S om4 = om2 * om2;
    const S two_minus = 2.0 - eta;
    const S eta2 = eta * eta;
    // This is 1 / C1, which the dispersion term divides by. It tends to 1 as eta goes to 0, and at
    // m = 1 the second fraction drops out.
    const S inv_c1 = 1.0 + m_mean * (8.0 * eta - 2.0 * eta2) / om4 +
                     (1.0 - m_mean) * (20.0 * eta - 27.0 * eta2 + 12.0 * (eta2 * eta) - 2.0 * (eta2 * eta2)) /
                         ((one_minus * two_minus) * (one_minus * two_minus));
    // sum1 and sum2 already hold two factors of density, so no further multiplication by rho is
    // needed to get an energy density.
    const S dispersion = -((2.0 * pi) * (I1 * sum1) + pi * (m_mean * (I2 * sum2) / inv_c1));

    S result = hs + chain_term + dispersion;
    if (!c.associating) return result;

    // Association (Michelsen-Hendriks form, stationary in X):
    //   sum_i rho_i sum_sites (ln X - X + 1)
    //   - 1/2 sum_ij rho_i rho_j (n_A,i n_B,j X_A,i X_B,j + n_B,i n_A,j X_B,i X_A,j) Delta_ij.
    int who[max_n];
    int na = 0;
    // Collects the components that have sites, so the site problem is no larger than needed. With
    // sites on the second and fourth of four components, who = {1, 3} and delta is 2 x 2; its
    // entry (0, 1) reads pair index 1 * 4 + 3 = 7.
    for (int i = 0; i < n; ++i)
        if (c.sites_a[i] + c.sites_b[i] > 0) who[na++] = i;
    std::vector<S> delta(static_cast<std::size_t>(na) * na);
    for (int a = 0; a < na; ++a)
        for (int b = 0; b < na; ++b) {
            const int ij = who[a] * n + who[b];
            // The full strength is the temperature part times the contact value, so it changes
            // with density while bond_A3 does not. Both branches are made S explicitly so that the
            // conditional has one type.
            delta[a * na + b] = value(c.bond_A3[ij]) == 0.0 ? S(0.0) : S(c.bond_A3[ij] * contact(ij));
        }
    const S association = association_sites::helmholtz_density(n, rho, c.sites_a.data(), c.sites_b.data(), who, na, delta);
    return result + association;
}

namespace {

// The number densities (1/A^3) of a molar density and composition.
void number_densities(int n, double rho, const double* x, double* rho_N) {
    // Turns mol/cm^3 into molecules per A^3: 0.01 mol/cm^3 is about 0.00602 per A^3. The fractions
    // are used as given, without normalising them.
    const double total = rho * constants::avogadro_e24;
    for (int i = 0; i < n; ++i) rho_N[i] = total * x[i];
}

// The gradient of Phi in the partial densities, in passes of K variables
// (the components first .. first + K - 1), and Phi.
template <int K>
double gradient_pass(const PcSaftMixtureState& s, const double* rho_N, int first, double* gradient) {
    // All densities enter as constants first, then up to K of them are made variables. Phi is thus
    // evaluated at the full mixture while the gradient covers only this block.
    Dual<K> r[max_n];
    for (int i = 0; i < s.n; ++i) r[i] = Dual<K>(rho_N[i]);
    // The last block may be shorter than K: six components in blocks of four give passes of 4 and
    // then 2. Without the limit the pass would run past the component count.
    const int count = std::min(K, s.n - first);
    for (int a = 0; a < count; ++a) r[first + a] = Dual<K>::variable(rho_N[first + a], a);
    const Dual<K> phi = pc_saft_helmholtz_density(s, r);
    for (int a = 0; a < count; ++a) gradient[first + a] = phi.g[a];
    return phi.v;
}

double helmholtz_gradient(const PcSaftMixtureState& s, const double* rho_N, double* gradient) {
    switch (s.n) {
        case 1: return gradient_pass<1>(s, rho_N, 0, gradient);
        case 2: return gradient_pass<2>(s, rho_N, 0, gradient);
        case 3: return gradient_pass<3>(s, rho_N, 0, gradient);
        default: {
            double phi = 0.0;
            // Each pass fills its own part of the gradient and evaluates the same Phi, so
            // returning the last value loses nothing.
            for (int first = 0; first < s.n; first += 4) phi = gradient_pass<4>(s, rho_N, first, gradient);
            return phi;
        }
    }
}

// The Hessian of Phi (N x N) with its gradient and value: one jet of all N
// variables up to four components, else one jet per pair.
template <int K>
double hessian_pass(const PcSaftMixtureState& s, const double* rho_N, const int* vars, double* gradient,
                    double* hessian) {
    // vars lists which components are the K jet variables, and results go back through it to the
    // full n x n matrix. Only rows and columns named in vars are written, so the caller has to
    // cover all pairs.
    Jet<K> r[max_n];
    for (int i = 0; i < s.n; ++i) r[i] = Jet<K>(rho_N[i]);
    for (int a = 0; a < K; ++a) r[vars[a]] = Jet<K>::variable(rho_N[vars[a]], a);
    const Jet<K> phi = pc_saft_helmholtz_density(s, r);
    const int n = s.n;
    for (int a = 0; a < K; ++a) {
        gradient[vars[a]] = phi.g[a];
        for (int b = 0; b < K; ++b) hessian[vars[a] * n + vars[b]] = phi.hessian(a, b);
    }
    return phi.v;
}

double helmholtz_hessian(const PcSaftMixtureState& s, const double* rho_N, double* gradient, double* hessian) {
    const int all[4] = {0, 1, 2, 3};
    switch (s.n) {
        case 1: return hessian_pass<1>(s, rho_N, all, gradient, hessian);
        case 2: return hessian_pass<2>(s, rho_N, all, gradient, hessian);
        case 3: return hessian_pass<3>(s, rho_N, all, gradient, hessian);
        case 4: return hessian_pass<4>(s, rho_N, all, gradient, hessian);
        default: {
            double phi = 0.0;
            // Five components take 10 passes. Each unlike pair is filled once, in both orders,
            // while a component's diagonal and gradient entries are rewritten with the same
            // quantities by each pair it belongs to.
            for (int i = 0; i < s.n; ++i)
                for (int j = i + 1; j < s.n; ++j) {
                    const int pair[2] = {i, j};
                    phi = hessian_pass<2>(s, rho_N, pair, gradient, hessian);
                }
            return phi;
        }
    }
}

// p (kPa) of Z - 1 at rho (mol/cm^3) and T: the pure model's grouping.
double pressure_of(double z_res, double rho, double T) { return pressure_kPa(z_res, rho, T); }

// R T in kPa cm^3/mol.
double rt_kpa_cc(double T) { return constants::gas_constant_cc_atm * T * constants::kpa_per_atm; }

}  // namespace

double mixture_packing_fraction(const PcSaftMixtureState& s, double rho, const double* x) {
    double sum = 0.0;
    for (int i = 0; i < s.n; ++i) sum += x[i] * s.md[3][i];
    return (pi / 6.0) * sum * rho * constants::avogadro_e24;
}

// The hot diameters sit in the state, so the inverse is exact only for the same state and
// composition. Since the packing fraction is linear in density, one division is enough.
double mixture_density_of_packing(const PcSaftMixtureState& s, double eta, const double* x) {
    double sum = 0.0;
    for (int i = 0; i < s.n; ++i) sum += x[i] * s.md[3][i];
    return eta / ((pi / 6.0) * sum) / constants::avogadro_e24;
}

// Divides the energy density by the number density, so rho must not be zero.
double mixture_a_res(const PcSaftMixtureState& s, double rho, const double* x) {
    double rho_N[max_n];
    number_densities(s.n, rho, x, rho_N);
    return pc_saft_helmholtz_density(s, rho_N) / (rho * constants::avogadro_e24);
}

MixturePressure mixture_pressure(const PcSaftMixtureState& s, double rho, const double* x) {
    // Phi along the composition, rho_i = x_i r with r the total number
    // density: Phi(r), Phi', Phi''. a = Phi / r, Z - 1 = r Phi' - Phi over r,
    // d(p/kT)/dr = 1 + r Phi''.
    const double r = rho * constants::avogadro_e24;
    // A single variable is enough because the composition is fixed and all densities scale
    // together. This is cheaper than the full gradient and also yields dp/drho, which a density
    // solve needs.
    const Jet<1> total = Jet<1>::variable(r, 0);
    Jet<1> rho_N[max_n];
    for (int i = 0; i < s.n; ++i) rho_N[i] = x[i] * total;
    const Jet<1> phi = pc_saft_helmholtz_density(s, rho_N);
    MixturePressure p;
    p.a_res = phi.v / r;
    // As a check, Phi = B r^2 gives (2 B r^2 - B r^2) / r = B r, the second virial term of Z - 1.
    p.z_res = (r * phi.g[0] - phi.v) / r;
    p.p_kPa = pressure_of(p.z_res, rho, s.T_K);
    p.dp_drho_kPa_cc_per_mol = rt_kpa_cc(s.T_K) * (1.0 + r * phi.h[0]);
    return p;
}

MixturePressure mixture_fugacity(const PcSaftMixtureState& s, double rho, const double* x, double* mu_res,
                                 double* ln_phi) {
    const int n = s.n;
    double rho_N[max_n];
    number_densities(n, rho, x, rho_N);
    const double phi = helmholtz_gradient(s, rho_N, mu_res);
    const double r = rho * constants::avogadro_e24;
    double sum = 0.0;
    // The sum of rho_i mu_i is the derivative along the composition times r, so Z - 1 here agrees
    // with mixture_pressure up to rounding.
    for (int i = 0; i < n; ++i) sum += rho_N[i] * mu_res[i];
    MixturePressure out;
    out.a_res = phi / r;
    out.z_res = (sum - phi) / r;
    out.p_kPa = pressure_of(out.z_res, rho, s.T_K);
    // ln phi_i at the phase's own pressure is mu_i less ln Z. Z must be positive: at a density
    // where the model pressure is negative the logarithm is NaN, and so is each ln phi, while
    // a_res, Z - 1 and p stay usable.
    const double ln_z = std::log1p(out.z_res);
    for (int i = 0; i < n; ++i) ln_phi[i] = mu_res[i] - ln_z;
    return out;
}

void mixture_fugacity(const PcSaftMixtureState& s, double rho, const double* x, MixtureFugacity& out) {
    // A record reused across calls with the same component count already has the right size, so an
    // iteration can pass it again without new storage.
    out.mu_res.resize(s.n);
    out.ln_phi.resize(s.n);
    const MixturePressure p = mixture_fugacity(s, rho, x, out.mu_res.data(), out.ln_phi.data());
    out.a_res = p.a_res;
    out.z_res = p.z_res;
    out.p_kPa = p.p_kPa;
}

MixtureFugacity mixture_fugacity(const PcSaftMixtureState& s, double rho, const double* x) {
    MixtureFugacity f;
    mixture_fugacity(s, rho, x, f);
    return f;
}

MixtureFugacityDerivatives mixture_fugacity_derivatives(const PcSaftMixtureState& s, double rho, const double* x) {
    const int n = s.n;
    double rho_N[max_n], gradient[max_n];
    std::vector<double> H(static_cast<std::size_t>(n) * n);
    number_densities(n, rho, x, rho_N);
    const double phi = helmholtz_hessian(s, rho_N, gradient, H.data());
    // The conversion from the Hessian to fluctuations at fixed T and p lies in the shared routine,
    // which works in number densities. The pressure function is passed in because it needs the
    // molar density and this model's own constants.
    return fugacity_derivatives_of(n, rho * constants::avogadro_e24, x, rho_N, phi, gradient, H, rt_kpa_cc(s.T_K),
                                   [&](double z_res) { return pressure_of(z_res, rho, s.T_K); });
}

MixtureCaloric mixture_caloric(const PcSaftMixture& mixture, double T, double rho, const std::vector<double>& x,
                               const std::vector<double>& cp0) {
    const int n = mixture.size();
    // A composition of the wrong length gives NaN results and not an exception, so callers have to
    // test for them.
    if (static_cast<int>(x.size()) != n) {
        MixtureCaloric none;
        none.a_res = none.z_res = none.p_kPa = none.h_res_kJ_per_mol = none.s_res_J_per_mol_K = NAN;
        none.cv_res_J_per_mol_K = none.cp_res_J_per_mol_K = none.dp_drho_kPa_cc_per_mol = none.dp_dT_kPa_per_K = NAN;
        return none;
    }
    // A jet in (T, r), r the total number density, rho_i = x_i r.
    const Jet<2> t = Jet<2>::variable(T, 0);
    const double r_value = rho * constants::avogadro_e24;
    const Jet<2> r = Jet<2>::variable(r_value, 1);
    // The coefficients are formed anew on the jet temperature, so a ready mixture_state cannot be
    // used here: it holds plain numbers without temperature derivatives.
    const PcSaftCoefficientsT<Jet<2>> c = pc_saft_coefficients(mixture, t);
    Jet<2> rho_N[max_n];
    for (int i = 0; i < n; ++i) rho_N[i] = x[i] * r;
    const Jet<2> a = pc_saft_helmholtz_density(c, rho_N) / r;
    // Subscripts mark derivatives of a = Phi / r in T and in the number density, each with the
    // other held fixed.
    const double a_T = a.g[0], a_r = a.g[1];
    const double a_TT = a.hessian(0, 0), a_Tr = a.hessian(0, 1), a_rr = a.hessian(1, 1);
    constexpr double R = constants::gas_constant_cc_atm * constants::kpa_per_atm * 1e-3;  // J/(mol K)
    MixtureCaloric m;
    m.a_res = a.v;
    m.z_res = r_value * a_r;
    m.p_kPa = pressure_of(m.z_res, rho, T);
    const double T_aT = T * a_T;
    // h_res / RT is -T a_T + (Z - 1), the energy part plus the pV part. R is in J/(mol K), and the
    // 1e-3 turns the result into kJ.
    m.h_res_kJ_per_mol = 1e-3 * R * T * (-T_aT + m.z_res);
    // This is the residual against an ideal gas at the same T and density. At the same T and
    // pressure it would carry an extra R ln Z.
    m.s_res_J_per_mol_K = R * (-a.v - T_aT);
    // The residual energy is -R T^2 a_T, and its derivative in T at fixed density gives the two
    // terms.
    m.cv_res_J_per_mol_K = R * (-2.0 * T_aT - T * T * a_TT);
    // Zd is the full compressibility factor, X is T dZ/dT at fixed density, and D is d(p/RT)/d rho
    // at fixed T.
    const double Zd = 1.0 + r_value * a_r;
    const double X = T * r_value * a_Tr;
    const double D = 1.0 + 2.0 * r_value * a_r + r_value * r_value * a_rr;
    // Cp - cv over R. For an ideal gas Zd = 1, X = 0 and D = 1 make it 1, which is why the
    // residual cp subtracts 1. It grows without bound as D nears zero at the limit of stability.
    const double cp_minus_cv_per_R = (Zd + X) * (Zd + X) / D;
    m.cp_res_J_per_mol_K = m.cv_res_J_per_mol_K + R * (cp_minus_cv_per_R - 1.0);
    m.dp_drho_kPa_cc_per_mol = rt_kpa_cc(T) * D;
    m.dp_dT_kPa_per_K = rho * constants::gas_constant_cc_atm * constants::kpa_per_atm * (Zd + X);
    // Without one ideal-gas value per component the three total heat capacities keep their
    // defaults; the residual values above are complete either way.
    if (static_cast<int>(cp0.size()) == n) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += x[i] * cp0[i];
        m.cp0_J_per_mol_K = sum;
        // The ideal part is cp0 - R, the ideal-gas cv. Cp then adds the full cp - cv of the real
        // fluid, so the ideal R is not counted twice.
        m.cv_J_per_mol_K = (sum - R) + m.cv_res_J_per_mol_K;
        m.cp_J_per_mol_K = m.cv_J_per_mol_K + R * cp_minus_cv_per_R;
    }
    return m;
}

// The number types of the model.
template PcSaftCoefficientsT<double> pc_saft_coefficients(const PcSaftMixture&, const double&);
// The template bodies live in this source file, so other files can link only to the types
// instantiated here. A new jet or dual width needs its own line.
template PcSaftCoefficientsT<Jet<2>> pc_saft_coefficients(const PcSaftMixture&, const Jet<2>&);
template double pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const double*);
template Dual<1> pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const Dual<1>*);
template Dual<2> pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const Dual<2>*);
template Dual<3> pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const Dual<3>*);
template Dual<4> pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const Dual<4>*);
template Jet<1> pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const Jet<1>*);
template Jet<2> pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const Jet<2>*);
template Jet<3> pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const Jet<3>*);
template Jet<4> pc_saft_helmholtz_density(const PcSaftCoefficientsT<double>&, const Jet<4>*);
// The one case with jet coefficients: mixture_caloric differentiates in temperature and density
// together, so both arguments carry the same two variables.
template Jet<2> pc_saft_helmholtz_density(const PcSaftCoefficientsT<Jet<2>>&, const Jet<2>*);

}  // namespace vlefit
