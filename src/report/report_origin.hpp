// Whether a file is one this program wrote: the documents a fit file names
// replace an existing file only when it is one of them (or with --force).
//
// Each format is recognised by what it already carries:
//   results JSON, properties JSON  "program": {"name": "vlefit", ...}
//   parameter record (json export) "format": "vlefit parameters"
//   teqp export                    a PCSAFT model whose coefficients carry "BibTeXKey": "vlefit"
//   feos export                    a list of one record with exactly the keys this program writes
//                                  (identifier {name}, molarweight, m, sigma, epsilon_k, and
//                                  association_sites of one site {na, nb, kappa_ab, epsilon_k_ab})
//   mixture results JSON           "components", "kij" and "statistics"
//   Clapeyron export (and _assoc)  "Clapeyron Database File", a PCSAFT or CKSAFT title, this
//                                  program's header and one row whose source is "vlefit fit"
//   per-point CSV, model curve CSV, mixture points CSV
//                                  their header line, as this program writes it
//   SVG figures                    the comment <!-- vlefit figure --> after the XML declaration
//   HTML page                      its head up to <title>vlefit: ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlefit {

// The comment every SVG figure carries after its XML declaration.
inline constexpr const char* figure_marker = "<!-- vlefit figure -->";

// Files larger than this are not read to recognise them (none of this
// program's documents of a fit of the accepted sizes comes near it).
inline constexpr std::size_t recognised_bytes_max = 64u << 20;

// Whether `text` is a whole document of one of the formats above.
bool is_own_document(std::string_view text);

// Whether the regular file at `path` is one (false for anything else: a
// folder, a device, a file that cannot be read or is larger than
// recognised_bytes_max).
bool written_by_this_program(const std::string& path);

}  // namespace vlefit
