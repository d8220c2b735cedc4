// SAFT-VR Mie of N components: the Helmholtz energy density of the partial
// densities written once as a template over the pure family's terms, each
// segment pair evaluated as a pure fluid would be at the mixture's packing
// fractions, and the properties taken from it on the numbers of eos/jet.hpp.
// See mixture.hpp for the sources.
#include "models/saft_vr_mie/mixture.hpp"

#include "models/association_sites.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "eos/jet.hpp"
#include "models/saft_vr_mie/association.hpp"
#include "models/saft_vr_mie/chain.hpp"
#include "models/saft_vr_mie/diameter.hpp"
#include "models/saft_vr_mie/monomer.hpp"
#include "models/saft_vr_mie/segment_state.hpp"

namespace vlefit::saft_vr_mie {

namespace {

// The local arrays below have this length and are indexed up to n without a check. They rely on
// mixture_coefficients, which throws for a component count outside 1 to this limit.
constexpr int max_n = max_mixture_components;
// R = N_A k_B, J/(mol K) = 1e3 kPa cm^3/(mol K).
constexpr double gas_constant = avogadro_per_mol * boltzmann_J_per_K;

bool finite(double v) { return std::isfinite(v); }

// The first number is the count of A sites and the second that of B sites, so 3B has two A and one
// B. A scheme without sites, or a value outside the enum, gives zero for both.
std::pair<int, int> site_counts(SiteScheme scheme) {
    switch (scheme) {
        case SiteScheme::two_b: return {1, 1};
        case SiteScheme::three_b: return {2, 1};
        case SiteScheme::four_c: return {2, 2};
        case SiteScheme::none: break;
    }
    return {0, 0};
}

}  // namespace

// Parameters of the unlike segment pair. The rules are symmetric in a and b, so the (i, j) and (j,
// i) entries agree. NaN for epsilon_AB_K or K_AB_A3 means "not given" and keeps the combined
// value.
Parameters combined_parameters(const Parameters& a, const Parameters& b, double kij, double epsilon_AB_K,
                               double K_AB_A3) {
    Parameters p;
    p.m = 1.0;  // a pair of segments
    p.sigma_A = 0.5 * (a.sigma_A + b.sigma_A);
    const double s3 = p.sigma_A * p.sigma_A * p.sigma_A;
    // The size ratio lowers the energy of unequal segments below the geometric mean. With sigma 3
    // and 4 A, epsilon 200 and 300 K and kij 0, the ratio is 41.57 / 42.875 = 0.9695 and epsilon
    // 0.9695 * 244.9 = 237.5 K.
    p.epsilon_K = (1.0 - kij) * std::sqrt(a.sigma_A * a.sigma_A * a.sigma_A * (b.sigma_A * b.sigma_A * b.sigma_A)) /
                  s3 * std::sqrt(a.epsilon_K * b.epsilon_K);
    // The mean is taken of lambda - 3, so both exponents must lie above 3. Exponents 12 and 19
    // give 3 + sqrt(9 * 16) = 15, and two equal exponents give themselves back.
    p.lambda_r = 3.0 + std::sqrt((a.lambda_r - 3.0) * (b.lambda_r - 3.0));
    p.lambda_a = 3.0 + std::sqrt((a.lambda_a - 3.0) * (b.lambda_a - 3.0));
    p.epsilon_AB_K = std::sqrt(a.epsilon_AB_K * b.epsilon_AB_K);
    // Unlike the geometric mean of the energies, this mean does not vanish when one volume is 0:
    // volumes 0 and 8 give k = 1 and K = 1. mixture_coefficients therefore tests the sites of both
    // components before it lets the pair bond.
    const double k = 0.5 * (std::cbrt(a.K_AB_A3) + std::cbrt(b.K_AB_A3));
    p.K_AB_A3 = k * k * k;
    // A given 0 is a value and replaces the combined one, which switches the cross bond off. Only
    // NaN leaves the rule in force.
    if (!std::isnan(epsilon_AB_K)) p.epsilon_AB_K = epsilon_AB_K;
    if (!std::isnan(K_AB_A3)) p.K_AB_A3 = K_AB_A3;
    p.sites = SiteScheme::none;  // the pair has no scheme of its own
    return p;
}

// An empty string means the component is accepted, and make_mixture tests for that. The index
// counts from 0 but the message counts from 1.
std::string mixture_component_error(const MixtureComponent& component, int index) {
    const Parameters& p = component.parameters;
    const std::string who = "component " + std::to_string(index + 1) +
                            (component.name.empty() ? std::string() : " (" + component.name + ")");
    if (!finite(p.m) || !finite(p.sigma_A) || !finite(p.epsilon_K) || !finite(p.lambda_r) || !finite(p.lambda_a) ||
        !finite(p.epsilon_AB_K) || !finite(p.K_AB_A3) || !can_evaluate(p))
        return who + ": the parameters must be finite with m >= 1, sigma and epsilon positive, 4 < lambda_a < "
                     "lambda_r and the association parameters not negative (m = " +
               std::to_string(p.m) + ", sigma = " + std::to_string(p.sigma_A) +
               " A, epsilon = " + std::to_string(p.epsilon_K) + " K, lambda_r = " + std::to_string(p.lambda_r) +
               ", lambda_a = " + std::to_string(p.lambda_a) + ")";
    return {};
}

namespace {

// Builds the full n by n table, row by row, so that pair (i, j) is at i * n + j. The table is
// const and shared: copies of a mixture and the coefficients made from it point to the same
// models, so a changed parameter needs a new table.
std::shared_ptr<const std::vector<Model>> pair_models(const Mixture& mixture) {
    const std::vector<MixtureComponent>& components = mixture.components;
    const int n = static_cast<int>(components.size());
    auto pairs = std::make_shared<std::vector<Model>>();
    pairs->reserve(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const Parameters& a = components[i].parameters;
            if (i == j) {
                // A like pair keeps the component's own m and sites, which the chain term and the
                // diameter need from this model. It also avoids the rounding of the roots in the
                // combining rules.
                pairs->emplace_back(a);
            } else {
                const int ij = i * n + j;
                pairs->emplace_back(combined_parameters(a, components[j].parameters, mixture.kij[ij],
                                                        mixture.epsilon_AB_K[ij], mixture.K_AB_A3[ij]));
            }
        }
    return pairs;
}

}  // namespace

// Checks all input before building any model and stops at the first error, leaving its text in
// build.error and build.mixture at its default. Pairs that are not listed get kij = 0 and the
// combined association parameters.
MixtureBuild make_mixture(std::vector<MixtureComponent> components, const std::vector<PairInteraction>& pairs) {
    MixtureBuild build;
    const int n = static_cast<int>(components.size());
    if (n < 1 || n > max_mixture_components) {
        build.error = "a mixture has 1 to " + std::to_string(max_mixture_components) + " components, not " +
                      std::to_string(n);
        return build;
    }
    for (int i = 0; i < n; ++i) {
        build.error = mixture_component_error(components[i], i);
        if (!build.error.empty()) return build;
    }
    Mixture mixture;
    mixture.kij.assign(static_cast<std::size_t>(n) * n, 0.0);
    // NaN marks "no cross association given" for combined_parameters. Zero could not serve, as it
    // is a valid value that turns the bond off.
    mixture.epsilon_AB_K.assign(static_cast<std::size_t>(n) * n, NAN);
    mixture.K_AB_A3.assign(static_cast<std::size_t>(n) * n, NAN);
    std::vector<bool> given(static_cast<std::size_t>(n) * n, false);
    for (const PairInteraction& p : pairs) {
        const std::string pair = "the pair (" + std::to_string(p.i + 1) + ", " + std::to_string(p.j + 1) + ")";
        // This test must come before the lookup in given, which would otherwise be indexed out of
        // range.
        if (p.i < 0 || p.j < 0 || p.i >= n || p.j >= n || p.i == p.j) {
            build.error = pair + " is not a pair of two of the " + std::to_string(n) + " components";
            return build;
        }
        if (given[p.i * n + p.j]) {
            build.error = pair + " is given twice";
            return build;
        }
        // Below 1 the factor 1 - kij stays positive, and with it the pair's epsilon. Negative
        // values are allowed and strengthen the attraction. The negated form also refuses NaN.
        if (!(finite(p.kij) && p.kij < 1.0)) {
            build.error = "the interaction parameter k_ij of " + pair + " must be finite and below 1, not " +
                          std::to_string(p.kij);
            return build;
        }
        const bool given_e = !std::isnan(p.epsilon_AB_K), given_K = !std::isnan(p.K_AB_A3);
        // Either both values are NaN or both are given. One alone would mix a given value with a
        // combined one.
        if (given_e != given_K || (given_e && !(finite(p.epsilon_AB_K) && p.epsilon_AB_K >= 0.0 &&
                                                finite(p.K_AB_A3) && p.K_AB_A3 >= 0.0))) {
            build.error = "the cross association of " + pair +
                          " needs both its energy and its bonding volume, finite and not negative";
            return build;
        }
        const int ij = p.i * n + p.j, ji = p.j * n + p.i;
        // Both orders are marked and filled, so (2, 1) after (1, 2) counts as a duplicate, and the
        // matrices stay symmetric as helmholtz_density needs when it visits only j >= i.
        given[ij] = given[ji] = true;
        mixture.kij[ij] = mixture.kij[ji] = p.kij;
        mixture.epsilon_AB_K[ij] = mixture.epsilon_AB_K[ji] = p.epsilon_AB_K;
        mixture.K_AB_A3[ij] = mixture.K_AB_A3[ji] = p.K_AB_A3;
    }
    // The components must be in place before pair_models reads them from the mixture.
    mixture.components = std::move(components);
    mixture.pairs = pair_models(mixture);
    build.mixture = std::move(mixture);
    return build;
}

// Works on its own copy and replaces the pair table instead of changing it, so the caller's
// mixture is untouched. Coefficients made earlier still hold the old table and must be computed
// again for the new kij to act. Given cross association values are kept.
Mixture with_pair_interaction(Mixture mixture, int i, int j, double kij) {
    const int n = mixture.size();
    if (i < 0 || j < 0 || i >= n || j >= n || i == j || static_cast<int>(mixture.kij.size()) != n * n)
        throw std::out_of_range("the pair (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) +
                                ") is not a pair of two of the " + std::to_string(n) + " components");
    mixture.kij[i * n + j] = mixture.kij[j * n + i] = kij;
    mixture.pairs = pair_models(mixture);
    return mixture;
}

// Collects what depends on temperature but not on density, so that one result serves many calls of
// helmholtz_density. With C a jet in T, the diameters and bond strengths carry their temperature
// derivatives along.
template <class C>
CoefficientsT<C> mixture_coefficients(const Mixture& mix, const C& T) {
    using std::exp;
    CoefficientsT<C> c;
    const int n = mix.size();
    if (n < 1 || n > max_mixture_components)
        throw std::invalid_argument("a mixture has 1 to " + std::to_string(max_mixture_components) +
                                    " components, not " + std::to_string(n));
    if (!mix.pairs || static_cast<int>(mix.pairs->size()) != n * n)
        throw std::invalid_argument("the mixture has no pair models (made without make_mixture)");
    c.n = n;
    c.T_K = T;
    c.pairs = mix.pairs;
    c.m.resize(n);
    c.d_A.resize(n);
    c.d_pair.resize(static_cast<std::size_t>(n) * n);
    c.sigma3.resize(static_cast<std::size_t>(n) * n);
    c.sites_a.resize(n);
    c.sites_b.resize(n);
    // Pairs skipped below keep this zero, which helmholtz_density reads as "no bond".
    c.bond_A3.assign(static_cast<std::size_t>(n) * n, C(0.0));
    for (int i = 0; i < n; ++i) {
        const Parameters& p = mix.components[i].parameters;
        c.m[i] = p.m;
        c.d_A[i] = barker_henderson_diameter_A(mix.pair(i, i), T);
        // A zero bonding volume cancels the scheme: such a component counts as having no sites and
        // is left out of the site equations, also towards other components.
        const std::pair<int, int> sites = p.K_AB_A3 == 0.0 ? std::pair<int, int>{0, 0} : site_counts(p.sites);
        c.sites_a[i] = sites.first;
        c.sites_b[i] = sites.second;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int ij = i * n + j;
            const Parameters& p = mix.pair(i, j).parameters;
            c.d_pair[ij] = i == j ? c.d_A[i] : 0.5 * (c.d_A[i] + c.d_A[j]);
            c.sigma3[ij] = p.sigma_A * p.sigma_A * p.sigma_A;
            // Must follow the lines for d_pair and sigma3, which the other terms need for pairs
            // without sites too.
            if (c.sites_a[i] + c.sites_b[i] == 0 || c.sites_a[j] + c.sites_b[j] == 0) continue;
            // The temperature part of the bond strength. The density enters later through
            // association_kernel. At zero energy exp(0) - 1 = 0, so such a pair does not bond
            // whatever its volume.
            c.bond_A3[ij] = (exp(p.epsilon_AB_K / T) - 1.0) * p.K_AB_A3;
            // One bonding pair is enough to switch the association term on. value() compares the
            // number alone, without its derivatives.
            if (value(c.bond_A3[ij]) != 0.0) c.associating = true;
        }
    return c;
}

// Returns the residual Helmholtz energy per volume over kT, in 1/A^3, for the molecular densities
// rho (n values in 1/A^3). Dividing by the total density gives a_res, and the derivative in rho_i
// is the residual chemical potential over kT. The total density must be positive, since rho_s and
// zeta[3] are divisors, and zeta[3] must stay below 1 for the logarithm.
template <class S, class C>
S helmholtz_density(const CoefficientsT<C>& c, const S* rho) {
    using std::log;
    using std::log1p;
    const int n = c.n;
    const std::vector<Model>& pairs = *c.pairs;
    // With C = double this is a constant without derivatives, and with C = S a jet it brings in
    // the derivatives in T.
    const S T(c.T_K);
    const S beta = 1.0 / T;

    // Segment densities m_i rho_i (x_s,i rho_s) and rho_s.
    S seg[max_n];
    S rho_s(0.0);
    for (int i = 0; i < n; ++i) {
        seg[i] = c.m[i] * rho[i];
        rho_s = rho_s + seg[i];
    }
    // zeta_l = (pi/6) sum_i x_s,i rho_s d_i^l; Eq. A7.
    S zeta[4];
    for (int l = 0; l < 4; ++l) {
        S sum(0.0);
        for (int i = 0; i < n; ++i) {
            // For l = 0 the product stays 1, so zeta[0] is (pi/6) rho_s.
            S dl(1.0);
            for (int k = 0; k < l; ++k) dl = dl * c.d_A[i];
            sum = sum + seg[i] * dl;
        }
        zeta[l] = (pi / 6.0) * sum;
    }
    // rho_s a_HS in Boublik's form; Eq. A6.
    const S one_minus = 1.0 - zeta[3];
    const S z2_cubed = zeta[2] * zeta[2] * zeta[2];
    // For one component z2_cubed / zeta[3]^2 equals zeta[0], the logarithm drops out and the
    // Carnahan-Starling form remains: at zeta[3] = 0.2 it is 0.6 / 0.8 + 0.2 / 0.64 = 1.0625 per
    // segment. log1p keeps the digits at low density.
    const S hs = (6.0 / pi) * (3.0 * (zeta[1] * zeta[2]) / one_minus + z2_cubed / (zeta[3] * (one_minus * one_minus)) +
                               (z2_cubed / (zeta[3] * zeta[3]) - zeta[0]) * log1p(-zeta[3]));

    // zeta_x with d_ij^3 and zeta_bar_x with sigma_ij^3 (Eqs. A13, A23):
    // (pi/6) sum_ij (m_i rho_i)(m_j rho_j) q_ij / rho_s.
    S sum_d(0.0), sum_sigma(0.0);
    for (int i = 0; i < n; ++i) {
        S row_d(0.0), row_sigma(0.0);
        for (int j = 0; j < n; ++j) {
            const C& d = c.d_pair[i * n + j];
            row_d = row_d + seg[j] * (d * d * d);
            row_sigma = row_sigma + c.sigma3[i * n + j] * seg[j];
        }
        sum_d = sum_d + seg[i] * row_d;
        sum_sigma = sum_sigma + seg[i] * row_sigma;
    }
    // One factor rho_s is divided out of the double sum. For a single component this leaves seg *
    // d^3, so zeta_x equals zeta[3].
    const S zeta_x = (pi / 6.0) * sum_d / rho_s;
    const S zeta_bar = (pi / 6.0) * sum_sigma / rho_s;

    // The perturbation terms over segment pairs, (1/rho_s) sum_ij (m_i rho_i)
    // (m_j rho_j)(a1_ij/kT + a2_ij/(kT)^2 + a3_ij/(kT)^3), and the chain term
    // of each component from its own pair, -rho_i (m_i - 1) ln g_ii^Mie.
    S perturbation(0.0), chain_term(0.0);
    for (int i = 0; i < n; ++i) {
        S row(0.0);
        // Only j >= i is evaluated, as the pair terms are costly and symmetric. The factor 2 below
        // stands for the (j, i) partner.
        for (int j = i; j < n; ++j) {
            const Model& model = pairs[i * n + j];
            const S d(c.d_pair[i * n + j]);
            // The packing fractions are the mixture's and the same for all pairs. Only the model
            // and the diameter d change from pair to pair.
            const SegmentStateT<S> s = segment_state_in(model, T, rho_s, d, zeta_x, zeta_bar);
            const MonomerTermsT<S> mono = monomer_terms(model, s);
            const S a_pair = beta * (mono.a1_K + beta * (mono.a2_K2 + beta * mono.a3_K3));
            if (j == i) {
                row = row + seg[i] * a_pair;
                // Weighted by molecules, rho[i], and not by segments, because a chain is formed
                // once per molecule. For m = 1 there is no chain and the evaluation is saved.
                if (c.m[i] != 1.0) chain_term = chain_term + rho[i] * chain_terms(model, s, mono).a_chain;
            } else {
                row = row + 2.0 * (seg[j] * a_pair);
            }
        }
        perturbation = perturbation + seg[i] * row;
    }
    // The double sum holds two segment densities, so one division by rho_s brings it to an energy
    // per volume like the other two terms.
    S result = (hs + perturbation / rho_s) + chain_term;
    if (!c.associating) return result;

    // Association: Delta_ij = bond_ij I(kT/eps_ij, rho_s sigma_x^3), and the
    // Michelsen-Hendriks form, stationary in X:
    //   sum_i rho_i sum_sites (ln X - X + 1)
    //   - 1/2 sum_ij rho_i rho_j (n_A,i n_B,j X_A,i X_B,j + n_B,i n_A,j X_B,i X_A,j) Delta_ij.
    const S rho_star = sum_sigma / rho_s;  // rho_s sigma_x^3
    // who lists the components with sites, so delta is only na by na. With sites on components 0
    // and 2 of three, who = {0, 2} and delta[1] is the pair (0, 2).
    int who[max_n];
    int na = 0;
    for (int i = 0; i < n; ++i)
        if (c.sites_a[i] + c.sites_b[i] > 0) who[na++] = i;
    std::vector<S> delta(static_cast<std::size_t>(na) * na, S(0.0));
    for (int a = 0; a < na; ++a)
        for (int b = a; b < na; ++b) {
            const int ij = who[a] * n + who[b];
            if (value(c.bond_A3[ij]) == 0.0) continue;
            // The pair's own epsilon, which contains kij, so kij acts on the cross association as
            // well as on the dispersion.
            const S T_star = T / pairs[ij].parameters.epsilon_K;
            delta[a * na + b] = delta[b * na + a] = S(c.bond_A3[ij]) * association_kernel(rho_star, T_star);
        }
    const S association = association_sites::helmholtz_density(n, rho, c.sites_a.data(), c.sites_b.data(), who, na, delta);
    return result + association;
}

namespace {

// Molecules per A^3 of rho mol/cm^3, and the number densities at x.
double number_density(double rho) { return rho * avogadro_per_mol_A3_per_cc; }
void number_densities(int n, double rho, const double* x, double* rho_N) {
    const double total = number_density(rho);
    for (int i = 0; i < n; ++i) rho_N[i] = total * x[i];
}

// One evaluation gives the derivatives in up to K densities, starting at component first. The
// others enter as constants, and only the entries of this block of gradient are written.
template <int K>
double gradient_pass(const MixtureState& s, const double* rho_N, int first, double* gradient) {
    Dual<K> r[max_n];
    for (int i = 0; i < s.n; ++i) r[i] = Dual<K>(rho_N[i]);
    const int count = std::min(K, s.n - first);
    for (int a = 0; a < count; ++a) r[first + a] = Dual<K>::variable(rho_N[first + a], a);
    const Dual<K> phi = helmholtz_density(s, r);
    for (int a = 0; a < count; ++a) gradient[first + a] = phi.g[a];
    return phi.v;
}

// Up to three components take one pass of exact width. Larger mixtures go in blocks of four: six
// components take passes from 0 and from 4, the second filling two entries. The value phi is the
// same in all passes, so the last one is returned.
double helmholtz_gradient(const MixtureState& s, const double* rho_N, double* gradient) {
    switch (s.n) {
        case 1: return gradient_pass<1>(s, rho_N, 0, gradient);
        case 2: return gradient_pass<2>(s, rho_N, 0, gradient);
        case 3: return gradient_pass<3>(s, rho_N, 0, gradient);
        default: {
            double phi = 0.0;
            for (int first = 0; first < s.n; first += 4) phi = gradient_pass<4>(s, rho_N, first, gradient);
            return phi;
        }
    }
}

// Fills the rows and columns of the K distinct components in vars and leaves the rest of gradient
// and hessian alone, so the caller must choose passes that cover the matrix.
template <int K>
double hessian_pass(const MixtureState& s, const double* rho_N, const int* vars, double* gradient, double* hessian) {
    Jet<K> r[max_n];
    for (int i = 0; i < s.n; ++i) r[i] = Jet<K>(rho_N[i]);
    for (int a = 0; a < K; ++a) r[vars[a]] = Jet<K>::variable(rho_N[vars[a]], a);
    const Jet<K> phi = helmholtz_density(s, r);
    const int n = s.n;
    for (int a = 0; a < K; ++a) {
        gradient[vars[a]] = phi.g[a];
        for (int b = 0; b < K; ++b) hessian[vars[a] * n + vars[b]] = phi.hessian(a, b);
    }
    return phi.v;
}

double helmholtz_hessian(const MixtureState& s, const double* rho_N, double* gradient, double* hessian) {
    const int all[4] = {0, 1, 2, 3};
    switch (s.n) {
        case 1: return hessian_pass<1>(s, rho_N, all, gradient, hessian);
        case 2: return hessian_pass<2>(s, rho_N, all, gradient, hessian);
        case 3: return hessian_pass<3>(s, rho_N, all, gradient, hessian);
        case 4: return hessian_pass<4>(s, rho_N, all, gradient, hessian);
        // Above four components, one pass per pair covers the off-diagonal entries, 10 passes for
        // five components. Diagonal and gradient entries are rewritten with the same derivatives
        // by later passes.
        default: {
            double phi = 0.0;
            for (int i = 0; i < s.n; ++i)
                for (int j = i + 1; j < s.n; ++j) {
                    const int pair[2] = {i, j};
                    phi = hessian_pass<2>(s, rho_N, pair, gradient, hessian);
                }
            return phi;
        }
    }
}

// p in kPa of Z - 1 at rho (mol/cm^3) and T, grouped as the pure family's
// pressure_Pa.
double pressure_of(double z_res, double rho, double T) {
    // rho * 1e6 is in mol/m^3, so the product is in Pa and 1e-3 makes it kPa. An ideal gas at
    // 0.001 mol/cm^3 and 300 K gives about 2494 kPa.
    return 1e-3 * ((1.0 + z_res) * (rho * 1.0e6) * gas_constant * T);
}

// R T in kPa cm^3/mol.
double rt_kpa_cc(double T) { return 1e3 * gas_constant * T; }

// The hard volume of an average molecule in A^3. It does not depend on density, so packing
// fraction and density convert by one factor, and the two functions below are inverses of each
// other.
double segment_volume(const MixtureState& s, const double* x) {
    double sum = 0.0;
    for (int i = 0; i < s.n; ++i) sum += x[i] * (s.m[i] * (s.d_A[i] * s.d_A[i] * s.d_A[i]));
    return (pi / 6.0) * sum;
}

}  // namespace

double mixture_packing_fraction(const MixtureState& s, double rho, const double* x) {
    return segment_volume(s, x) * number_density(rho);
}

double mixture_density_of_packing(const MixtureState& s, double eta, const double* x) {
    return eta / segment_volume(s, x) / avogadro_per_mol_A3_per_cc;
}

// The plain double evaluation, without derivatives. rho must be positive, as it is the divisor.
double mixture_a_res(const MixtureState& s, double rho, const double* x) {
    double rho_N[max_n];
    number_densities(s.n, rho, x, rho_N);
    return helmholtz_density(s, rho_N) / number_density(rho);
}

// Pressure and its slope need only the derivatives along the total density, so one jet variable is
// enough for any number of components. Use mixture_fugacity for the chemical potentials.
MixturePressure mixture_pressure(const MixtureState& s, double rho, const double* x) {
    // Phi along the composition, rho_i = x_i r: a = Phi/r, Z - 1 = (r Phi' -
    // Phi)/r, d(p/kT)/dr = 1 + r Phi''.
    const double r = number_density(rho);
    const Jet<1> total = Jet<1>::variable(r, 0);
    Jet<1> rho_N[max_n];
    for (int i = 0; i < s.n; ++i) rho_N[i] = x[i] * total;
    const Jet<1> phi = helmholtz_density(s, rho_N);
    MixturePressure p;
    p.a_res = phi.v / r;
    p.z_res = (r * phi.g[0] - phi.v) / r;
    p.p_kPa = pressure_of(p.z_res, rho, s.T_K);
    p.dp_drho_kPa_cc_per_mol = rt_kpa_cc(s.T_K) * (1.0 + r * phi.h[0]);
    return p;
}

// mu_res and ln_phi belong to the caller and must hold n values. The slope dp_drho_kPa_cc_per_mol
// is not set here, because a gradient has no second derivatives.
MixturePressure mixture_fugacity(const MixtureState& s, double rho, const double* x, double* mu_res,
                                 double* ln_phi) {
    const int n = s.n;
    double rho_N[max_n];
    number_densities(n, rho, x, rho_N);
    const double phi = helmholtz_gradient(s, rho_N, mu_res);
    const double r = number_density(rho);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += rho_N[i] * mu_res[i];
    MixturePressure out;
    out.a_res = phi / r;
    // The pressure follows from the chemical potentials by the Euler relation, sum rho_i mu_i -
    // Phi, so no separate density derivative is needed.
    out.z_res = (sum - phi) / r;
    out.p_kPa = pressure_of(out.z_res, rho, s.T_K);
    // Needs Z > 0. At a negative pressure, as can occur inside the two-phase region, ln_phi
    // becomes NaN while mu_res and the pressure remain usable.
    const double ln_z = std::log1p(out.z_res);
    for (int i = 0; i < n; ++i) ln_phi[i] = mu_res[i] - ln_z;
    return out;
}

// Writes into the vectors of out, so a caller that loops can pass the same object again and reuse
// its storage.
void mixture_fugacity(const MixtureState& s, double rho, const double* x, MixtureFugacity& out) {
    out.mu_res.resize(s.n);
    out.ln_phi.resize(s.n);
    const MixturePressure p = mixture_fugacity(s, rho, x, out.mu_res.data(), out.ln_phi.data());
    out.a_res = p.a_res;
    out.z_res = p.z_res;
    out.p_kPa = p.p_kPa;
}

MixtureFugacity mixture_fugacity(const MixtureState& s, double rho, const double* x) {
    MixtureFugacity f;
    mixture_fugacity(s, rho, x, f);
    return f;
}

// The Hessian of Phi in the densities holds the second derivatives that fugacity_derivatives_of
// needs. The lambda gives it the pressure in this file's units at the same rho and T.
MixtureFugacityDerivatives mixture_fugacity_derivatives(const MixtureState& s, double rho, const double* x) {
    const int n = s.n;
    double rho_N[max_n], gradient[max_n];
    std::vector<double> H(static_cast<std::size_t>(n) * n);
    number_densities(n, rho, x, rho_N);
    const double phi = helmholtz_hessian(s, rho_N, gradient, H.data());
    return fugacity_derivatives_of(n, number_density(rho), x, rho_N, phi, gradient, H, rt_kpa_cc(s.T_K),
                                   [&](double z_res) { return pressure_of(z_res, rho, s.T_K); });
}

// Takes the mixture and not a state, because the coefficients must be computed again with T as a
// jet variable. A wrong length of x gives NaN residuals instead of an exception. Without a cp0 for
// the n components, the ideal-gas and total heat capacities keep their defaults.
MixtureCaloric mixture_caloric(const Mixture& mixture, double T, double rho, const std::vector<double>& x,
                               const std::vector<double>& cp0) {
    const int n = mixture.size();
    if (static_cast<int>(x.size()) != n) {
        MixtureCaloric none;
        none.a_res = none.z_res = none.p_kPa = none.h_res_kJ_per_mol = none.s_res_J_per_mol_K = NAN;
        none.cv_res_J_per_mol_K = none.cp_res_J_per_mol_K = none.dp_drho_kPa_cc_per_mol = none.dp_dT_kPa_per_K = NAN;
        return none;
    }
    // A jet in (T, r), r the total number density, rho_i = x_i r.
    const Jet<2> t = Jet<2>::variable(T, 0);
    const double r_value = number_density(rho);
    const Jet<2> r = Jet<2>::variable(r_value, 1);
    const CoefficientsT<Jet<2>> c = mixture_coefficients(mixture, t);
    Jet<2> rho_N[max_n];
    for (int i = 0; i < n; ++i) rho_N[i] = x[i] * r;
    const Jet<2> a = helmholtz_density(c, rho_N) / r;
    const double a_T = a.g[0], a_r = a.g[1];
    const double a_TT = a.hessian(0, 0), a_Tr = a.hessian(0, 1), a_rr = a.hessian(1, 1);
    constexpr double R = gas_constant;  // J/(mol K)
    MixtureCaloric m;
    m.a_res = a.v;
    m.z_res = r_value * a_r;
    m.p_kPa = pressure_of(m.z_res, rho, T);
    const double T_aT = T * a_T;
    m.h_res_kJ_per_mol = 1e-3 * R * T * (-T_aT + m.z_res);
    // The residuals are taken against the ideal gas at the same T and density. Against the same
    // pressure, the entropy would carry a further R ln Z.
    m.s_res_J_per_mol_K = R * (-a.v - T_aT);
    m.cv_res_J_per_mol_K = R * (-2.0 * T_aT - T * T * a_TT);
    const double Zd = 1.0 + r_value * a_r;
    const double X = T * r_value * a_Tr;
    // (dp/drho) / RT at constant T. It falls to 0 at the limit of mechanical stability, where
    // cp_minus_cv_per_R and with it cp diverge.
    const double D = 1.0 + 2.0 * r_value * a_r + r_value * r_value * a_rr;
    const double cp_minus_cv_per_R = (Zd + X) * (Zd + X) / D;
    // The ideal gas has cp - cv = R, so that 1 is taken off to leave the residual part.
    m.cp_res_J_per_mol_K = m.cv_res_J_per_mol_K + R * (cp_minus_cv_per_R - 1.0);
    m.dp_drho_kPa_cc_per_mol = rt_kpa_cc(T) * D;
    // From p = rho R T Z, the derivative is rho R (Z + T dZ/dT), and X is T dZ/dT. The 1e3 turns
    // J/cm^3 into kPa.
    m.dp_dT_kPa_per_K = rho * 1e3 * R * (Zd + X);
    if (static_cast<int>(cp0.size()) == n) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += x[i] * cp0[i];
        m.cp0_J_per_mol_K = sum;
        // sum - R is the ideal-gas cv. The total cp below adds the full cp - cv, without taking
        // off the ideal 1.
        m.cv_J_per_mol_K = (sum - R) + m.cv_res_J_per_mol_K;
        m.cp_J_per_mol_K = m.cv_J_per_mol_K + R * cp_minus_cv_per_R;
    }
    return m;
}

