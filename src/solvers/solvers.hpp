// The solver layer in one include: systems of nonlinear equations
// (equations.hpp), nonlinear least squares (least_squares.hpp), the QR and
// normal-matrix inverse of MINPACK (linear_algebra.hpp) and what a solve does
// with its errors (solver_errors.hpp). Only this layer includes cminpack.
#pragma once

#include "solvers/equations.hpp"
#include "solvers/least_squares.hpp"
#include "solvers/linear_algebra.hpp"
#include "solvers/solver_errors.hpp"
