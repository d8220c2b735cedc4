#include "solvers/linear_algebra.hpp"

#include <cminpack.h>

namespace vlefit {

void qr_with_pivoting(int m, int n, double* a, int lda, int* pivots, double* r_diagonal,
                      double* column_norms, double* work) {
    qrfac(m, n, a, lda, /*pivot=*/1, pivots, n, r_diagonal, column_norms, work);
}

void inverse_normal_matrix(int n, double* r, int ldr, const int* pivots, double rank_tolerance,
                           double* work) {
    covar(n, r, ldr, pivots, rank_tolerance, work);
}

}  // namespace vlefit
