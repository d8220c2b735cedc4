// Parameters for other programs: each format's numbers, read back into this
// program's parameters, give the same pressure and residual Helmholtz energy
// at a liquid and a vapour state; the records have the peers' keys; what has
// no counterpart is refused; the own json record reads back, and its errors
// name file and key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/first_family_records.hpp"
#include "eos/constants.hpp"
#include "eos/eos.hpp"
#include "eos/segment.hpp"
#include "report/export.hpp"

namespace {

using namespace vlefit;
using nlohmann::json;

// Pressure (kPa) and a_res at T (K) and molar density rho (mol/cm3), as the
// saturation solve forms them.
struct StateValues {
    double p_kPa, a_res;
};

StateValues state(const ModelSpec& terms, const SegmentParameters& p, double T, double rho) {
    const EosModel model(terms, p);
    const double rho_star = rho * (((model.sigma_A * model.sigma_A) * model.sigma_A) * constants::avogadro_e24);
    const ResidualProperties r = eos_residual(model, T, rho_star);
    const double p_kPa = ((((r.z_res + 1.0) * rho) * constants::gas_constant_cc_atm) * T) * constants::kpa_per_atm;
    return {p_kPa, r.a_res};
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string f;
        for (char c : line) {
            if (c == ',') {
                fields.push_back(f);
                f.clear();
            } else {
                f += c;
            }
        }
        fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// A field of a Clapeyron table by its header name (third line).
std::string field(const std::vector<std::vector<std::string>>& rows, const std::string& name) {
    const auto& header = rows.at(2);
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return rows.at(3).at(i);
    ADD_FAILURE() << "no column " << name;
    return "";
}

AssociationScheme scheme_of(int a, int b) {
    if (a == 1 && b == 1) return AssociationScheme::two_site;
    if (a == 2 && b == 1) return AssociationScheme::three_site;
    if (a == 2 && b == 2) return AssociationScheme::four_site;
    EXPECT_EQ(a + b, 0) << "sites " << a << "/" << b;
    return AssociationScheme::none;
}

// The exported files read back as another program would read them, into
// this program's model and parameters.
SaftRecord read_back(ExportFormat format, const std::vector<ExportFile>& files, const ModelSpec& original) {
    SaftRecord r;
    r.model.dispersion = Dispersion::pc;
    if (format == ExportFormat::json) return parse_parameter_record(files.at(0).text, files.at(0).path);
    if (format == ExportFormat::feos) {
        const json list = json::parse(files.at(0).text);
        EXPECT_EQ(list.size(), 1u);
        const json& rec = list.at(0);
        r.name = rec.at("identifier").at("name").get<std::string>();
        r.molar_mass_g_per_mol = rec.at("molarweight").get<double>();
        r.parameters.m = rec.at("m").get<double>();
        r.parameters.v00 = segment_volume_cc_per_mol(rec.at("sigma").get<double>());
        r.parameters.u0_K = rec.at("epsilon_k").get<double>();
        if (rec.contains("association_sites")) {
            const json& site = rec.at("association_sites").at(0);
            r.model.association = scheme_of(static_cast<int>(site.at("na").get<double>()),
                                            static_cast<int>(site.at("nb").get<double>()));
            r.parameters.kappa = site.at("kappa_ab").get<double>();
            r.parameters.epsilon_K = site.at("epsilon_k_ab").get<double>();
        }
        EXPECT_FALSE(rec.contains("mu"));
        return r;
    }
    if (format == ExportFormat::teqp) {
        const json model = json::parse(files.at(0).text);
        EXPECT_EQ(model.at("kind"), "PCSAFT");
        const json& c = model.at("model").at("coeffs").at(0);
        r.name = c.at("name").get<std::string>();
        r.parameters.m = c.at("m").get<double>();
        r.parameters.v00 = segment_volume_cc_per_mol(c.at("sigma_Angstrom").get<double>());
        r.parameters.u0_K = c.at("epsilon_over_k").get<double>();
        return r;
    }
    // Clapeyron.
    const auto like = csv_rows(files.at(0).text);
    EXPECT_EQ(like.at(0).at(0), "Clapeyron Database File");
    const bool hr = like.at(1).at(0) == "CKSAFT Like Parameters";
    if (!hr) {
        EXPECT_EQ(like.at(1).at(0), "PCSAFT Like Parameters");
    }
    r.name = field(like, "species");
    r.parameters.m = std::stod(field(like, "segment"));
    r.parameters.u0_K = std::stod(field(like, "epsilon"));
    if (hr) {
        r.model.dispersion = Dispersion::hr;
        r.parameters.v00 = std::stod(field(like, "vol"));
        r.model.e_ii_K = std::stod(field(like, "c"));
    } else {
        r.parameters.v00 = segment_volume_cc_per_mol(std::stod(field(like, "sigma")));
    }
    r.model.association = scheme_of(std::stoi(field(like, "n_H")), std::stoi(field(like, "n_e")));
    if (r.model.association != AssociationScheme::none) {
        EXPECT_EQ(files.size(), 2u);
        const auto assoc = csv_rows(files.at(1).text);
        EXPECT_EQ(assoc.at(1).at(0), hr ? "CKSAFT Assoc Parameters" : "PCSAFT Assoc Parameters");
        EXPECT_EQ(field(assoc, "site1"), "H");
        EXPECT_EQ(field(assoc, "site2"), "e");
        r.parameters.epsilon_K = std::stod(field(assoc, "epsilon_assoc"));
        r.parameters.kappa = std::stod(field(assoc, "bondvol"));
    } else {
        EXPECT_EQ(files.size(), 1u);
    }
    (void)original;
    return r;
}

struct Fluid {
    const char* name;
    ModelSpec model;
    SegmentParameters p;
    double T_K;  // of both states
};

ModelSpec terms_of(Dispersion d, AssociationScheme a, double e_ii = 0.0) {
    ModelSpec s;
    s.dispersion = d;
    s.association = a;
    s.e_ii_K = e_ii;
    return s;
}

// Published sets (tests/data/published_parameters.csv, Gross and Sadowski
// 2001 and 2002, Huang and Radosz 1990) and a few schemes.
std::vector<Fluid> fluids() {
    std::vector<Fluid> f = {
        {"methane", terms_of(Dispersion::pc, AssociationScheme::none), {segment_volume_cc_per_mol(3.7039), 150.03, 1.0, 0.0, 0.0}, 140.0},
        {"methanol", terms_of(Dispersion::pc, AssociationScheme::two_site), {segment_volume_cc_per_mol(3.23), 188.9, 1.5255, 0.035176, 2899.5}, 400.0},
        {"water 3B", terms_of(Dispersion::pc, AssociationScheme::three_site), {segment_volume_cc_per_mol(3.0007), 366.51, 1.0656, 0.034868, 2500.7}, 450.0},
        {"water 4C", terms_of(Dispersion::pc, AssociationScheme::four_site), {segment_volume_cc_per_mol(3.0007), 366.51, 1.0656, 0.034868, 2500.7}, 450.0},
        {"methane HR", terms_of(Dispersion::hr, AssociationScheme::none, 1.0), {21.576, 190.29, 1.0, 0.0, 0.0}, 140.0},
        {"methanol HR", terms_of(Dispersion::hr, AssociationScheme::two_site, 10.0), {12.0, 216.13, 1.776, 0.0486, 2714.0}, 400.0},
    };
    // A polar model without a moment is the non-polar model.
    Fluid no_moment = f[0];
    no_moment.name = "methane (dipolar without a moment)";
    no_moment.model.polar = PolarTerm::dipolar;
    no_moment.model.xp = 0.5;
    f.push_back(no_moment);
    return f;
}

TEST(Export, EachFormatReadsBackToTheSamePressureAndHelmholtzEnergy) {
    int compared = 0;
    for (const Fluid& fluid : fluids()) {
        for (ExportFormat format : {ExportFormat::feos, ExportFormat::clapeyron, ExportFormat::teqp, ExportFormat::json}) {
            SCOPED_TRACE(std::string(fluid.name) + " to " + std::string(export_format_name(format)));
            if (!export_refusal(format, fluid.model).empty()) continue;
            const SaftRecord record{fluid.name, 32.04, fluid.model, fluid.p};
            const std::vector<ExportFile> files = export_files(format, record, "out/fluid.x");
            const SaftRecord back = read_back(format, files, fluid.model);
            EXPECT_EQ(back.name, fluid.name);
            // A liquid at packing fraction about 0.45 and a vapour a thousand times thinner.
            const double rho_liquid = 0.45 / (fluid.p.m * fluid.p.v00 * 0.74048);
            for (double rho : {rho_liquid, rho_liquid * 1e-3}) {
                const StateValues a = state(fluid.model, fluid.p, fluid.T_K, rho);
                const StateValues b = state(back.model, back.parameters, fluid.T_K, rho);
                EXPECT_LT(relative(b.p_kPa, a.p_kPa), 1e-12) << a.p_kPa << " " << b.p_kPa;
                EXPECT_LT(relative(b.a_res, a.a_res), 1e-12) << a.a_res << " " << b.a_res;
                ++compared;
            }
        }
    }
    // PC: 5 fluids x 4 formats less teqp's 3 associating; HR: clapeyron and json.
    EXPECT_EQ(compared, 2 * (5 * 4 - 3 + 2 * 2));
}

// Why another program's fluid is this program's with scaled densities: for
// every non-polar model the residual properties depend on the molar density
// and v00 only through their product (eta and rho* are both proportional to
// it), so a program converting with another Avogadro number c N_A computes,
// from the same sigma, the fluid of v00 c, whose states are those of v00 at
// densities divided by c (docs/exports.md, Parameters for other tools).
TEST(Export, ResidualPropertiesDependOnDensityTimesV00) {
    const double c = 0.602214076 / constants::avogadro_e24;  // today's N_A over this program's
    for (const Fluid& fluid : fluids()) {
        SCOPED_TRACE(fluid.name);
        SegmentParameters scaled = fluid.p;
        scaled.v00 *= c;
        const double rho = 0.45 / (fluid.p.m * fluid.p.v00 * 0.74048);
        for (double r : {rho, rho * 1e-3}) {
            const EosModel a(fluid.model, fluid.p), b(fluid.model, scaled);
            const double sa = a.sigma_A * a.sigma_A * a.sigma_A * constants::avogadro_e24;
            const double sb = b.sigma_A * b.sigma_A * b.sigma_A * constants::avogadro_e24;
            const ResidualProperties ra = eos_residual(a, fluid.T_K, r * sa);
            const ResidualProperties rb = eos_residual(b, fluid.T_K, r / c * sb);
            EXPECT_LT(relative(rb.a_res, ra.a_res), 1e-12);
            EXPECT_LT(relative(rb.z_res, ra.z_res), 1e-12);
        }
    }
}

// The feos record of Gross and Sadowski's methanol (2002) has the keys and
// numbers of feos's own parameters/pcsaft/gross2002.json.
TEST(Export, FeosRecordOfPublishedMethanol) {
    ModelSpec model = terms_of(Dispersion::pc, AssociationScheme::two_site);
    const SaftRecord r{"methanol", 32.042, model, {segment_volume_cc_per_mol(3.23), 188.9, 1.5255, 0.035176, 2899.5}};
    const json rec = json::parse(export_files(ExportFormat::feos, r, "m.json").at(0).text).at(0);
    EXPECT_EQ(rec.at("identifier").at("name"), "methanol");
    EXPECT_EQ(rec.at("molarweight"), 32.042);
    EXPECT_EQ(rec.at("m"), 1.5255);
    EXPECT_LT(relative(rec.at("sigma").get<double>(), 3.23), 1e-15);
    EXPECT_EQ(rec.at("epsilon_k"), 188.9);
    const json& site = rec.at("association_sites").at(0);
    EXPECT_EQ(site.at("na"), 1.0);
    EXPECT_EQ(site.at("nb"), 1.0);
    EXPECT_EQ(site.at("kappa_ab"), 0.035176);
    EXPECT_EQ(site.at("epsilon_k_ab"), 2899.5);
    EXPECT_EQ(rec.size(), 6u);
}

// Clapeyron's PCSAFT files for the same fluid: the rows of its
// database/SAFT/PCSAFT/PCSAFT_like.csv and PCSAFT_assoc.csv.
TEST(Export, ClapeyronFilesOfPublishedMethanol) {
    const SaftRecord r{"methanol", 32.042, terms_of(Dispersion::pc, AssociationScheme::two_site),
                            {segment_volume_cc_per_mol(3.23), 188.9, 1.5255, 0.035176, 2899.5}};
    const std::vector<ExportFile> files = export_files(ExportFormat::clapeyron, r, "dir.v1/methanol.csv");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "dir.v1/methanol.csv");
    EXPECT_EQ(files[1].path, "dir.v1/methanol_assoc.csv");
    const auto like = csv_rows(files[0].text);
    EXPECT_EQ(like.at(2), (std::vector<std::string>{"species", "Mw", "segment", "sigma", "epsilon", "n_H", "n_e", "source"}));
    EXPECT_EQ(field(like, "Mw"), "32.042");
    EXPECT_EQ(field(like, "segment"), "1.5255");
    EXPECT_LT(relative(std::stod(field(like, "sigma")), 3.23), 1e-15);
    EXPECT_EQ(field(like, "epsilon"), "188.9");
    const auto assoc = csv_rows(files[1].text);
    EXPECT_EQ(assoc.at(2), (std::vector<std::string>{"species1", "site1", "species2", "site2", "epsilon_assoc", "bondvol", "source"}));
    EXPECT_EQ(assoc.at(3), (std::vector<std::string>{"methanol", "H", "methanol", "e", "2899.5", "0.035176", "vlefit fit"}));
    EXPECT_EQ(clapeyron_assoc_path("a.b/c"), "a.b/c_assoc.csv");
    EXPECT_EQ(clapeyron_assoc_path(".hidden"), ".hidden_assoc.csv");
    EXPECT_EQ(clapeyron_assoc_path("x.txt"), "x_assoc.txt");
    // A name with a comma is quoted.
    const SaftRecord odd{"2,3-dimethylbutane", 0.0, terms_of(Dispersion::pc, AssociationScheme::none), {20.0, 240.0, 2.7, 0.0, 0.0}};
    const std::string text = export_files(ExportFormat::clapeyron, odd, "x.csv").at(0).text;
    EXPECT_NE(text.find("\n\"2,3-dimethylbutane\",,2.7,"), std::string::npos) << text;
}

// v00 from sigma is the inverse of the segment-diameter law and gives the
// v00 of tests/data/published_parameters.csv (written to 7 digits).
TEST(Export, SegmentVolumeIsTheInverseOfTheDiameter) {
    for (double v00 : {2.0, 9.20095, 14.35063, 21.6392, 60.0}) EXPECT_LT(relative(segment_volume_cc_per_mol(segment_diameter_A(v00)), v00), 1e-15);
    const struct {
        double sigma, v00;
    } published[] = {{3.7039, 21.63920}, {3.7983, 23.33626}, {2.7852, 9.20095}, {3.2557, 14.69592}};
    for (const auto& p : published) EXPECT_NEAR(segment_volume_cc_per_mol(p.sigma), p.v00, 5e-6);
}

struct Refusal {
    ExportFormat format;
    ModelSpec model;
    const char* fragment;
};

TEST(Export, WhatHasNoCounterpartIsRefused) {
    ModelSpec dipolar_half = terms_of(Dispersion::pc, AssociationScheme::none);
    dipolar_half.polar = PolarTerm::dipolar;
    dipolar_half.moment = 1.7;
    dipolar_half.xp = 0.5;
    ModelSpec dipolar_whole = dipolar_half;
    dipolar_whole.xp = 1.0;
    ModelSpec quadrupolar = dipolar_half;
    quadrupolar.polar = PolarTerm::quadrupolar;
    const Refusal cases[] = {
        {ExportFormat::feos, dipolar_half, "cannot export to feos: the dipolar term acts on a fraction xp = 0.5 < 1 of the segments"},
        {ExportFormat::clapeyron, dipolar_half, "cannot export to clapeyron: the dipolar term acts on a fraction xp = 0.5 < 1"},
        {ExportFormat::teqp, quadrupolar, "cannot export to teqp: the quadrupolar term acts on a fraction xp = 0.5 < 1"},
        {ExportFormat::feos, dipolar_whole, "cannot export to feos: this program's dipolar term (the Pade form over polar segments) is not the polar term of feos"},
        {ExportFormat::feos, terms_of(Dispersion::hr, AssociationScheme::none), "cannot export to feos: it has no Chen-Kreglewski (HR) dispersion"},
        {ExportFormat::teqp, terms_of(Dispersion::hr, AssociationScheme::none), "cannot export to teqp: it has no Chen-Kreglewski (HR) dispersion"},
        {ExportFormat::teqp, terms_of(Dispersion::pc, AssociationScheme::two_site), "cannot export to teqp: its PC-SAFT model has no association term"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.fragment);
        EXPECT_NE(export_refusal(c.format, c.model).find(c.fragment), std::string::npos) << export_refusal(c.format, c.model);
        const SaftRecord r{"x", 0.0, c.model, {20.0, 200.0, 2.0, 0.01, 2000.0}};
        EXPECT_THROW(export_files(c.format, r, "x"), std::invalid_argument);
        // The own record takes every model.
        EXPECT_EQ(export_refusal(ExportFormat::json, c.model), "");
    }
    EXPECT_EQ(export_format("feos"), ExportFormat::feos);
    EXPECT_EQ(export_format("clapeyron"), ExportFormat::clapeyron);
    EXPECT_EQ(export_format("teqp"), ExportFormat::teqp);
    EXPECT_EQ(export_format("json"), ExportFormat::json);
    EXPECT_EQ(export_format("FEOS"), std::nullopt);
}

TEST(Export, OwnRecordReadsBackWhole) {
    ModelSpec model = terms_of(Dispersion::hr, AssociationScheme::three_site, 10.0);
    model.polar = PolarTerm::quadrupolar;
    model.moment = 4.3;
    model.xp = 0.3;
    const SaftRecord r{"carbon dioxide", 44.0098, model, {13.578, 216.08, 1.417, 0.02, 1500.0}};
    const std::string text = export_files(ExportFormat::json, r, "co2.json").at(0).text;
    const SaftRecord back = parse_parameter_record(text, "co2.json");
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.molar_mass_g_per_mol, r.molar_mass_g_per_mol);
    EXPECT_EQ(back.model.dispersion, Dispersion::hr);
    EXPECT_EQ(back.model.association, AssociationScheme::three_site);
    EXPECT_EQ(back.model.polar, PolarTerm::quadrupolar);
    EXPECT_EQ(back.model.e_ii_K, 10.0);
    EXPECT_EQ(back.model.moment, 4.3);
    EXPECT_EQ(back.model.xp, 0.3);
    EXPECT_EQ(back.parameters.v00, 13.578);
    EXPECT_EQ(back.parameters.u0_K, 216.08);
    EXPECT_EQ(back.parameters.m, 1.417);
    EXPECT_EQ(back.parameters.kappa, 0.02);
    EXPECT_EQ(back.parameters.epsilon_K, 1500.0);
    // Through a file as well.
    const std::string path = testing::TempDir() + "vlefit_export_record.json";
    std::ofstream(path) << text;
    EXPECT_EQ(SaftRecord(read_parameter_record(path)).parameters.v00, 13.578);
}

