#include "report/report_origin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace vlefit {

namespace {

using json = nlohmann::json;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string_view first_line(std::string_view text) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool has_exactly(const json& j, const std::set<std::string>& required, const std::set<std::string>& optional = {}) {
    if (!j.is_object()) return false;
    for (const std::string& key : required)
        if (!j.contains(key)) return false;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (required.count(it.key()) == 0 && optional.count(it.key()) == 0) return false;
    return true;
}

bool is_string(const json& j, const char* key, std::string_view value) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

bool own_json(const json& doc) {
    if (doc.is_object()) {
        // The results document of a fit, the properties document.
        if (const auto program = doc.find("program"); program != doc.end() && program->is_object() &&
                                                      is_string(*program, "name", "vlefit"))
            return true;
        if (is_string(doc, "format", "vlefit parameters")) return true;
        // teqp's model.
        if (is_string(doc, "kind", "PCSAFT")) {
            const auto model = doc.find("model");
            if (model == doc.end() || !model->is_object()) return false;
            const auto coeffs = model->find("coeffs");
            if (coeffs == model->end() || !coeffs->is_array() || coeffs->size() != 1) return false;
            return is_string((*coeffs)[0], "BibTeXKey", "vlefit");
        }
        // A mixture fit's results.
        return doc.contains("components") && doc.contains("kij") && doc.contains("statistics");
    }
    // feos's list of one pure record, with the keys this program writes.
    if (!doc.is_array() || doc.size() != 1) return false;
    const json& record = doc[0];
    if (!has_exactly(record, {"identifier", "molarweight", "m", "sigma", "epsilon_k"}, {"association_sites"}))
        return false;
    if (!has_exactly(record["identifier"], {"name"})) return false;
    if (record.contains("association_sites")) {
        const json& sites = record["association_sites"];
        if (!sites.is_array() || sites.size() != 1 ||
            !has_exactly(sites[0], {"na", "nb", "kappa_ab", "epsilon_k_ab"}))
            return false;
    }
    return true;
}

bool own_clapeyron(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < 5) {
        const size_t end = text.find('\n');
        lines.push_back(first_line(text));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    if (lines.size() != 4 || !starts_with(lines[0], "Clapeyron Database File")) return false;
    const std::string_view title = lines[1];
    const bool like = starts_with(title, "PCSAFT Like Parameters") || starts_with(title, "CKSAFT Like Parameters");
    const bool assoc = starts_with(title, "PCSAFT Assoc Parameters") || starts_with(title, "CKSAFT Assoc Parameters");
    const bool header = lines[2] == "species,Mw,segment,sigma,epsilon,n_H,n_e,source" ||
                        lines[2] == "species,Mw,segment,vol,epsilon,c,n_H,n_e,source" ||
                        lines[2] == "species1,site1,species2,site2,epsilon_assoc,bondvol,source";
    const std::string_view row = lines[3];
    return (like || assoc) && header && row.size() > 11 && row.substr(row.size() - 11) == ",vlefit fit";
}

}  // namespace

bool is_own_document(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    if (text[start] == '{' || text[start] == '[') {
        const json doc = json::parse(text.begin(), text.end(), nullptr, false);
        return !doc.is_discarded() && own_json(doc);
    }
    const std::string_view line = first_line(text);
    // The per-point CSV: its columns of experimental values depend on the kinds fitted.
    constexpr std::string_view points_start = "set,T_K,rho_l_mol_per_cc,rho_v_mol_per_cc,p_kPa,";
    constexpr std::string_view points_end = ",deviation_percent,status";
    if (starts_with(line, points_start) && line.size() >= points_start.size() + points_end.size() &&
        line.substr(line.size() - points_end.size()) == points_end)
        return true;
    if (line == "T_K,p_kPa,rho_l_mol_per_cc,rho_v_mol_per_cc") return true;
    if (line == "T_K,x1,p_kPa,p_model_kPa,p_deviation_percent,y1,y1_model,y1_deviation,status") return true;
    if (own_clapeyron(text)) return true;
    if (starts_with(text, "<?xml")) {
        const size_t end = text.find('\n');
        return end != std::string_view::npos && starts_with(text.substr(end + 1), figure_marker);
    }
    if (starts_with(text, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"))
        return text.substr(0, 1024).find("\n<title>vlefit: ") != std::string_view::npos;
    return false;
}

bool written_by_this_program(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > recognised_bytes_max) {
        ::close(fd);
        return false;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return is_own_document(text);
}

}  // namespace vlefit
