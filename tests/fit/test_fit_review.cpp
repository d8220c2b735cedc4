// The second look at a fit: a parameter held by a default bound is named
// not-determined with what the data alone give beyond it (or a note when the
// bound holds nothing); a single start that ends at a local optimum is
// named by the automatic start's candidate that reaches a lower one.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "common/real_fluids.hpp"
#include "fit/fit.hpp"
#include "fit/fit_review.hpp"
#include "fit/residuals.hpp"

using namespace vlefit;

namespace {

// Vapour pressures and liquid densities of a PC model at 20 temperatures,
// exactly the model's at `truth`.
RunInputs synthetic_inputs(const ParameterVector& truth, double T_low_K, double T_high_K) {
    RunInputs in;
    { ModelSpec terms_ = model_spec(in); terms_.dispersion = Dispersion::pc; set_model(in, terms_); }
    in.solve.tolerance = 1e-13;
    for (int i = 0; i < 20; ++i) {
        const double T = T_low_K + (T_high_K - T_low_K) * i / 19.0;
        in.vapour().emplace_back(T, 1.0, std::nullopt);
        in.density().emplace_back(T, 1.0, std::nullopt);
    }
    const Evaluation ev = evaluate_points(in, from_vector(truth.data()));
    for (size_t i = 0; i < in.vapour().size(); ++i) {
        EXPECT_TRUE(is_physical(ev.vapour()[i].status)) << in.vapour()[i].T;
        in.vapour()[i].value = ev.vapour()[i].p_kPa;
        in.density()[i].value = ev.density()[i].rho_liquid;
    }
    return in;
}

const Warning* find_code(const Warnings& warnings, const std::string& code) {
    for (const Warning& w : warnings)
        if (w.code == code) return &w;
    return nullptr;
}

// Acetone (25 vapour pressures and liquid densities) with the dipolar PC
// model, moment 2.88 D on 1/m of the segments, from the published dipolar
// set: one start ends at a sum of squares of 0.1317 (vapour pressures 6.3 %
// off) where the data's own starts reach 0.0380 (2.5 %).
RunInputs dipolar_acetone() {
    RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[3]);
    { ModelSpec terms_ = model_spec(in); terms_.polar = PolarTerm::dipolar; set_model(in, terms_); }
    { ModelSpec terms_ = model_spec(in); terms_.moment = 2.88; set_model(in, terms_); }
    { ModelSpec terms_ = model_spec(in); terms_.xp = 0.3643; set_model(in, terms_); }
    set_start(in, ParameterVector{14.94786, 232.99, 2.7447, 0, 0});
    return in;
}

}  // namespace

// Data of a model with m = 0.7 (below the default box's 0.8): the bounded fit
// ends at m = 0.8, and released the fit gives 0.7 back at a sum of squares
// near zero; the warning says both and what helps.
TEST(FitReview, ParameterAtADefaultBoundIsNotDetermined) {
    const ParameterVector truth{24.0, 150.0, 0.7, 0, 0};
    const RunInputs in = synthetic_inputs(truth, 70.0, 120.0);
    const FitOptions options = controlled_fit_options();
    std::ostringstream console;
    FitResult fit = fit_parameters(in, ParameterVector{22.0, 140.0, 1.0, 0, 0}, options, console);
    ASSERT_EQ(fit.at_bound[m_index], BoundSide::lower);
    EXPECT_TRUE(fit.at_default_bound[m_index]);
    EXPECT_EQ(find_code(fit.diagnosis, "at-bound"), nullptr);
    const Warning* plain = find_code(fit.diagnosis, "not-determined");
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->message.find("m = 0.8"), std::string::npos) << plain->message;
    EXPECT_NE(plain->message.find("default lower bound 0.8: the box holds it, not the data"), std::string::npos);
    EXPECT_NE(plain->message.find("fix it to a published value"), std::string::npos);

    review_fit(in, fit, options, FitReviewOptions{false});
    const Warning* w = find_code(fit.diagnosis, "not-determined");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->severity, Severity::warning);
    EXPECT_NE(w->message.find("with that bound released (to 0.001) the fit gives m = 0.7"), std::string::npos)
        << w->message;
    EXPECT_NE(w->message.find("the data do not determine a physical m"), std::string::npos) << w->message;
    EXPECT_NE(w->message.find("add data of other kinds"), std::string::npos);

    // A bound the user set is no default bound: the plain at-bound warning.
    FitOptions own = options;
    own.bounds->lower[m_index] = 0.85;
    const FitResult bounded = fit_parameters(in, ParameterVector{22.0, 140.0, 1.0, 0, 0}, own, console);
    EXPECT_FALSE(bounded.at_default_bound[m_index]);
    EXPECT_NE(find_code(bounded.diagnosis, "at-bound"), nullptr);
    EXPECT_EQ(find_code(bounded.diagnosis, "not-determined"), nullptr);
}

