// Uncertainty of fitted parameters from the Jacobian of the residuals at the
// fitted parameters: standard errors, relative errors, 95 % intervals,
// correlations and the condition number of the Jacobian.
//
// Covariance = s^2 (J^T J)^-1 with s^2 = sum of squares / (M - p), where p is
// the rank of the fitted columns of J. (J^T J)^-1 comes from cminpack qrfac
// (QR with column pivoting) and covar on the column-scaled Jacobian.
// A fitted parameter is "not determined" when its column is zero or when it
// takes part in a numerical dependency between columns (a direction in
// parameter space the data do not see); it then has no standard error. The
// other parameters' variances are those of the rank-deficient problem, which
// do not depend on how the dependency is resolved.
//
// Residuals of different kinds (vapour pressures and liquid densities) may
// form groups, each with an error variance of its own. The covariance is then
// that of the least-squares estimate under those variances (the sandwich
// C (sum_k tau_k^2 J_k^T J_k) C with C = (J^T J)^-1 and J_k the rows of
// group k), and the tau_k^2 are the unbiased estimates from the groups' sums
// of squares: E[S_k] = sum_l A_kl tau_l^2 with A the squared entries of
// I - H (H the hat matrix) summed over the groups' rows and columns. With
// residuals already weighted by the inverse of their variances every tau_k
// is the same and this is s^2 (J^T J)^-1; with other weights it is still the
// covariance of the weighted estimate, which s^2 (J^T J)^-1 is not. When
// that system gives a variance that is not positive, each group's comes from
// its own sum alone, S_k / A_kk.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vlefit {

// One parameter of the fit as the caller holds it.
struct FitParameter {
    std::string name;   // e.g. "m", "v00"
    double value = 0.0; // at the fitted point
    bool fitted = false;
};

struct UncertaintySettings {
    // Rank test of covar on the column-scaled Jacobian (unit column norms): a
    // pivot |R_kk| <= rank_tolerance |R_11| ends the rank. The Jacobian comes
    // from differences with a relative error near 1e-6, so directions weaker
    // than 1e-8 of the strongest carry no information.
    double rank_tolerance = 1e-8;
    // A parameter whose component in a normalised null-space direction of the
    // scaled Jacobian exceeds this takes part in the dependency.
    double null_space_tolerance = 1e-6;
};

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

struct ParameterEstimate {
    std::string name;
    double value = 0.0;
    bool fitted = false;
    bool determined = false;  // fitted, and its standard error is known
    std::optional<double> standard_error;          // empty: not fitted or not determined
    std::optional<double> relative_error_percent;  // 100 se / |value|; empty also for value 0
    std::optional<Interval> ci95;                  // value -+ t(0.975, M - p) se
};

struct ParameterUncertainty {
    std::vector<ParameterEstimate> parameters;  // in the order given
    int observations = 0;        // M
    int rank = 0;                // p: rank of the fitted columns of J
    int degrees_of_freedom = 0;  // M - p
    double sum_of_squares = 0.0; // of the residuals given
    std::optional<double> variance;    // s^2 = SSQ / (M - p); empty when M - p < 1
    // tau_k^2 of each group (see above), in group order; empty when there is
    // one group or when the groups' variances could not be estimated (a group
    // with fewer than two degrees of freedom of its own, or a zero sum of
    // squares): the covariance is then s^2 (J^T J)^-1.
    std::vector<double> group_variances;
    std::optional<double> t_quantile;  // Student t(0.975, M - p)
    // sigma_max / sigma_min of the column-scaled Jacobian of the determined
    // parameters (JacobiSVD); empty when none is determined.
    std::optional<double> condition_number;
    // Determined parameters, in the order given; matrices row-major,
    // names.size() squared entries.
    std::vector<std::string> names;
    std::vector<double> covariance;
    std::vector<double> correlation;

    double correlation_at(std::size_t i, std::size_t j) const {
        return correlation[i * names.size() + j];
    }
    double covariance_at(std::size_t i, std::size_t j) const {
        return covariance[i * names.size() + j];
    }
};

// Uncertainty at the fitted parameters. `jacobian` is the M x N Jacobian of
// the residuals, column-major (N = parameters.size(); columns of parameters
// that are not fitted are ignored), `residuals` the M residuals there.
// `groups` holds the group (0, 1, ...) of each residual; empty: one group.
// Throws std::invalid_argument when the sizes do not match.
ParameterUncertainty parameter_uncertainty(const std::vector<double>& jacobian,
                                           const std::vector<double>& residuals,
                                           const std::vector<FitParameter>& parameters,
                                           const UncertaintySettings& settings = {},
                                           const std::vector<int>& groups = {});

// Residual function FCN(M, N, X, F, user): writes the M residuals F at X.
using ResidualCallback = void (*)(int M, int N, const double* X, double* F, void* user);

// Default relative step of central_difference_jacobian. The residuals come
// from saturation solves converged to a relative tolerance near 1e-10: a
// central difference then has a noise error near 1e-10 / h and a truncation
// error near h^2, smallest together around h = 1e-4 (both below 1e-6).
// lmdif's forward steps of 1e-5 are tuned for the fit, not for the final
// Jacobian.
inline constexpr double jacobian_relative_step = 1e-4;

// M x N Jacobian (column-major) of FCN at X by central differences,
// dF/dx_j = (F(x + h_j e_j) - F(x - h_j e_j)) / (2 h_j) with
// h_j = relative_step |x_j| (relative_step itself when x_j = 0); the
// difference is divided by the arguments' actual distance (x_j + h_j) -
// (x_j - h_j) as represented. Only the columns with
// fitted[j] are evaluated (2 calls each); the others are zero. Exceptions of
// FCN propagate.
std::vector<double> central_difference_jacobian(ResidualCallback fcn, void* user, int M,
                                                const std::vector<double>& X,
                                                const std::vector<bool>& fitted,
                                                double relative_step = jacobian_relative_step);

}  // namespace vlefit
