// vlefit's own files recognised by what each format carries, whatever the
// model (PC or HR, with or without association: Clapeyron's assoc file, feos
// association sites); other programs' files of the same kinds are not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/first_family_records.hpp"
#include "eos/segment.hpp"
#include "report/export.hpp"
#include "report/mixture_results.hpp"

#include <nlohmann/json.hpp>
#include "report/report_origin.hpp"

namespace {

using namespace vlefit;

// Builds the model choice for one record and leaves the other fields of ModelSpec at their
// defaults. Only the hr dispersion gets a nonzero e_ii_K here, so a pc model keeps whatever the
// default is.
ModelSpec terms(Dispersion d, AssociationScheme a) {
    ModelSpec t;
    t.dispersion = d;
    t.association = a;
    if (d == Dispersion::hr) t.e_ii_K = 10.0;
    return t;
}

TEST(ReportOrigin, EveryExportOfEveryModelIsRecognised) {
    // The rows differ in what could change the shape of an export: both dispersions, four
    // association schemes, a molar mass of 0.0 for water, and a name holding a comma and double
    // quotes, which CSV and JSON each have to escape. The last two values are zero exactly where
    // the scheme is none.
    const SaftRecord records[] = {
        {"methane", 16.043, terms(Dispersion::pc, AssociationScheme::none), {segment_volume_cc_per_mol(3.7), 150.0, 1.0, 0.0, 0.0}},
        {"methanol", 32.042, terms(Dispersion::pc, AssociationScheme::two_site),
         {segment_volume_cc_per_mol(3.23), 188.9, 1.5255, 0.035176, 2899.5}},
        {"water", 0.0, terms(Dispersion::pc, AssociationScheme::four_site), {10.0, 300.0, 1.1, 0.03, 2500.0}},
        {"hexane", 86.18, terms(Dispersion::hr, AssociationScheme::none), {20.0, 240.0, 3.0, 0.0, 0.0}},
        {"ethanol, \"absolute\"", 46.07, terms(Dispersion::hr, AssociationScheme::three_site), {15.0, 200.0, 2.0, 0.02, 2000.0}},
    };
    for (const SaftRecord& r : records)
        for (ExportFormat f : {ExportFormat::feos, ExportFormat::clapeyron, ExportFormat::teqp, ExportFormat::json}) {
            // An empty refusal means the format can carry this model. A refused pair is skipped,
            // so it adds no check to the test.
            if (!export_refusal(f, r.model).empty()) continue;
            // One export can give several files, and each must be recognised from its text alone,
            // since is_own_document is not handed the path.
            for (const ExportFile& file : export_files(f, r, "dir/x.csv")) {
                SCOPED_TRACE(r.name + " " + std::string(export_format_name(f)) + " " + file.path);
                EXPECT_TRUE(is_own_document(file.text));
            }
        }
}

// The second family's exports too (its own shapes: Mie exponents, a
// bonding volume in Clapeyron's assoc file).
TEST(ReportOrigin, EveryExportOfTheSecondFamilyIsRecognised) {
    // The same substance is exported with the first model option at 0 and then at 3, while the
    // eight values stay the same.
    for (int association : {0, 3}) {
        ParameterRecord r;
        r.name = "water";
        r.molar_mass_g_per_mol = 18.015;
        r.model.family = family_index("SAFT-VR Mie");
        // The family has to be set before this line, because the default options come from its
        // description. The association choice then overwrites the first of them.
        r.model.options = r.model.description().default_options();
        r.model.options[0] = association;
        r.values = {1.0, 3.0063, 266.68, 17.02, 6.0, 1985.4, 101.69, 0.0};
        for (ExportFormat f : {ExportFormat::feos, ExportFormat::clapeyron, ExportFormat::teqp, ExportFormat::json}) {
            // Unlike the call for the first family, this one also passes the values, so a refusal
            // may depend on them.
            if (!export_refusal(f, r.model, r.values).empty()) continue;
            for (const ExportFile& file : export_files(f, r, "dir/x.csv")) {
                SCOPED_TRACE(std::string(export_format_name(f)) + " " + file.path);
                EXPECT_TRUE(is_own_document(file.text));
            }
        }
    }
}

// The documents of a mixture fit of named pairs, as the writers make them.
TEST(ReportOrigin, TheDocumentsOfAFitOfNamedPairsAreRecognised) {
    std::vector<MixtureComponent> components;
    // The three components share one set of parameters and differ only in name, which is enough
    // here because the test looks at the documents and not at the numbers.
    for (const char* name : {"a", "b", "c"})
        components.push_back({name, EosModel(ModelSpec{}, {segment_volume_cc_per_mol(3.7), 150.0, 1.0, 0.0, 0.0})});
    const PcSaftMixture mixture = *make_pc_saft_mixture(components).mixture;
    MixtureFitResult result;
    // The indices 0 and 1 point into the component list, so this pair joins a and b, and c belongs
    // to no listed pair. The parameter below repeats the label "a-b".
    result.pairs = {{0, 1, "a-b", KijForm::constant, {}, false}};
    result.kij = {{}};
    result.parameters = {{"a-b", "kij", 0.0, true, std::nullopt}};
    MixtureDatumResult point;
    point.datum.T_K = 300.0;
    point.datum.p_kPa = 100.0;
    // One mole fraction per component, in component order: 0.2 + 0.3 + 0.5 = 1.
    point.datum.x = {0.2, 0.3, 0.5};
    point.datum.file = "data.csv";
    result.points = {point};
    EXPECT_TRUE(is_own_document(mixture_fit_results_json(mixture, result).dump(2)));
    EXPECT_TRUE(is_own_document(mixture_fit_points_csv(mixture, result)));
    // A bare header with similar columns but a single composition column, x_a, must not pass for a
    // points table.
    EXPECT_FALSE(is_own_document("kind,file,line,T_K,p_kPa,T_model_K,p_model_kPa,deviation_percent,x_a,notes\n"));
}

TEST(ReportOrigin, OtherFilesAreNot) {
    // Many of these are near misses, such as a program entry that is a plain string instead of an
    // object, or an object naming another program. A recogniser that merely searched for the word
    // vlefit would wrongly accept two of them.
    const char* others[] = {
        "",
        "a file of someone else\n",
        "export PATH=/usr/bin\n",
        "{}",
        "{\"program\": \"vlefit\"}",
        "{\"program\": {\"name\": \"other\"}}",
        // feos's own records: more identifiers, or a second record.
        R"([{"identifier": {"name": "methane", "cas": "74-82-8"}, "molarweight": 16.0, "m": 1.0, "sigma": 3.7, "epsilon_k": 150.0}])",
        R"([{"identifier": {"name": "a"}, "molarweight": 1, "m": 1, "sigma": 3, "epsilon_k": 1},
            {"identifier": {"name": "b"}, "molarweight": 1, "m": 1, "sigma": 3, "epsilon_k": 1}])",
        R"({"kind": "PCSAFT", "model": {"coeffs": [{"name": "a", "BibTeXKey": "Gross-IECR-2001"}]}})",
        "Clapeyron Database File,,,,,,,\nPCSAFT Like Parameters,,,,,,,\nspecies,Mw,segment,sigma,epsilon,n_H,n_e,source\n"
        "methane,16.04,1.0,3.7,150.0,0,0,Gross2001\n",
        "set,T_K,p_kPa\n1,2,3\n",
        "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n",
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>notes</title>\n",
        "{\"format\": \"vlefit parameters\"",  // not JSON: cut short
    };
    for (const char* text : others) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(is_own_document(text));
    }
    // The path version must answer false, without throwing, for a device that reads as empty, a
    // directory and a file that does not exist.
    EXPECT_FALSE(written_by_this_program("/dev/null"));
    EXPECT_FALSE(written_by_this_program("/"));
    EXPECT_FALSE(written_by_this_program("/nonexistent/file"));
}

}  // namespace
