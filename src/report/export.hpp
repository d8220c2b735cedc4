// Fitted parameters written for other programs, and this program's own
// parameter record, which it reads back.
//
// Formats:
//   feos       a PC-SAFT pure record in JSON (a list of one record, as in
//              feos's parameters/pcsaft/*.json): identifier.name, molarweight,
//              m, sigma (A), epsilon_k (K), association_sites [{na, nb,
//              kappa_ab, epsilon_k_ab}].
//   clapeyron  Clapeyron's database CSV: PCSAFT (species, Mw, segment, sigma,
//              epsilon, n_H, n_e) for a PC model, CKSAFT (species, Mw,
//              segment, vol, epsilon, c, n_H, n_e) for an HR model; an
//              associating model adds the assoc file "<stem>_assoc.csv"
//              beside it (species1, site1, species2, site2, epsilon_assoc,
//              bondvol).
//   teqp       teqp's JSON model {"kind": "PCSAFT", "model": {"coeffs": [...]}}
//              (m, sigma_Angstrom, epsilon_over_k).
//   json       this program's record: the model and the five parameters,
//              read back by read_parameter_record.
//
// What maps one to one: m; u0/k = epsilon/k of PC; sigma = segment_diameter_A(v00),
// the relation by which the published PC-SAFT sigma values give v00; v00 = vol
// of CK-SAFT; e/k = c of CK-SAFT; kappa and epsilon/k of association =
// kappa_ab and epsilon_k_ab (bondvol, epsilon_assoc); the schemes 2B, 3B and 4C
// = na/nb (n_H/n_e) 1/1, 2/1 and 2/2. What has no counterpart is refused: an
// HR model outside Clapeyron, association in teqp's plain PC-SAFT, and every
// polar term with a moment (this program's Pade dipolar and quadrupolar
// terms over a fraction xp of the segments are not the polar terms of those
// programs, whatever xp).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "eos/eos.hpp"
#include "input/input_file.hpp"

namespace vlefit {

enum class ExportFormat { feos, clapeyron, teqp, json };

// "feos" -> feos, ...; nullopt for a name that is none of them.
std::optional<ExportFormat> export_format(std::string_view name);
std::string_view export_format_name(ExportFormat format);
// "feos, clapeyron, teqp, json", for messages.
inline constexpr const char* export_format_list = "feos, clapeyron, teqp, json";

// A fitted fluid: what names it, the model and its parameters.
struct ParameterRecord {
    std::string name;                   // fluid name, e.g. the deck's file name without extension
    double molar_mass_g_per_mol = 0.0;  // 0: unknown
    ModelSpec model;
    SegmentParameters parameters;
};

// Why `format` has no counterpart of the model; empty when it has one.
std::string export_refusal(ExportFormat format, const ModelSpec& model);

// One file of an export.
struct ExportFile {
    std::string path;
    std::string text;
};

// The files of an export to `path`: one, and for Clapeyron with association
// also the assoc file "<stem>_assoc.csv" beside it. Throws
// std::invalid_argument with export_refusal's text for a refused model.
std::vector<ExportFile> export_files(ExportFormat format, const ParameterRecord& record,
                                     const std::string& path);

// The assoc file of a Clapeyron export to `path`: "dir/name.csv" ->
// "dir/name_assoc.csv".
std::string clapeyron_assoc_path(const std::string& path);


// A record of the json format that cannot be read: what() is "FILE: key
// \"parameters.m\": ..." (or "FILE: not JSON: ..." / "FILE: cannot open ...").
class ParameterRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the record at `path` (input_file.hpp: a record named in a fit file,
// its start_from, must be a regular file; 4 MiB at most).
ParameterRecord read_parameter_record(const std::string& path, NamedBy named_by = NamedBy::file);
ParameterRecord parse_parameter_record(std::string_view text, const std::string& file);

}  // namespace vlefit
