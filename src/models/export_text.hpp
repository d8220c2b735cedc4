// The text of parameter files for other programs, as every family writes
// them: names made printable, CSV fields quoted as RFC 4180 asks, the
// two-title-line tables of Clapeyron's database, the place of its
// association file.
#pragma once

#include <string>
#include <vector>

#include "format/text_encoding.hpp"

namespace vlefit {

// A CSV field, quoted when it holds a comma, a quote or a line break.
inline std::string rfc4180_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// The fluid's name as every export writes it: UTF-8 without control
// characters (an invalid byte, a line break, a tab or an escape each become
// U+FFFD), so that no name can end a line, a field or a string early; each
// format then quotes it as it quotes text (JSON strings, RFC 4180 fields).
inline std::string export_name(const std::string& name) { return printable_text(name); }

// A Clapeyron database file: two title lines padded to the columns, the
// header and one row.
inline std::string clapeyron_table(const std::string& title, const std::vector<std::string>& header,
                                   const std::vector<std::string>& row) {
    const std::string pad(header.size() - 1, ',');
    std::string text = "Clapeyron Database File" + pad + "\n" + title + pad + "\n";
    for (size_t i = 0; i < header.size(); ++i) text += (i ? "," : "") + header[i];
    text += "\n";
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + rfc4180_field(row[i]);
    return text + "\n";
}

// The assoc file of a Clapeyron export to `path`: "dir/name.csv" ->
// "dir/name_assoc.csv".
inline std::string clapeyron_assoc_path(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return path + "_assoc.csv";
    return path.substr(0, dot) + "_assoc" + path.substr(dot);
}

}  // namespace vlefit