// A parameter within 0.1 % of the box width of a default bound whose
// released fit reaches the same optimum is held by nothing: a note.
TEST(FitReview, ABoundThatHoldsNothingIsANote) {
    RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[4]);  // methanol PC 2B
    in.vapour().clear();  // densities only: kappa ends small, near its lower bound
    set_start(in, test_data::real_fluid_cases[4].start());
    const FitOptions options = controlled_fit_options();
    std::ostringstream console;
    FitResult fit = fit_parameters(in, to_vector(in.start), options, console);
    if (!fit.at_default_bound[kappa_index]) GTEST_SKIP() << "kappa = " << fit.X[kappa_index] << " is not near its bound";
    review_fit(in, fit, options, FitReviewOptions{false});
    const Warning* note = find_code(fit.diagnosis, "near-bound");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->severity, Severity::note);
    EXPECT_EQ(note->line.rfind("vlefit: note: kappa = ", 0), 0u) << note->line;
    EXPECT_EQ(find_code(fit.diagnosis, "not-determined"), nullptr);
}

// One start from the published dipolar set ends at a local optimum: the
// review names the candidate's lower optimum; with several starts asked for
// (or from the automatic start) it screens nothing; a good fit gets nothing.
TEST(FitReview, SingleStartAtALocalOptimumIsNamed) {
    const RunInputs in = dipolar_acetone();
    FitOptions options = controlled_fit_options();
    options.threads = 2;
    std::ostringstream console;
    FitResult fit = fit_parameters(in, to_vector(in.start), options, console);
    EXPECT_NEAR(fit.sum_of_squares, 0.1317, 0.001);
    EXPECT_EQ(find_code(fit.diagnosis, "local-optimum"), nullptr);
    FitResult reviewed = fit;
    review_fit(in, reviewed, options, FitReviewOptions{true});
    const Warning* w = find_code(reviewed.diagnosis, "local-optimum");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->severity, Severity::warning);
    EXPECT_NE(w->message.find("a lower sum of squares, 0.038"), std::string::npos) << w->message;
    EXPECT_NE(w->message.find("against 0.1317"), std::string::npos) << w->message;
    EXPECT_NE(w->message.find("m = 1.9"), std::string::npos) << w->message;
    EXPECT_NE(w->message.find("2.4"), std::string::npos) << w->message;  // the vapour pressures' deviation
    // The same on one thread: the review does not depend on the threads.
    FitOptions one = options;
    one.threads = 1;
    FitResult serial = fit;
    review_fit(in, serial, one, FitReviewOptions{true});
    ASSERT_NE(find_code(serial.diagnosis, "local-optimum"), nullptr);
    EXPECT_EQ(find_code(serial.diagnosis, "local-optimum")->message, w->message);

    FitResult not_screened = fit;
    review_fit(in, not_screened, options, FitReviewOptions{false});
    EXPECT_EQ(not_screened.diagnosis.size(), fit.diagnosis.size());
    FitOptions several = options;
    several.starts = 4;
    review_fit(in, not_screened, several, FitReviewOptions{true});
    EXPECT_EQ(not_screened.diagnosis.size(), fit.diagnosis.size());

    RunInputs methane = test_data::load_real_fluid(test_data::real_fluid_cases[0]);
    set_start(methane, test_data::real_fluid_cases[0].start());
    FitResult good = fit_parameters(methane, to_vector(methane.start), options, console);
    const size_t before = good.diagnosis.size();
    review_fit(methane, good, options, FitReviewOptions{true});
    EXPECT_EQ(good.diagnosis.size(), before);
}