// The number types of the model.
template CoefficientsT<double> mixture_coefficients(const Mixture&, const double&);
// The jet in T and total density that mixture_caloric uses. The template bodies are in this source
// file, so a new number type used elsewhere needs its own line here.
template CoefficientsT<Jet<2>> mixture_coefficients(const Mixture&, const Jet<2>&);
template double helmholtz_density(const CoefficientsT<double>&, const double*);
// The dual numbers serve the gradient passes of one to four variables. The jets below serve the
// pressure and the Hessian passes.
template Dual<1> helmholtz_density(const CoefficientsT<double>&, const Dual<1>*);
template Dual<2> helmholtz_density(const CoefficientsT<double>&, const Dual<2>*);
template Dual<3> helmholtz_density(const CoefficientsT<double>&, const Dual<3>*);
template Dual<4> helmholtz_density(const CoefficientsT<double>&, const Dual<4>*);
template Jet<1> helmholtz_density(const CoefficientsT<double>&, const Jet<1>*);
template Jet<2> helmholtz_density(const CoefficientsT<double>&, const Jet<2>*);
template Jet<3> helmholtz_density(const CoefficientsT<double>&, const Jet<3>*);
template Jet<4> helmholtz_density(const CoefficientsT<double>&, const Jet<4>*);
// The one case where the coefficients carry derivatives too, so that T and the density are
// differentiated together.
template Jet<2> helmholtz_density(const CoefficientsT<Jet<2>>&, const Jet<2>*);

}  // namespace vlefit::saft_vr_mie
