// Vapour-liquid equilibrium data of a mixture from a ThermoML file: the data
// sets (PureOrMixtureData) whose components are exactly the compounds asked
// for (two or more, each chosen as the pure reader chooses one: common name,
// CAS number, standard InChI or InChIKey) and whose phases are a liquid and
// a gas. Their states and values:
//
//   variables and constraints: "Temperature, K", "Pressure, kPa" (MPa, Pa)
//       and "Mole fraction" of a component (its RegNum) in the liquid or the
//       gas (VarPhaseID / ConstraintPhaseID);
//   properties: "Vapor or sublimation pressure" and "Phase boundary
//       pressure" (kPa, MPa, Pa): the equilibrium pressure; "Boiling
//       temperature at pressure P, K": the equilibrium temperature; "Mole
//       fraction" (CompositionAtPhaseEquilibrium) of a component in the
//       liquid or the gas.
//
// A data set with a variable or constraint of another kind (mass fractions,
// molalities, a solvent composition) or with no property of these is
// skipped and counted, as are the data sets of other systems.
//
// Every value keeps its standard uncertainty (the value's own VarUncertainty,
// ConstrUncertainty, PropUncertainty or CombinedUncertainty: a standard one
// as it is, an expanded one divided by its coverage factor, stated with the
// value or with the definition it refers to by its assessment number, 2 when
// neither states one), NaN where the file states none.
//
// Where the file gives a state's values in several data sets (a file with
// the pressures of (T, x) in one data set and the vapour compositions of
// the same (T, x) in the next), the values of the same independent state
// (the same variables and constraints with equal values) are joined into
// one point: the n-th point of a state in one data set with the n-th point
// of that state in another. A point's kind says which composition was set:
// a bubble point has its liquid composition among the variables or
// constraints, a dew point its vapour composition, a tie line both or
// neither (T and p set, both phases analysed).
//
// Where all mole fractions of a phase but one are known, the last is
// 1 - their sum (its uncertainty the root sum of their squares), and the
// point records which one was so completed.
//
// Errors (DataError) name the file, the line of the element and what was
// wrong. The parser reads the given bytes only, as the pure reader does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/binary_table.hpp"
#include "data/data_table.hpp"
#include "input/input_file.hpp"

namespace vlefit::data {

enum class VleKind { bubble, dew, tie_line };

const char* vle_kind_name(VleKind kind);  // "bubble", "dew", "tie line"

struct MixtureVlePoint {
    VleKind kind = VleKind::bubble;
    double T_K;     // NaN where absent
    double p_kPa;   // NaN where absent
    double u_T_K;   // standard uncertainties, NaN where not stated
    double u_p_kPa;
    std::vector<double> x, y;      // per component (MixtureVleData order), NaN where absent
    std::vector<double> u_x, u_y;  // their standard uncertainties, NaN where not stated
    int x_completed = -1;          // the component whose x is 1 - the others' sum (-1: none)
    int y_completed = -1;
    std::string method;            // the measured properties' methods ("; " between several)
    std::vector<int> lines;        // lines of the NumValues elements joined in the point
    std::vector<int> data_sets;    // their data sets' numbers (1: the file's first PureOrMixtureData)
};

struct MixtureComponent {
    std::string name;      // the compound's first common name in the file
    int org_number = 0;    // its nOrgNum
};

struct MixtureVleData {
    std::string file;
    std::string doi;                          // the Citation's sDOI, may be empty
    std::vector<MixtureComponent> components; // in the order asked for
    std::vector<MixtureVlePoint> points;      // in file order
    int skipped_data_sets = 0;                // of other systems, phases or properties
};

// The VLE data of the mixture of `compounds` (two or more, each naming one
// compound of the file, no two the same).
MixtureVleData parse_thermoml_vle(std::string_view text, const std::string& file,
                                  const std::vector<std::string>& compounds);

// The same from the file at `path` (read as InputKind::thermoml).
MixtureVleData read_thermoml_vle(const std::string& path, const std::vector<std::string>& compounds,
                                 NamedBy named_by = NamedBy::file);

// A binary's points as the binary table (component 1: the first component):
// T, x1, p and, where measured, y1, with the uncertainties of p and y1.
// Every point needs T, p and the liquid composition (a dew point without
// the liquid's is an error naming its line); the data must be a binary.
BinaryVleTable binary_vle_table(const MixtureVleData& data);

}  // namespace vlefit::data
