// Parameter uncertainty from the Jacobian at the fitted parameters: the
// solver layer's QR with column pivoting and normal-matrix inverse (cminpack
// qrfac + covar) for (J^T J)^-1, Eigen's JacobiSVD for the condition number,
// Boost.Math for the Student t quantile.
#include "fit/uncertainty.hpp"

#include <Eigen/QR>
#include <Eigen/SVD>
#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <stdexcept>

#include "solvers/linear_algebra.hpp"

namespace vlefit {

namespace {

bool usable_column(const double* column, int M) {
    bool nonzero = false;
    for (int i = 0; i < M; ++i) {
        if (!std::isfinite(column[i])) return false;
        nonzero = nonzero || column[i] != 0.0;
    }
    return nonzero;
}

double column_norm(const double* column, int M) {
    double ssq = 0.0;
    for (int i = 0; i < M; ++i) ssq += column[i] * column[i];
    return std::sqrt(ssq);
}

}  // namespace

ParameterUncertainty parameter_uncertainty(const std::vector<double>& jacobian,
                                           const std::vector<double>& residuals,
                                           const std::vector<FitParameter>& parameters,
                                           const UncertaintySettings& settings,
                                           const std::vector<int>& groups) {
    const int M = static_cast<int>(residuals.size());
    const int N = static_cast<int>(parameters.size());
    if (jacobian.size() != residuals.size() * parameters.size()) {
        throw std::invalid_argument("parameter_uncertainty: the Jacobian is not M x N");
    }
    if (!groups.empty() && groups.size() != residuals.size()) {
        throw std::invalid_argument("parameter_uncertainty: not one group per residual");
    }
    for (int g : groups)
        if (g < 0) throw std::invalid_argument("parameter_uncertainty: a negative group");

    ParameterUncertainty out;
    out.observations = M;
    for (double r : residuals) out.sum_of_squares += r * r;
    for (const FitParameter& p : parameters) {
        ParameterEstimate e;
        e.name = p.name;
        e.value = p.value;
        e.fitted = p.fitted;
        out.parameters.push_back(e);
    }

    // Fitted columns that are neither zero nor non-finite, scaled to unit norm
    // so that the rank test compares directions, not units.
    std::vector<int> columns;
    std::vector<double> scale;
    for (int j = 0; j < N; ++j) {
        const double* column = jacobian.data() + static_cast<std::size_t>(j) * M;
        if (parameters[j].fitted && usable_column(column, M)) {
            columns.push_back(j);
            scale.push_back(column_norm(column, M));
        }
    }
    const int k = static_cast<int>(columns.size());
    if (k == 0) {
        out.degrees_of_freedom = M;
        return out;
    }
    // Zero rows pad the matrix when M < k: they leave J^T J unchanged and give
    // qrfac a full k x k triangle.
    const int rows = std::max(M, k);
    std::vector<double> a(static_cast<std::size_t>(rows) * k, 0.0);
    for (int c = 0; c < k; ++c) {
        const double* column = jacobian.data() + static_cast<std::size_t>(columns[c]) * M;
        for (int i = 0; i < M; ++i) a[static_cast<std::size_t>(c) * rows + i] = column[i] / scale[c];
    }
    auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(j) * rows + i]; };

    // J P = Q R; qrfac leaves the strict upper triangle of R in a, its
    // diagonal in rdiag; ipvt is 1-based.
    std::vector<int> ipvt(k);
    std::vector<double> rdiag(k), acnorm(k), wa(std::max(k, 1));
    qr_with_pivoting(rows, k, a.data(), rows, ipvt.data(), rdiag.data(), acnorm.data(), wa.data());
    for (int c = 0; c < k; ++c) at(c, c) = rdiag[c];

    // The rank as covar determines it: the leading pivots above
    // rank_tolerance |R_11|.
    const double tolr = settings.rank_tolerance * std::abs(rdiag[0]);
    int rank = 0;
    while (rank < k && std::abs(rdiag[rank]) > tolr) ++rank;
    out.rank = rank;
    out.degrees_of_freedom = M - rank;

    // Each pivot column q beyond the rank gives a null direction of the scaled
    // J: z = (-R11^-1 R(1:rank, q), e_q) in pivoted order. Parameters with a
    // component in it cannot be determined.
    std::vector<bool> dependent(k, false);
    for (int q = rank; q < k; ++q) {
        std::vector<double> z(k, 0.0);
        z[q] = 1.0;
        for (int i = rank - 1; i >= 0; --i) {  // back substitution in R11
            double sum = at(i, q);
            for (int l = i + 1; l < rank; ++l) sum += at(i, l) * z[l];
            z[i] = -sum / at(i, i);
        }
        double norm = 0.0;
        for (double v : z) norm += v * v;
        norm = std::sqrt(norm);
        for (int i = 0; i < k; ++i) {
            if (std::abs(z[i]) > settings.null_space_tolerance * norm) dependent[ipvt[i] - 1] = true;
        }
    }

    // (J_s^T J_s)^-1 on the rank's columns, zero on the others, in the
    // original column order; a generalised inverse of J_s^T J_s, so the
    // variances of the determined parameters do not depend on which
    // dependent column was dropped.
    inverse_normal_matrix(k, a.data(), rows, ipvt.data(), settings.rank_tolerance, wa.data());

    if (out.degrees_of_freedom < 1) return out;
    const double s2 = out.sum_of_squares / out.degrees_of_freedom;
    out.variance = s2;
    const boost::math::students_t t_distribution(out.degrees_of_freedom);
    const double t = boost::math::quantile(t_distribution, 0.975);
    out.t_quantile = t;

    // (J_s^T J_s)^-1 has a diagonal of at least 1 for unit columns; anything
    // else means the inverse is unusable there.
    std::vector<int> determined;  // indices into columns
    for (int c = 0; c < k; ++c) {
        const double cjj = at(c, c);
        if (!dependent[c] && std::isfinite(cjj) && cjj >= 0.5) determined.push_back(c);
    }
    const std::size_t nd = determined.size();

    // The covariance of the scaled parameters: s^2 C, or with groups of their
    // own variance C (sum_k tau_k^2 G_k) C with G_k = J_k^T J_k.
    Eigen::MatrixXd C(k, k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) C(i, j) = at(std::min(i, j), std::max(i, j));
    Eigen::MatrixXd V = s2 * C;
    const int group_count = groups.empty() ? 1 : *std::max_element(groups.begin(), groups.end()) + 1;
    if (group_count > 1 && nd > 0) {
        std::vector<Eigen::MatrixXd> G(group_count, Eigen::MatrixXd::Zero(k, k));
        std::vector<double> S(group_count, 0.0);
        std::vector<int> n(group_count, 0);
        Eigen::VectorXd row(k);
        for (int i = 0; i < M; ++i) {
            for (int c = 0; c < k; ++c) row(c) = jacobian[static_cast<std::size_t>(columns[c]) * M + i] / scale[c];
            G[groups[i]].noalias() += row * row.transpose();
            S[groups[i]] += residuals[i] * residuals[i];
            ++n[groups[i]];
        }
        std::vector<int> present;  // groups with residuals
        for (int g = 0; g < group_count; ++g)
            if (n[g] > 0) present.push_back(g);
        const int P = static_cast<int>(present.size());
        std::vector<Eigen::MatrixXd> CG(group_count);
        for (int g : present) CG[g] = C * G[g];
        // A_kl = n_k delta_kl - 2 delta_kl tr(C G_k) + tr(C G_k C G_l): the
        // expected sums of squares of the groups, E[S] = A tau^2.
        Eigen::MatrixXd A(P, P);
        Eigen::VectorXd b(P);
        bool usable = P > 1;
        for (int x = 0; x < P; ++x) {
            const int g = present[x];
            const double leverage = CG[g].trace();
            if (n[g] - leverage < 2.0) usable = false;
            b(x) = S[g];
            for (int y = 0; y < P; ++y) {
                A(x, y) = (CG[g] * CG[present[y]]).trace();
                if (x == y) A(x, y) += n[g] - 2.0 * leverage;
            }
        }
        if (usable) {
            // A group of small errors beside one of large errors can get a
            // negative estimate from a single draw; each group is then
            // estimated from its own sum alone, S_k / A_kk (exact when every
            // tau is the same).
            Eigen::VectorXd tau2 = A.colPivHouseholderQr().solve(b);
            bool positive = true;
            for (int x = 0; x < P; ++x) positive = positive && tau2(x) > 0.0 && std::isfinite(tau2(x));
            if (!positive)
                for (int x = 0; x < P; ++x) tau2(x) = b(x) / A(x, x);
            for (int x = 0; x < P; ++x)
                if (!(tau2(x) > 0.0) || !std::isfinite(tau2(x))) usable = false;
            if (usable) {
                Eigen::MatrixXd B = Eigen::MatrixXd::Zero(k, k);
                out.group_variances.assign(group_count, 0.0);
                for (int x = 0; x < P; ++x) {
                    B += tau2(x) * G[present[x]];
                    out.group_variances[present[x]] = tau2(x);
                }
                V = C * B * C;
            }
        }
    }

    for (int c : determined) {
        ParameterEstimate& e = out.parameters[columns[c]];
        const double se = std::sqrt(V(c, c)) / scale[c];
        e.determined = true;
        e.standard_error = se;
        if (e.value != 0.0) e.relative_error_percent = 100.0 * se / std::abs(e.value);
        e.ci95 = Interval{e.value - t * se, e.value + t * se};
        out.names.push_back(e.name);
    }
    out.covariance.assign(nd * nd, 0.0);
    out.correlation.assign(nd * nd, 0.0);
    for (std::size_t i = 0; i < nd; ++i) {
        for (std::size_t j = 0; j < nd; ++j) {
            const int ci = determined[std::min(i, j)];
            const int cj = determined[std::max(i, j)];
            const double vij = V(ci, cj);
            out.covariance[i * nd + j] = vij / (scale[ci] * scale[cj]);
            out.correlation[i * nd + j] = i == j ? 1.0 : vij / std::sqrt(V(ci, ci) * V(cj, cj));
        }
    }

    if (nd > 0) {
        Eigen::MatrixXd js(M, static_cast<Eigen::Index>(nd));
        for (std::size_t c = 0; c < nd; ++c) {
            const int j = columns[determined[c]];
            const double* column = jacobian.data() + static_cast<std::size_t>(j) * M;
            for (int i = 0; i < M; ++i) js(i, static_cast<Eigen::Index>(c)) = column[i] / scale[determined[c]];
        }
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(js);
        const Eigen::VectorXd& sv = svd.singularValues();
        out.condition_number = sv(0) / sv(sv.size() - 1);
    }
    return out;
}

