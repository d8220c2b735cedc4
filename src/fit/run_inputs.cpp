#include "fit/run_inputs.hpp"

#include <algorithm>
#include <cmath>

namespace vlefit {

std::vector<int> RunInputs::parameter_indices() const {
    std::vector<int> slots;
    for (int j = 0; j < parameter_slots; ++j)
        if (has_parameter(j)) slots.push_back(j);
    return slots;
}

RunInputs with_fast_evaluation(const RunInputs& inputs) {
    RunInputs fast = inputs;
    fast.scheme = EvaluationScheme::fast;
    fast.solve.newton = true;
    fast.solve.polish = true;
    return fast;
}

double RunInputs::highest_T() const {
    double T_highest = 0.0;
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (data_set_kinds[k]->state == KindState::critical_point) continue;  // targets, not data at T
        for (const DataPoint& p : sets[k].points) T_highest = std::max(T_highest, p.T);
    }
    return T_highest;
}

double apply_loss(const ResidualLoss& loss, double f) {
    if (loss.form == LossForm::linear) return f;
    // Formed from t = |f| / C without z = t^2 or C^2, whose overflow or
    // underflow at extreme scales would make every residual infinite or 0,
    // and without 2 (sqrt(1 + z) - 1), which cancels for small z (z = 1e-12
    // keeps four of its sixteen digits): each form is exact to rounding for
    // every finite f and C > 0 where its value is a normal double.
    const double C = loss.scale;
    const double a = std::fabs(f);
    const double t = a / C;  // may overflow to infinity for a tiny C
    double g = a;            // C sqrt(rho(t^2))
    switch (loss.form) {
        case LossForm::soft_l1:
            // rho = 2 z / (sqrt(1 + z) + 1); C sqrt(rho) = |f| sqrt(2 / (hypot(1, t) + 1)),
            // for t beyond 1e16 sqrt(2 |f| C) to rounding.
            g = t < 1e16 ? a * std::sqrt(2.0 / (std::hypot(1.0, t) + 1.0)) : std::sqrt(2.0 * a) * std::sqrt(C);
            break;
        case LossForm::huber:
            // z <= 1: |f|; else C^2 (2 t - 1) = C (2 |f| - C).
            g = a <= C ? a : std::sqrt(C) * std::sqrt(2.0 * a - C);
            break;
        case LossForm::cauchy:
            // ln(1 + z): from its series where z is tiny (and t^2 may
            // underflow), from 2 ln t where t^2 would overflow.
            if (t < 1e-8) g = a * std::sqrt(1.0 - 0.5 * t * t);
            else if (t < 1e150) g = C * std::sqrt(std::log1p(t * t));
            else g = C * std::sqrt(2.0 * (std::log(a) - std::log(C)));
            break;
        default: break;
    }
    return std::copysign(g, f);
}

}  // namespace vlefit
