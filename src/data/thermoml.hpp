// Measured data of one pure compound from a ThermoML file (the IUPAC XML
// format of the TRC archive): the compound is chosen by a common name, its
// CAS registry number, its standard InChI or its InChIKey, and the reader
// takes the data sets of that compound alone (PureOrMixtureData with one
// Component) whose property it knows:
//
//   "Vapor or sublimation pressure" with the phases liquid and gas:
//       vapour pressure (kPa, MPa, Pa);
//   "Boiling temperature at pressure P" (the archive's name; also "Boiling
//       temperature") and "Normal boiling temperature": a
//       vapour-pressure point at the stated pressure (101.325 kPa for the
//       normal boiling point), without an uncertainty of its own (the
//       file's is one of temperature);
//   "Mass density" (kg/m3), "Amount density" / "Molar density" (mol/m3,
//       mol/dm3), "Molar volume" (m3/mol), "Specific volume" (m3/kg): the
//       saturated liquid's or vapour's density when the data set's phases
//       are liquid and gas (its PropPhaseID says which), else the density
//       of the single phase at the point's temperature and pressure;
//   "Molar enthalpy of vaporization or sublimation" (kJ/mol, J/mol) with
//       the phases liquid and gas;
//   "Speed of sound" (m/s): of the saturated liquid, or of the single phase
//       at (T, p);
//   "Molar heat capacity at constant pressure" (J/K/mol) of the liquid:
//       the liquid's isobaric heat capacity (at saturation, or at the stated
//       pressure, which for a liquid well below its critical point differs
//       from saturation by far less than the measurements' uncertainty).
//
// Every value keeps its standard uncertainty: a stated standard
// uncertainty as it is, an expanded one divided by its coverage factor (the
// stated factor, or that of the stated level of confidence of a normal
// distribution: 95 % -> 1.96; 2 when neither is stated). A property of
// another kind, a data set of another compound or of a mixture is skipped
// (and counted).
//
// The parser never reads anything but the given bytes: no network, no
// external entity, no DTD; a document with a document type declaration is
// refused (a ThermoML file has none), which leaves no entity to expand.
//
// Errors (DataError) name the file, the line of the element and what was
// wrong, quoting at most a short escaped excerpt of the file's text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_table.hpp"
#include "input/input_file.hpp"

namespace vlefit::data {

struct ThermoMLPoint {
    Quantity quantity = Quantity::vapour_pressure;
    double T_K = 0.0;
    double value = 0.0;                 // in the program's unit of the quantity
    std::optional<double> uncertainty;  // standard uncertainty, same unit
    double p_kPa = -1.0;                // the state's pressure (single-phase points); < 0: none
    std::string property;               // the file's ePropName
    std::string phase;                  // the property's phase ("Liquid", "Gas")
    std::string method;                 // eMethodName (or sMethodName), may be empty
    int line = 0;                       // the line of the PropertyValue element
};

struct ThermoMLData {
    std::string file;
    std::string doi;            // the Citation's sDOI, may be empty
    std::string compound;       // the compound's first common name
    int org_number = 0;         // its nOrgNum in the file
    std::vector<ThermoMLPoint> points;
    int skipped_data_sets = 0;  // of other compounds, mixtures, other properties
};

// Which compound: a common name (compared without regard to case), a CAS
// number ("74-82-8"), a standard InChI ("InChI=1S/...") or an InChIKey.
// `molar_mass_g_per_mol` converts mass densities and specific volumes (a
// file with one and no molar mass is an error naming the element).
ThermoMLData parse_thermoml(std::string_view text, const std::string& file, const std::string& compound,
                            std::optional<double> molar_mass_g_per_mol);

// The same from the file at `path` (read as InputKind::thermoml).
ThermoMLData read_thermoml(const std::string& path, const std::string& compound,
                           std::optional<double> molar_mass_g_per_mol, NamedBy named_by = NamedBy::file);

// The points as a data table, one set per quantity (the order of the
// quantities), lines of the PropertyValue elements: what a fit takes from a
// CSV table. The table's file is data.file.
DataTable thermoml_table(const ThermoMLData& data);

}  // namespace vlefit::data