struct BadRecord {
    const char* name;
    const char* edit_from;  // replaced in a good record
    const char* edit_to;
    const char* fragment;
};

TEST(Export, OwnRecordErrorsNameFileAndKey) {
    const SaftRecord r{"methanol", 32.04, terms_of(Dispersion::pc, AssociationScheme::two_site), {14.35, 188.9, 1.5255, 0.035, 2899.5}};
    const std::string good = export_files(ExportFormat::json, r, "r.json").at(0).text;
    const BadRecord cases[] = {
        {"not JSON", "{", "[[", "r.json: not JSON (byte"},
        {"number beyond a double", "\"m\": 1.5255", "\"m\": 1e400", "r.json: not JSON: a number is beyond the range of a double"},
        {"format", "\"vlefit parameters\"", "\"other\"", "r.json: key \"format\": is not \"vlefit parameters\""},
        {"version", "\"version\": 1", "\"version\": 2", "r.json: key \"version\": is 2; this program reads version 1"},
        {"missing m", "\"m\": 1.5255,", "", "r.json: key \"parameters.m\": is missing"},
        {"m a string", "\"m\": 1.5255", "\"m\": \"1.5\"", "r.json: key \"parameters.m\": is not a number"},
        {"negative v00", "\"v00_cc_per_mol\": 14.35", "\"v00_cc_per_mol\": -14.35", "r.json: key \"parameters.v00_cc_per_mol\": is -14.35, outside the accepted range 0.1 to 1000"},
        {"scheme", "\"2B\"", "\"5X\"", "r.json: key \"model.association\": is \"5X\", not \"none\", \"2B\", \"3B\" or \"4C\""},
        {"dispersion", "\"PC\"", "\"SRK\"", "r.json: key \"model.dispersion\": is \"SRK\""},
        {"xp", "\"xp\": 0.0", "\"xp\": 1.5", "r.json: key \"model.xp\": is 1.5, outside the accepted range 0 to 1"},
        {"unknown key", "\"kappa\":", "\"kapa\": 1, \"kappa\":", "r.json: key \"parameters.kapa\": is not a key of this record"},
    };
    for (const BadRecord& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = good;
        const size_t at = text.find(c.edit_from);
        ASSERT_NE(at, std::string::npos) << c.edit_from;
        text.replace(at, std::strlen(c.edit_from), c.edit_to);
        try {
            parse_parameter_record(text, "r.json");
            ADD_FAILURE() << "accepted:\n" << text;
        } catch (const ParameterRecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
    json doc = json::parse(good);
    doc["model"] = 3;
    try {
        parse_parameter_record(doc.dump(), "r.json");
        ADD_FAILURE() << "accepted";
    } catch (const ParameterRecordError& e) {
        EXPECT_STREQ(e.what(), "r.json: key \"model\": is not an object");
    }
    EXPECT_THROW(read_parameter_record("/nonexistent/r.json"), ParameterRecordError);
}

}  // namespace
