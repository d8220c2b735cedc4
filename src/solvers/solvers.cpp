#include "solvers/solvers.hpp"
