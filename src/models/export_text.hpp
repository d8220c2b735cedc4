// The text of parameter files for other programs, as every family writes
// them: names made printable, CSV fields quoted as RFC 4180 asks, the
// two-title-line tables of Clapeyron's database, the place of its
// association file.
#pragma once

#include <charconv>
#include <string>
#include <system_error>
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

// A Clapeyron database file read back: its two title lines, the header
// and the rows (RFC 4180 fields); `ok` false when it is not one.
struct ClapeyronTable {
    bool ok = false;
    std::string title;  // the second line's first field, e.g. "PCSAFT Like Parameters"
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // The column of `name`; -1 when there is none.
    int column(const std::string& name) const {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return static_cast<int>(i);
        return -1;
    }
};

inline std::vector<std::vector<std::string>> rfc4180_records(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            record.push_back(field), field.clear(), any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) record.push_back(field);
            if (!record.empty()) records.push_back(record);
            record.clear(), field.clear(), any = false;
        } else {
            field += c, any = true;
        }
    }
    if (any || !field.empty()) record.push_back(field);
    if (!record.empty()) records.push_back(record);
    return records;
}

inline ClapeyronTable read_clapeyron_table(const std::string& text) {
    ClapeyronTable t;
    const std::vector<std::vector<std::string>> records = rfc4180_records(text);
    if (records.size() < 3 || records[0].empty() || records[0][0] != "Clapeyron Database File" ||
        records[1].empty())
        return t;
    t.ok = true;
    t.title = records[1][0];
    t.header = records[2];
    t.rows.assign(records.begin() + 3, records.end());
    return t;
}

// A number of another program's file (a CSV field): the whole field, finite.
inline bool field_number(const std::string& field, double& value) {
    size_t b = field.find_first_not_of(' '), e = field.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    if (field[b] == '+') ++b;
    const char* first = field.data() + b;
    const char* last = field.data() + e + 1;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && value - value == 0.0;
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
