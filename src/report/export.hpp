// Fitted parameters written for other programs, and this program's own
// parameter record, which it reads back.
//
// Formats:
//   feos, clapeyron, teqp  the family's own export (models/family.hpp: for
//              the first family models/saft/export.hpp), or its refusal of a
//              model the other program has no counterpart of.
//   json       this program's record: the fluid, the family (absent for the
//              default family), its options and held values ("model") and
//              its usual parameters ("parameters") under their record keys,
//              and the derived parameters (not read back); read back by
//              read_parameter_record.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "models/export_text.hpp"
#include "models/fluid_model.hpp"
#include "input/input_file.hpp"

namespace vlefit {

enum class ExportFormat { feos, clapeyron, teqp, json };

// "feos" -> feos, ...; nullopt for a name that is none of them.
std::optional<ExportFormat> export_format(std::string_view name);
std::string_view export_format_name(ExportFormat format);
// "feos, clapeyron, teqp, json", for messages.
inline constexpr const char* export_format_list = "feos, clapeyron, teqp, json";

// A fitted fluid: what names it, the model and its parameter set (held
// values included).
struct ParameterRecord {
    std::string name;                   // fluid name, e.g. the deck's file name without extension
    double molar_mass_g_per_mol = 0.0;  // 0: unknown
    ModelChoice model;
    ParameterValues values{};
};

// Why `format` has no counterpart of the model; empty when it has one.
std::string export_refusal(ExportFormat format, const ModelChoice& model, const ParameterValues& values);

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

// A model file as a user names it: "feos:FILE", "clapeyron:FILE" or
// "teqp:FILE" for another program's file (as --export writes it), anything
// else this program's record.
struct ModelFileName {
    std::optional<ExportFormat> format;  // none: a record
    std::string path;
};
ModelFileName model_file_name(const std::string& name);

// The set another program's file holds (`assoc_text`: Clapeyron's
// association file beside it, empty when there is none), read by the
// family that recognises it (FamilyDescription::import_text), its values
// checked against the accepted ranges; the record's name is the file's
// (else `file`'s stem). Throws ParameterRecordError "FILE: ...".
ParameterRecord parse_foreign_parameters(ExportFormat format, const std::string& text, const std::string& assoc_text,
                                         const std::string& file);
// A record or another program's file (model_file_name); Clapeyron's
// association file is read when it exists beside the file.
ParameterRecord read_model_file(const std::string& name, NamedBy named_by = NamedBy::file);

}  // namespace vlefit
