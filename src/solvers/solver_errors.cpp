#include "solvers/solver_errors.hpp"

#include <iostream>

namespace vlefit {

void raise_solver_error(const ErrorActions& actions, ErrorSeverity severity, int code,
                        const char* solver, const char* message) {
    const ErrorAction& action = actions.of(severity);
    if (action.print) {
        std::ostream& out = actions.console ? *actions.console : std::cout;
        out << " *** " << (severity == ErrorSeverity::fatal ? "FATAL   " : "TERMINAL") << " ERROR "
            << code << " from " << solver << ".  " << message << std::endl;
    }
    if (action.stop) throw SolverAbort{code, severity};
}

}  // namespace vlefit
