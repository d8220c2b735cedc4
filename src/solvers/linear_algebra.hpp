// Dense linear algebra of MINPACK (cminpack qrfac and covar) on column-major
// matrices.
#pragma once

namespace vlefit {

// QR factorisation with column pivoting, A P = Q R, of the m x n matrix a
// (leading dimension lda >= m, m >= n). On return the strict upper triangle
// of a holds that of R, r_diagonal (n) its diagonal, pivots (n) the 1-based
// column of A in each column of A P, and column_norms (n) the norms of A's
// columns; the lower trapezoid of a holds Q in factored form. work: n values.
void qr_with_pivoting(int m, int n, double* a, int lda, int* pivots, double* r_diagonal,
                      double* column_norms, double* work);

// (A^T A)^-1 from the factorisation above: on entry the full upper triangle
// of r (n x n, leading dimension ldr, the diagonal put back in) and the
// pivots; on return the upper triangle of r holds the inverse in the original
// column order, with rows and columns of the columns beyond the rank zero.
// The rank is the number of leading diagonal entries of R above
// rank_tolerance |R_11|. work: n values.
void inverse_normal_matrix(int n, double* r, int ldr, const int* pivots, double rank_tolerance,
                           double* work);

}  // namespace vlefit