std::vector<double> central_difference_jacobian(ResidualCallback fcn, void* user, int M,
                                                const std::vector<double>& X,
                                                const std::vector<bool>& fitted,
                                                double relative_step) {
    const int N = static_cast<int>(X.size());
    if (fitted.size() != X.size() || M < 1) {
        throw std::invalid_argument("central_difference_jacobian: sizes do not match");
    }
    std::vector<double> J(static_cast<std::size_t>(M) * N, 0.0);
    std::vector<double> x = X;
    std::vector<double> f_plus(M), f_minus(M);
    for (int j = 0; j < N; ++j) {
        if (!fitted[j]) continue;
        const double h = X[j] != 0.0 ? relative_step * std::abs(X[j]) : relative_step;
        const double x_plus = X[j] + h;
        const double x_minus = X[j] - h;
        x[j] = x_plus;
        fcn(M, N, x.data(), f_plus.data(), user);
        x[j] = x_minus;
        fcn(M, N, x.data(), f_minus.data(), user);
        x[j] = X[j];
        const double distance = x_plus - x_minus;
        for (int i = 0; i < M; ++i) {
            J[static_cast<std::size_t>(j) * M + i] = (f_plus[i] - f_minus[i]) / distance;
        }
    }
    return J;
}

}  // namespace vlefit
