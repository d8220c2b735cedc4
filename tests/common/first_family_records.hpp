// The first family's parameter records as the tests write them: a ModelSpec
// and the five segment parameters, converted to and from the record of any
// family (report/export.hpp).
#pragma once

#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "report/export.hpp"

namespace vlefit {

struct SaftRecord {
    std::string name;
    double molar_mass_g_per_mol = 0.0;
    ModelSpec model;
    SegmentParameters parameters;

    SaftRecord() = default;
    SaftRecord(std::string n, double mass, const ModelSpec& m, const SegmentParameters& p)
        : name(std::move(n)), molar_mass_g_per_mol(mass), model(m), parameters(p) {}
    SaftRecord(const ParameterRecord& r)  // NOLINT: a record of the first family
        : name(r.name),
          molar_mass_g_per_mol(r.molar_mass_g_per_mol),
          model(saft::terms_of(r.model.options, r.values)),
          parameters(saft::segments_of(r.values)) {}
    operator ParameterRecord() const {  // NOLINT
        ParameterRecord r;
        r.name = name;
        r.molar_mass_g_per_mol = molar_mass_g_per_mol;
        r.model.family = 0;
        r.model.options = saft::options_of(model);
        r.values = saft::values_of(parameters, model);
        return r;
    }
};

inline std::vector<ExportFile> export_files(ExportFormat format, const SaftRecord& record, const std::string& path) {
    return export_files(format, static_cast<ParameterRecord>(record), path);
}

inline std::string export_refusal(ExportFormat format, const ModelSpec& model) {
    return export_refusal(format, ModelChoice{0, saft::options_of(model)}, saft::values_of(SegmentParameters{}, model));
}

}  // namespace vlefit
