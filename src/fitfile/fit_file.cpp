#include "fitfile/fit_file.hpp"

// toml++'s internal assertions compile to nothing in a Release build (NDEBUG);
// 3.3.0 reaches some of them on invalid input ("[.a]", "x = [}", a date and a
// space with no time), where the Release build goes on to its own error.
// Every build takes them as the Release build does, so that the sanitizer
// build reads such a file as the program does instead of aborting.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string_view>
#include <utility>

#include "data/data_table.hpp"
#include "data/thermoml.hpp"
#include "fitfile/toml_check.hpp"
#include "input/input_file.hpp"
#include "input/text_excerpt.hpp"
#include "fit/fit.hpp"
#include "fit/parameter_limits.hpp"
#include "mixture/mixture_eos.hpp"
#include "format/number_text.hpp"

namespace vlefit {

namespace {

namespace fs = std::filesystem;
namespace lim = deck_limits;

// The smallest loss_scale: about the square root of the smallest normal double.
constexpr double min_loss_scale = 1e-150;

// Whether [parameters] asks to fit the model input `key`.
bool fits_model_input(const toml::table& root, std::string_view key) {
    const toml::node* parameters = root.get("parameters");
    return parameters != nullptr && parameters->is_table() && parameters->as_table()->contains(key);
}

// Messages: "FILE, line L: [TABLE] KEY: what".
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void fail(int line, const std::string& where, const std::string& what) const {
        std::string message = file_;
        if (line > 0) message += ", line " + std::to_string(line);
        message += ": ";
        if (!where.empty()) message += where + ": ";
        throw FitFileError(message + what);
    }

    static int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
    static int line_of(const toml::key& key) { return static_cast<int>(key.source().begin.line); }

    // Every key of `table` is one of `known`.
    void only(const toml::table& table, const std::string& name, std::initializer_list<std::string_view> known) const {
        only(table, name, std::vector<std::string_view>(known));
    }
    void only(const toml::table& table, const std::string& name, const std::vector<std::string_view>& known) const {
        for (const auto& [key, node] : table) {
            if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
            std::string list;
            for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            fail(line_of(key), name, "unknown key " + quoted_excerpt(key.str()) + " (known: " + list + ")");
        }
    }

    const toml::table* table(const toml::table& parent, std::string_view key, const std::string& where) const {
        const toml::node* node = parent.get(key);
        if (node == nullptr) return nullptr;
        if (!node->is_table()) fail(line_of(*node), where, "must be a table");
        return node->as_table();
    }

    // A finite number (an integer is one too).
    double number(const toml::node& node, const std::string& where) const {
        if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
        if (const auto* f = node.as_floating_point()) {
            if (!std::isfinite(f->get())) fail(line_of(node), where, "must be a finite number");
            return f->get();
        }
        fail(line_of(node), where, "must be a number, not " + type_name(node));
    }

    std::optional<double> optional_number(const toml::table& t, std::string_view key, const std::string& where) const {
        const toml::node* node = t.get(key);
        if (node == nullptr) return std::nullopt;
        return number(*node, where + " " + std::string(key));
    }

    std::optional<std::string> optional_string(const toml::table& t, std::string_view key,
                                               const std::string& where) const {
        const toml::node* node = t.get(key);
        if (node == nullptr) return std::nullopt;
        if (!node->is_string())
            fail(line_of(*node), where + " " + std::string(key), "must be a string, not " + type_name(*node));
        return node->as_string()->get();
    }

    std::optional<bool> optional_bool(const toml::table& t, std::string_view key, const std::string& where) const {
        const toml::node* node = t.get(key);
        if (node == nullptr) return std::nullopt;
        if (!node->is_boolean())
            fail(line_of(*node), where + " " + std::string(key), "must be true or false, not " + type_name(*node));
        return node->as_boolean()->get();
    }

    std::optional<std::int64_t> optional_integer(const toml::table& t, std::string_view key,
                                                 const std::string& where) const {
        const toml::node* node = t.get(key);
        if (node == nullptr) return std::nullopt;
        if (!node->is_integer())
            fail(line_of(*node), where + " " + std::string(key), "must be a whole number, not " + type_name(*node));
        return node->as_integer()->get();
    }

    int line(const toml::table& t, std::string_view key) const {
        const toml::node* node = t.get(key);
        return node == nullptr ? 0 : line_of(*node);
    }

    const std::string& file() const { return file_; }

    static std::string type_name(const toml::node& node) {
        switch (node.type()) {
            case toml::node_type::string: return "a string";
            case toml::node_type::integer: return "a whole number";
            case toml::node_type::floating_point: return "a number";
            case toml::node_type::boolean: return "true/false";
            case toml::node_type::table: return "a table";
            case toml::node_type::array: return "an array";
            default: return "a date or time";
        }
    }

private:
    std::string file_;
};

std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

// `name` taken from `folder`: itself when absolute or when the folder is
// empty.
std::string relative_to(const std::string& folder, const std::string& name) {
    if (name.empty() || folder.empty() || fs::path(name).is_absolute()) return name;
    return (fs::path(folder) / name).string();
}

// The choices of a family's option as a message lists them: "\"PC\" or
// \"HR\"", "\"none\", \"2B\", \"3B\" or \"4C\"".
std::string choices_text(const ModelOption& option) {
    std::string text;
    for (int c = 0; c < option.choice_count; ++c) {
        if (c > 0) text += c + 1 == option.choice_count ? " or " : ", ";
        text += std::string("\"") + option.choices[c] + "\"";
    }
    return text;
}

// The names of the families as a message lists them.
std::string families_text() {
    std::string text;
    for (int i = 0; i < family_count; ++i) text += (i ? ", \"" : "\"") + std::string(family_at(i).name) + "\"";
    return text;
}

// The options and held values of a mixture's component (a first-family
// model): the fit file's [model] keys, each checked as there.
ModelChoice read_component_terms(const Reader& r, const toml::table* model, const std::string& where,
                                 ParameterValues& values) {
    ModelChoice choice;
    const FamilyDescription& family = choice.description();
    for (int i = 0; i < family.option_count; ++i) {
        const ModelOption& option = family.options[i];
        const auto value = r.optional_string(*model, option.name, where);
        if (!value) {
            if (option.required)
                r.fail(r.line_of(*model), where, std::string(option.name) + " is missing (" + choices_text(option) + ")");
            continue;
        }
        const int c = choice_index(option, *value);
        if (c < 0)
            r.fail(r.line(*model, option.name), where + " " + option.name,
                   quoted_excerpt(*value) + " is not " + choices_text(option));
        choice.options[i] = c;
    }
    ParameterMask given{};
    for (int j = 0; j < family.parameter_count; ++j) {
        const ParameterInfo& p = family.parameters[j];
        values[j] = p.held_default;
        if (p.fitted_by_default) continue;
        if (const auto v = r.optional_number(*model, file_key(p), where)) {
            given[j] = true;
            values[j] = *v;
        }
    }
    if (family.check_held != nullptr) {
        const InputProblem problem = family.check_held(choice.options, given, values, ParameterMask{});
        if (!problem.message.empty()) {
            const char* key = problem.parameter >= 0 ? file_key(family.parameters[problem.parameter]) : nullptr;
            r.fail(key ? r.line(*model, key) : r.line_of(*model), problem.in_where && key ? where + " " + key : where,
                   problem.message);
        }
    }
    return choice;
}

void read_model(const Reader& r, const toml::table& root, FitFile& f) {
    const toml::table* model = r.table(root, "model", "[model]");
    const FamilyDescription* family = &family_at(0);
    if (model == nullptr) {
        std::string keys;
        for (int i = 0; i < family->option_count; ++i) keys += std::string(family->options[i].name) + ", ";
        r.fail(0, "", "[model] is missing (" + keys + "molar_mass_g_per_mol)");
    }
    const std::string where = "[model]";
    if (const auto name = r.optional_string(*model, "family", where)) {
        const int index = family_index(*name);
        if (index < 0)
            r.fail(r.line(*model, "family"), where + " family",
                   quoted_excerpt(*name) + " is not a model family (known: " + families_text() + ")");
        f.model.family = index;
        family = &family_at(index);
    }
    f.model.options = family->default_options();
    std::vector<std::string_view> known{"name"};
    for (int i = 0; i < family->option_count; ++i) known.push_back(family->options[i].name);
    for (int j = 0; j < family->parameter_count; ++j)
        if (!family->parameters[j].fitted_by_default) known.push_back(file_key(family->parameters[j]));
    for (const char* k : {"molar_mass_g_per_mol", "cp0", "family"}) known.push_back(k);
    r.only(*model, where, known);
    if (auto name = r.optional_string(*model, "name", where)) f.name = *name;

    for (int i = 0; i < family->option_count; ++i) {
        const ModelOption& option = family->options[i];
        const auto value = r.optional_string(*model, option.name, where);
        if (!value) {
            if (option.required)
                r.fail(r.line_of(*model), where,
                       std::string(option.name) + " is missing (" + choices_text(option) + ")");
            continue;
        }
        const int choice = choice_index(option, *value);
        if (choice < 0)
            r.fail(r.line(*model, option.name), where + " " + option.name,
                   quoted_excerpt(*value) + " is not " + choices_text(option));
        f.model.options[i] = choice;
    }

    // A parameter not fitted by default is given once: held here, or
    // fitted from [parameters].
    ParameterMask fitted{};
    for (int j = 0; j < family->parameter_count; ++j) {
        const ParameterInfo& p = family->parameters[j];
        if (p.fitted_by_default) continue;
        const char* key = file_key(p);
        fitted[j] = fits_model_input(root, key);
        if (model->contains(key) && fitted[j])
            r.fail(r.line(*model, key), where + " " + key,
                   "is also in [parameters]: give it here (held) or there (fitted), not both");
    }
    for (int j = 0; j < family->parameter_count; ++j) {
        const ParameterInfo& p = family->parameters[j];
        f.held[j] = p.held_default;
        if (p.fitted_by_default) continue;
        if (const auto v = r.optional_number(*model, file_key(p), where)) {
            f.held_given[j] = true;
            f.held[j] = *v;
        }
    }
    if (family->check_held != nullptr) {
        const InputProblem problem = family->check_held(f.model.options, f.held_given, f.held, fitted);
        if (!problem.message.empty()) {
            const char* key = problem.parameter >= 0 ? file_key(family->parameters[problem.parameter]) : nullptr;
            r.fail(key ? r.line(*model, key) : r.line_of(*model), problem.in_where && key ? where + " " + key : where,
                   problem.message);
        }
    }
    // A held value outside the range the model accepts.
    for (int j = 0; j < family->parameter_count; ++j) {
        const ParameterInfo& p = family->parameters[j];
        if (!f.held_given[j]) continue;
        const double v = f.held[j];
        if ((p.accepted_min_open ? v > p.accepted_min : v >= p.accepted_min) && v <= p.accepted_max) continue;
        r.fail(r.line(*model, file_key(p)), where + " " + file_key(p),
               shortest(v) + " is outside the accepted range " + shortest(p.accepted_min) + " to " +
                   shortest(p.accepted_max));
    }

    if (const toml::node* cp0 = model->get("cp0")) {
        const std::string here = where + " cp0";
        const toml::table* t = cp0->as_table();
        if (t == nullptr) r.fail(r.line_of(*cp0), here, "must be a table { form = ..., coefficients = [...] }");
        r.only(*t, here, {"form", "coefficients"});
        const auto form = r.optional_string(*t, "form", here);
        if (!form || (*form != "polynomial" && *form != "DIPPR107"))
            r.fail(r.line_of(*cp0), here, "form must be \"polynomial\" (cp0/R = a0 + a1 T + ... + a4 T^4) or \"DIPPR107\"");
        const toml::node* list = t->get("coefficients");
        const toml::array* c = list == nullptr ? nullptr : list->as_array();
        if (c == nullptr || c->size() < 1 || c->size() > 5 || (*form == "DIPPR107" && c->size() != 5))
            r.fail(r.line_of(list == nullptr ? *cp0 : *list), here + " coefficients",
                   *form == "DIPPR107" ? "must be the five numbers A, B, C, D, E" : "must be one to five numbers a0 .. a4");
        double a[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        for (size_t i = 0; i < c->size(); ++i) a[i] = r.number(*c->get(i), here + " coefficients");
        f.cp0 = *form == "DIPPR107" ? IdealGasHeatCapacity::dippr107(a[0], a[1], a[2], a[3], a[4])
                                    : IdealGasHeatCapacity::polynomial(a[0], a[1], a[2], a[3], a[4]);
    }
    if (const auto M = r.optional_number(*model, "molar_mass_g_per_mol", where)) {
        if (!(*M > 0.0)) r.fail(r.line(*model, "molar_mass_g_per_mol"), where + " molar_mass_g_per_mol", "must be > 0");
        f.molar_mass_g_per_mol = *M;
    }
}

// A datum's uncertainty weighs its relative residual by value / u: from
// 1e-10 to 1e10 times the value, so that the scaled residuals and their
// squares stay far from overflow and underflow (an uncertainty of 1e-300 made
// every square infinite and left the fit at its start).
// A data file read as ThermoML: a name ending in .xml (in any case).
bool is_thermoml_name(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".xml";
}

bool relative_uncertainty_accepted(double u, double value) {
    const double relative = u / std::fabs(value);
    return relative >= 1e-10 && relative <= 1e10;
}
constexpr const char* relative_uncertainty_range =
    "is outside the accepted range of 1e-10 to 1e10 times the value (it weighs the point by value/u)";

// Whether v lies in parameter p's accepted range, and the range as text.
bool in_range(const ParameterInfo& p, double v) {
    return (p.accepted_min_open ? v > p.accepted_min : v >= p.accepted_min) && v <= p.accepted_max;
}

std::string range_text(const ParameterInfo& p) { return shortest(p.accepted_min) + " to " + shortest(p.accepted_max); }

// The [parameters] keys as a message lists them.
std::string parameter_keys_text(const FamilyDescription& family) {
    if (family.file_keys_text != nullptr) return family.file_keys_text;
    std::string text;
    for (int j = 0; j < family.parameter_count; ++j) text += (j ? ", " : "") + std::string(file_key(family.parameters[j]));
    for (int a = 0; a < family.alternative_count; ++a) text += std::string(", ") + family.alternatives[a].key;
    return text;
}

void read_parameters(const Reader& r, const toml::table& root, FitFile& f) {
    const FamilyDescription& family = f.model.description();
    const ParameterMask inert = family.inert(f.model.options);
    const toml::table* table = r.table(root, "parameters", "[parameters]");
    if (table == nullptr) {
        // Every start from the data; parameters without influence start at 0.
        for (int j = 0; j < family.parameter_count; ++j)
            if (inert[j]) f.parameters[static_cast<size_t>(j)].start = 0.0;
        return;
    }
    const std::string where = "[parameters]";
    for (const auto& [key, node] : *table) {
        const std::string name(key.str());
        if (name == "start_from") {
            const auto record = r.optional_string(*table, "start_from", where);
            if (!record || record->empty()) r.fail(r.line_of(node), where + " start_from", "must name a parameter record");
            // "database:FLUID[?selectors]": the shipped database's entry
            // (the driver looks it up); else a record beside the file.
            if (record->rfind("database:", 0) == 0) {
                f.start_database = *record;
            } else {
                // "feos:FILE", "clapeyron:FILE", "teqp:FILE": another program's file.
                std::string path = *record;
                for (const char* format : {"feos", "clapeyron", "teqp"})
                    if (path.rfind(std::string(format) + ":", 0) == 0) {
                        f.start_record_format = format;
                        path = path.substr(f.start_record_format.size() + 1);
                        break;
                    }
                if (path.empty()) r.fail(r.line_of(node), where + " start_from", "must name a parameter file");
                f.start_record = relative_to(folder_of(r.file()), path);
            }
            f.start_record_line = r.line_of(node);
            continue;
        }
        int j = -1;
        const AlternativeKey* alternative = nullptr;
        for (int i = 0; i < family.parameter_count; ++i)
            if (name == file_key(family.parameters[i])) j = i;
        for (int a = 0; a < family.alternative_count; ++a)
            if (name == family.alternatives[a].key) alternative = &family.alternatives[a], j = alternative->parameter;
        if (j < 0)
            r.fail(r.line_of(key), where,
                   "unknown key " + quoted_excerpt(name) + " (known: " + parameter_keys_text(family) + ", start_from)");
        const ParameterInfo& info = family.parameters[j];
        const std::string here = where + " " + name;
        if (!info.fitted_by_default) {
            // A parameter held unless fitted: a table that fits it, in a
            // model that has it, with the start the data cannot give it.
            const std::string refused =
                family.check_fitted != nullptr ? family.check_fitted(f.model.options, j) : std::string();
            if (!refused.empty()) r.fail(r.line_of(key), here, refused);
            const toml::table* t = node.as_table();
            if (t == nullptr)
                r.fail(r.line_of(node), here,
                       "a number here is held: give it in [model], or a table { start = ..., lower = ..., upper = ... } "
                       "here to fit it");
            if (!t->contains("start"))
                r.fail(r.line_of(node), here,
                       "needs a start value (the start from the data picks only the parameters fitted by default)");
        }
        if (alternative != nullptr) {
            const std::string refused = alternative->refusal(f.model.options);
            if (!refused.empty()) r.fail(r.line_of(key), where + " " + alternative->key, refused);
            if (table->contains(file_key(info)))
                r.fail(r.line_of(key), where,
                       std::string(alternative->key) + " and " + file_key(info) + " are the same parameter: give one");
        }
        ParameterSetting& p = f.parameters[static_cast<size_t>(j)];
        p.line = r.line_of(node);
        p.key = name;
        p.note = alternative != nullptr ? alternative->note : "";
        // The value as the file gives it, in the fit's unit.
        const auto value_of = [&](const toml::node& n, const std::string& what) {
            const double v = r.number(n, what);
            if (alternative == nullptr) return v;
            if (!(v > 0.0)) r.fail(r.line_of(n), what, alternative->not_positive);
            return alternative->to_parameter(v);
        };
        const auto start_of = [&](const toml::node& n, const std::string& what) -> std::optional<double> {
            if (const auto* text = n.as_string()) {
                if (text->get() == "auto") return std::nullopt;
                r.fail(r.line_of(n), what, quoted_excerpt(text->get()) + " is not a number or \"auto\"");
            }
            return value_of(n, what);
        };
        if (const toml::table* t = node.as_table()) {
            r.only(*t, here, {"start", "fixed", "lower", "upper"});
            if (const toml::node* n = t->get("start")) p.start = start_of(*n, here + " start");
            p.fixed = r.optional_bool(*t, "fixed", here).value_or(false);
            if (const toml::node* n = t->get("lower")) p.lower = value_of(*n, here + " lower");
            if (const toml::node* n = t->get("upper")) p.upper = value_of(*n, here + " upper");
            if (p.fixed && !p.start) r.fail(p.line, here, "a fixed parameter needs a start value");
            if (p.lower && p.upper && !(*p.lower < *p.upper))
                r.fail(p.line, here, "lower must be below upper");
        } else {
            p.start = start_of(node, here);
        }
        if (!info.fitted_by_default && !p.start)
            r.fail(p.line, here + " start",
                   "must be a number (the start from the data picks only the parameters fitted by default)");
        const auto check = [&](const std::optional<double>& v, const char* what) {
            if (!v || in_range(info, *v)) return;
            r.fail(p.line, here + (std::string(what).empty() ? "" : " " + std::string(what)),
                   shortest(*v) + p.note + " is outside the accepted range " + range_text(info));
        };
        check(p.start, "");
        check(p.lower, "lower");
        check(p.upper, "upper");
    }
    // Parameters without influence (association without sites) start at 0
    // when not given.
    for (int j = 0; j < family.parameter_count; ++j) {
        ParameterSetting& p = f.parameters[static_cast<size_t>(j)];
        if (p.line == 0 && inert[j]) p.start = 0.0;
    }
}

void read_vapour_weight(const Reader& r, const toml::table& mixture, FitFile& f);

// [mixture.kij] of named pairs: each key two components' names joined by
// "-" (a name holding "-" is found by trying each one), in either order.
void read_pairs(const Reader& r, const toml::table& kij, FitFile& f) {
    f.mixture.named_pairs = true;
    f.mixture.kij_line = Reader::line_of(kij);
    const std::string where = "[mixture.kij]";
    if (kij.empty()) r.fail(f.mixture.kij_line, where, "names no pair (\"A-B\" = { start = 0 })");
    std::string names;
    for (const ComponentEntry& c : f.components) names += (names.empty() ? "" : ", ") + c.name;
    // In the file's order (a TOML table holds its keys sorted), so that a
    // pair given twice is named where it is given again.
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, value] : kij) entries.push_back({&key, &value});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return Reader::line_of(*a.first) < Reader::line_of(*b.first); });
    for (const auto& [key_pointer, value_pointer] : entries) {
        const toml::key& key = *key_pointer;
        const toml::node& value = *value_pointer;
        const std::string name(key.str());
        const int line = Reader::line_of(key);
        const std::string here = where + " " + quoted_excerpt(name);
        PairEntry p;
        p.name = name;
        p.line = line;
        const auto index_of = [&](const std::string& component) {
            for (std::size_t k = 0; k < f.components.size(); ++k)
                if (f.components[k].name == component && !component.empty()) return static_cast<int>(k);
            return -1;
        };
        int found = 0;
        for (std::size_t cut = name.find('-'); cut != std::string::npos; cut = name.find('-', cut + 1)) {
            const int i = index_of(name.substr(0, cut)), j = index_of(name.substr(cut + 1));
            if (i >= 0 && j >= 0) {
                p.i = i;
                p.j = j;
                ++found;
            }
        }
        if (found == 0)
            r.fail(line, here,
                   "names no pair of the components (" + names + "): a pair is two names joined by \"-\"" +
                       (f.components.size() >= 2 ? ", such as \"" + f.components[0].name + "-" + f.components[1].name + "\""
                                                 : std::string()));
        if (found > 1) r.fail(line, here, "can be read as more than one pair of the components (" + names + ")");
        if (p.i == p.j) r.fail(line, here, "names one component twice: a pair is of two components");
        if (p.i > p.j) std::swap(p.i, p.j);
        for (const PairEntry& q : f.mixture.pairs)
            if (q.i == p.i && q.j == p.j)
                r.fail(line, here, "is the pair " + quoted_excerpt(q.name) + " of line " + std::to_string(q.line) + " again");
        if (const toml::table* t = value.as_table()) {
            r.only(*t, here, {"start", "fixed", "a", "b_K"});
            if (t->contains("start") && (t->contains("a") || t->contains("b_K")))
                r.fail(line, here, "start is a constant k_ij's, a and b_K those of k_ij = a + b/T: give one form");
            if (t->contains("b_K") != t->contains("a"))
                r.fail(line, here, "k_ij = a + b/T needs both a and b_K");
            if (const toml::node* s = t->get("start")) p.a = r.number(*s, here + " start");
            if (const toml::node* a = t->get("a")) p.a = r.number(*a, here + " a");
            if (const toml::node* b = t->get("b_K")) p.b_K = r.number(*b, here + " b_K");
            p.inverse_T = t->contains("b_K");
            p.fixed = r.optional_bool(*t, "fixed", here).value_or(false);
        } else {
            p.a = r.number(value, here);
        }
        if (!(std::fabs(p.a) <= 10.0)) r.fail(line, here, shortest(p.a) + " is outside the accepted range -10 to 10 of k_ij");
        if (!(std::fabs(p.b_K) <= 1e5)) r.fail(line, here + " b_K", shortest(p.b_K) + " is outside the accepted range -1e5 to 1e5 K");
        f.mixture.pairs.push_back(p);
    }
}

// [[component]] and [mixture] of a mixture fit.
void read_mixture(const Reader& r, const toml::table& root, FitFile& f) {
    const toml::node* node = root.get("component");
    const toml::table* mixture = r.table(root, "mixture", "[mixture]");
    if (node == nullptr) {
        if (mixture != nullptr) r.fail(r.line_of(*mixture), "[mixture]", "needs two [[component]] tables");
        return;
    }
    const toml::array* list = node->as_array();
    if (list == nullptr || list->size() < 2)
        r.fail(r.line_of(*node), "[[component]]", "a mixture has two or more [[component]] tables");
    if (list->size() > static_cast<std::size_t>(max_mixture_components))
        r.fail(r.line_of(*node), "[[component]]",
               "a mixture has at most " + std::to_string(max_mixture_components) + " components");
    if (root.contains("model") || root.contains("parameters"))
        r.fail(r.line_of(*node), "[[component]]",
               "a mixture's components hold their models and parameters: no [model] or [parameters] beside them");
    const std::string folder = folder_of(r.file());
    for (const toml::node& e : *list) {
        const toml::table* t = e.as_table();
        if (t == nullptr) r.fail(r.line_of(e), "[[component]]", "must be a table");
        const std::string where = "[[component]]";
        ComponentEntry c;
        c.line = r.line_of(e);
        if (const auto result = r.optional_string(*t, "result", where)) {
            r.only(*t, where, {"name", "result"});
            c.result = relative_to(folder, *result);
            c.name = r.optional_string(*t, "name", where).value_or("");
            f.components.push_back(std::move(c));
            continue;
        }
        // A component's model is of the first family (the mixture model's):
        // its options, held values and parameters side by side, every one a
        // number; the usual parameters required but those without influence,
        // which are 0 unless given.
        const FamilyDescription& family = family_at(0);
        std::vector<std::string_view> known{"name"};
        for (int i = 0; i < family.option_count; ++i) known.push_back(family.options[i].name);
        for (int j = 0; j < family.parameter_count; ++j)
            if (!family.parameters[j].fitted_by_default) known.push_back(file_key(family.parameters[j]));
        known.push_back("molar_mass_g_per_mol");
        for (int j = 0; j < family.parameter_count; ++j)
            if (family.parameters[j].fitted_by_default) known.push_back(file_key(family.parameters[j]));
        for (int a = 0; a < family.alternative_count; ++a) known.push_back(family.alternatives[a].key);
        known.push_back("result");
        known.push_back("family");
        r.only(*t, where, known);
        if (const auto family = r.optional_string(*t, "family", where)) {
            const int index = family_index(*family);
            if (index < 0)
                r.fail(r.line(*t, "family"), where + " family", quoted_excerpt(*family) + " is not one of " + families_text());
            if (index != 0) {
                ModelChoice choice;
                choice.family = index;
                std::string error;
                component_model(choice, ParameterValues{}, error);
                r.fail(r.line(*t, "family"), where + " family", error);
            }
        }
        const auto name = r.optional_string(*t, "name", where);
        if (!name || name->empty()) r.fail(c.line, where, "name is missing");
        c.name = *name;
        // The name as messages quote it: a name may hold a line break.
        const std::string here = where + " " + escaped_text(c.name);
        c.model = read_component_terms(r, t, here, c.values);
        const ParameterMask inert = family.inert(c.model.options);
        for (int j = 0; j < family.parameter_count; ++j) {
            const ParameterInfo& info = family.parameters[j];
            if (!info.fitted_by_default) continue;
            const char* key = file_key(info);
            const AlternativeKey* alternative = nullptr;
            for (int a = 0; a < family.alternative_count; ++a)
                if (family.alternatives[a].parameter == j) alternative = &family.alternatives[a];
            const bool by_alternative = alternative != nullptr && t->contains(alternative->key);
            if (alternative != nullptr && by_alternative == t->contains(key))
                r.fail(c.line, here, std::string("give the segment size as ") + key + " or as " + alternative->key +
                                         ", one of them");
            const char* given_key = by_alternative ? alternative->key : key;
            const auto v = r.optional_number(*t, given_key, where);
            if (!v && !inert[j] && (info.accepted_min > 0.0 || info.accepted_min_open)) r.fail(c.line, here, std::string(given_key) + " is missing");
            c.values[j] = !v ? 0.0 : by_alternative ? alternative->to_parameter(*v) : *v;
            // The ranges of a pure fit's starts, each with the line of its key.
            if (!in_range(info, c.values[j]))
                r.fail(t->contains(given_key) ? r.line(*t, given_key) : c.line, here + " " + given_key,
                       shortest(c.values[j]) + (by_alternative ? alternative->note : "") +
                           " is outside the accepted range " + range_text(info));
        }
        if (const auto M = r.optional_number(*t, "molar_mass_g_per_mol", where)) {
            if (!(*M > 0.0) || !std::isfinite(*M))
                r.fail(r.line(*t, "molar_mass_g_per_mol"), here + " molar_mass_g_per_mol", "must be > 0 (finite)");
            c.molar_mass_g_per_mol = *M;
        }
        f.components.push_back(std::move(c));
    }
    const std::string where = "[mixture]";
    if (mixture == nullptr) return;  // k_ij = 0, fitted
    f.mixture.line = r.line_of(*mixture);
    r.only(*mixture, where, {"kij", "kij_a", "kij_b", "vapour_weight"});
    // [mixture.kij] of named pairs: a table that holds neither of the
    // constant form's keys start and fixed (an empty one is the constant
    // form's, started at 0, and one with start or fixed keeps its checks, a
    // misspelt key an unknown key, as they were).
    if (const toml::table* kij = mixture->get("kij") ? mixture->get("kij")->as_table() : nullptr) {
        const bool named = !kij->empty() && !kij->contains("start") && !kij->contains("fixed");
        if (named) {
            read_pairs(r, *kij, f);
            if (mixture->contains("kij_a") || mixture->contains("kij_b"))
                r.fail(f.mixture.line, where, "kij_a and kij_b are a binary's k_ij = a + b/T: give a pair's as { a = ..., b_K = ... } in [mixture.kij]");
            read_vapour_weight(r, *mixture, f);
            return;
        }
    }
    const bool binary_keys = mixture->contains("kij") || mixture->contains("kij_a") || mixture->contains("kij_b");
    if (binary_keys && f.components.size() != 2)
        r.fail(f.mixture.line, where,
               "kij, kij_a and kij_b are the k_ij of a binary: a mixture of " + std::to_string(f.components.size()) +
                   " components names each pair in [mixture.kij] (\"" + f.components[0].name + "-" +
                   f.components[1].name + "\" = { start = 0 })");
    if (mixture->contains("kij") && (mixture->contains("kij_a") || mixture->contains("kij_b")))
        r.fail(f.mixture.line, where, "kij is the constant form; kij_a and kij_b the form a + b/T: give one form");
    if (mixture->contains("kij_b") && !mixture->contains("kij_a"))
        r.fail(f.mixture.line, where, "kij_b needs kij_a (k_ij = a + b/T)");
    f.mixture.inverse_T = mixture->contains("kij_b");
    int fixed = 0, given = 0;
    for (const char* key : {"kij", "kij_a", "kij_b"}) {
        const toml::node* n = mixture->get(key);
        if (n == nullptr) continue;
        ++given;
        const std::string here = where + " " + key;
        double start = 0.0;
        if (const toml::table* t = n->as_table()) {
            r.only(*t, here, {"start", "fixed"});
            if (const toml::node* s = t->get("start")) start = r.number(*s, here + " start");
            if (r.optional_bool(*t, "fixed", here).value_or(false)) ++fixed;
        } else {
            start = r.number(*n, here);
        }
        (std::string(key) == "kij_b" ? f.mixture.kij_b_K_start : f.mixture.kij_a_start) = start;
    }
    if (fixed > 0 && fixed != given)
        r.fail(f.mixture.line, where, "fix all of the interaction parameter or none of it");
    f.mixture.fixed = fixed > 0;
    read_vapour_weight(r, *mixture, f);
}

void read_vapour_weight(const Reader& r, const toml::table& mixture_table, FitFile& f) {
    const std::string where = "[mixture]";
    const toml::table* mixture = &mixture_table;
    if (const auto w = r.optional_number(*mixture, "vapour_weight", where)) {
        if (!(*w >= 0.0)) r.fail(r.line(*mixture, "vapour_weight"), where + " vapour_weight", "must be >= 0");
        if (*w != 0.0 && !(*w >= weight_min && *w <= weight_max))
            r.fail(r.line(*mixture, "vapour_weight"), where + " vapour_weight",
                   shortest(*w) + " is outside the accepted range " + shortest(weight_min) + " to " +
                       shortest(weight_max) + " (or 0: no vapour compositions)");
        f.mixture.vapour_weight = *w;
    }
}

void read_data(const Reader& r, const toml::table& root, FitFile& f) {
    const toml::node* node = root.get("data");
    if (node == nullptr) return;  // a model alone (vlefit properties); a fit needs data
    const toml::array* entries = node->as_array();
    if (entries == nullptr || entries->empty())
        r.fail(r.line_of(*node), "data", "must be [[data]] tables, each with a file");
    const std::string folder = folder_of(r.file());
    for (const toml::node& e : *entries) {
        const toml::table* t = e.as_table();
        if (t == nullptr) r.fail(r.line_of(e), "[[data]]", "must be a table with a file");
        const std::string where = "[[data]]";
        r.only(*t, where, {"file", "weight", "T_min_K", "T_max_K", "sets", "properties", "uncertainty", "compound",
                           "compounds", "uncertainty_floor", "uncertainty_scale", "kind"});
        DataFileEntry d;
        d.line = r.line_of(e);
        const auto file = r.optional_string(*t, "file", where);
        if (!file || file->empty()) r.fail(d.line, where, "file is missing");
        d.file = *file;
        d.path = relative_to(folder, *file);
        d.weight = r.optional_number(*t, "weight", where);
        if (d.weight && !(*d.weight > 0.0)) r.fail(r.line(*t, "weight"), where + " weight", "must be > 0");
        if (d.weight && !(*d.weight >= weight_min && *d.weight <= weight_max))
            r.fail(r.line(*t, "weight"), where + " weight",
                   shortest(*d.weight) + " is outside the accepted range " + shortest(weight_min) + " to " +
                       shortest(weight_max));
        const bool thermoml = is_thermoml_name(*file);
        d.thermoml = thermoml;
        if (f.is_mixture()) {
            // A mixture's ThermoML file: the compounds of its components, by
            // default their names.
            if (t->contains("compound"))
                r.fail(r.line(*t, "compound"), where + " compound",
                       "a mixture's ThermoML file takes compounds = [...], one per component");
            if (const toml::node* list = t->get("compounds")) {
                if (!thermoml)
                    r.fail(r.line_of(*list), where + " compounds", "is for a ThermoML file (a name ending in .xml)");
                const toml::array* a = list->as_array();
                if (a == nullptr || a->size() != f.components.size())
                    r.fail(r.line_of(*list), where + " compounds",
                           "must name " + std::to_string(f.components.size()) + " compounds, one per [[component]]");
                for (const toml::node& n : *a) {
                    const auto* text = n.as_string();
                    if (text == nullptr || text->get().empty())
                        r.fail(r.line_of(n), where + " compounds", "must be the compounds' names (strings)");
                    d.compounds.push_back(text->get());
                }
            } else if (thermoml) {
                for (const ComponentEntry& c : f.components) d.compounds.push_back(c.name);
            }
        } else if (t->contains("compounds")) {
            r.fail(r.line(*t, "compounds"), where + " compounds", "is for a mixture's ThermoML file; a pure fluid's takes compound");
        } else if (const auto compound = r.optional_string(*t, "compound", where)) {
            if (!thermoml)
                r.fail(r.line(*t, "compound"), where + " compound", "is for a ThermoML file (a name ending in .xml)");
            if (compound->empty()) r.fail(r.line(*t, "compound"), where + " compound", "must name a compound");
            d.compound = *compound;
        } else if (thermoml) {
            r.fail(d.line, where, "compound is missing: a ThermoML file holds data of several compounds (give a name, "
                                  "CAS number, InChI or InChIKey)");
        }
        if (const auto scale = r.optional_number(*t, "uncertainty_scale", where)) {
            if (!(*scale > 0.0 && *scale <= 1e6))
                r.fail(r.line(*t, "uncertainty_scale"), where + " uncertainty_scale", "must be within 0 to 1e6 (and not 0)");
            d.uncertainty_scale = *scale;
        }
        if (const auto floor = r.optional_number(*t, "uncertainty_floor", where)) {
            if (!(*floor >= 0.0 && *floor < 1.0))
                r.fail(r.line(*t, "uncertainty_floor"), where + " uncertainty_floor",
                       "must be a relative uncertainty within 0 to 1 (0.001: 0.1 % of the value)");
            d.uncertainty_floor = *floor;
        }
        d.T_min_K = r.optional_number(*t, "T_min_K", where);
        d.T_max_K = r.optional_number(*t, "T_max_K", where);
        if (d.T_min_K && d.T_max_K && !(*d.T_min_K < *d.T_max_K))
            r.fail(r.line(*t, "T_max_K"), where, "T_min_K must be below T_max_K");
        // A set is named as the documents name it or by its column's prefix
        // ("psat", "rhoL", "hvap", ...).
        const auto set_name = [&](const std::string& given, int line, const std::string& key) {
            static const std::pair<const char*, const char*> prefixes[] = {
                {"psat", "vapour_pressure"}, {"rhoL", "liquid_density"}, {"rhoV", "vapour_density"},
                {"hvap", "enthalpy_of_vaporization"}, {"wL", "liquid_speed_of_sound"}, {"cpL", "liquid_heat_capacity"},
                {"rho", "density"}, {"w", "speed_of_sound"}, {"B", "second_virial"}};
            std::string name = given;
            for (const auto& [prefix, kind_name] : prefixes)
                if (name == prefix) name = kind_name;
            std::string known;
            bool found = false;
            for (const DataKind* kind : data_set_kinds) {
                if (kind->state == KindState::critical_point) continue;  // [targets], not data files
                known += (known.empty() ? "" : ", ") + std::string(kind->name);
                found = found || name == kind->name;
            }
            if (!found)
                r.fail(line, where + " " + key,
                       quoted_excerpt(given) + " is not a kind of data (known: " + known +
                           "; or a column's prefix: psat, rhoL, rhoV, hvap, wL, cpL, rho, w, B)");
            return name;
        };
        if (t->get("sets") != nullptr && t->get("properties") != nullptr)
            r.fail(r.line(*t, "properties"), where + " properties", "is another name of sets: give one of them");
        const char* sets_key = t->get("properties") != nullptr ? "properties" : "sets";
        if (const toml::node* sets = t->get(sets_key)) {
            d.sets_line = r.line_of(*sets);
            const toml::array* list = sets->as_array();
            if (list == nullptr || list->empty())
                r.fail(d.sets_line, where + " " + sets_key, "must be a list of set names, such as [\"vapour_pressure\", \"enthalpy_of_vaporization\"]");
            for (const toml::node& n : *list) {
                if (!n.is_string()) r.fail(r.line_of(n), where + " " + sets_key, "must be set names, not " + Reader::type_name(n));
                d.sets.push_back(set_name(n.as_string()->get(), r.line_of(n), sets_key));
            }
        }
        if (const toml::node* u = t->get("uncertainty")) {
            const toml::table* table = u->as_table();
            if (table == nullptr || table->empty())
                r.fail(r.line_of(*u), where + " uncertainty",
                       "must be a table of set names and uncertainties in their units, such as { B = 2.0 } (cm3/mol)");
            for (const auto& [key, value] : *table) {
                const std::string given(key.str());
                const int line = r.line_of(value);
                const std::string name = set_name(given, line, "uncertainty");
                const double v = r.number(value, where + " uncertainty " + given);
                if (!(v > 0.0)) r.fail(line, where + " uncertainty " + given, "must be > 0 (it weighs the points by 1/u^2)");
                for (const DataFileEntry::KindUncertainty& earlier : d.uncertainties)
                    if (earlier.set == name) r.fail(line, where + " uncertainty " + given, "names " + name + " twice");
                d.uncertainties.push_back({name, v, line});
            }
        }
        if (const auto kind = r.optional_string(*t, "kind", where)) {
            d.mixture_kind_line = r.line(*t, "kind");
            if (!f.is_mixture())
                r.fail(d.mixture_kind_line, where + " kind", "is a mixture fit's kind of data (a pure fit's are its sets)");
            static const char* kinds[] = {"bubble_pressure", "bubble_temperature", "dew_pressure", "dew_temperature",
                                          "liquid_liquid"};
            bool known = false;
            for (const char* k : kinds) known = known || *kind == k;
            if (!known)
                r.fail(d.mixture_kind_line, where + " kind",
                       quoted_excerpt(*kind) + " is not a kind of mixture data (known: bubble_pressure, "
                       "bubble_temperature, dew_pressure, dew_temperature, liquid_liquid)");
            d.mixture_kind = *kind;
        }
        f.data.push_back(std::move(d));
    }
}

void read_settings(const Reader& r, const toml::table& root, FitFile& f) {
    const toml::table* t = r.table(root, "fit", "[fit]");
    if (t == nullptr) return;
    const std::string where = "[fit]";
    r.only(*t, where, {"starts", "tolerance", "max_iterations", "bootstrap", "seed", "bounded", "loss", "loss_scale"});
    if (const auto n = r.optional_integer(*t, "starts", where)) {
        if (*n < 1 || *n > 1000) r.fail(r.line(*t, "starts"), where + " starts", "must be within 1 to 1000");
        f.fit.starts = static_cast<int>(*n);
    }
    if (const auto tol = r.optional_number(*t, "tolerance", where)) {
        if (!(*tol > 0.0 && *tol < 1.0)) r.fail(r.line(*t, "tolerance"), where + " tolerance", "must be within 0 to 1");
        f.fit.tolerance = *tol;
    }
    if (const auto n = r.optional_integer(*t, "max_iterations", where)) {
        if (*n < 1 || *n > lim::max_iterations_max)
            r.fail(r.line(*t, "max_iterations"), where + " max_iterations",
                   "must be within 1 to " + std::to_string(lim::max_iterations_max));
        f.fit.max_iterations = static_cast<int>(*n);
    }
    if (const auto n = r.optional_integer(*t, "bootstrap", where)) {
        if (*n < 20 || *n > 100000) r.fail(r.line(*t, "bootstrap"), where + " bootstrap", "must be within 20 to 100000");
        f.fit.bootstrap = static_cast<int>(*n);
    }
    if (const auto n = r.optional_integer(*t, "seed", where)) {
        if (*n < 0) r.fail(r.line(*t, "seed"), where + " seed", "must be >= 0");
        f.fit.seed = static_cast<std::uint64_t>(*n);
    }
    f.fit.bounded = r.optional_bool(*t, "bounded", where);
    if (const auto loss = r.optional_string(*t, "loss", where)) {
        if (*loss != "linear" && *loss != "soft_l1" && *loss != "huber" && *loss != "cauchy")
            r.fail(r.line(*t, "loss"), where + " loss",
                   quoted_excerpt(*loss) + ": must be \"linear\" (least squares), \"soft_l1\", \"huber\" or \"cauchy\"");
        f.fit.loss = *loss;
        f.fit.loss_line = r.line(*t, "loss");
    }
    if (const auto scale = r.optional_number(*t, "loss_scale", where)) {
        if (!(*scale > 0.0)) r.fail(r.line(*t, "loss_scale"), where + " loss_scale", "must be > 0");
        // Below it the losses' residuals, of the order of C or sqrt(C |f|),
        // have squares that are not normal doubles: the sum of squares
        // loses its digits or vanishes, and the fit cannot move.
        if (*scale < min_loss_scale)
            r.fail(r.line(*t, "loss_scale"), where + " loss_scale",
                   shortest(*scale) + " is below 1e-150: the squares of the rescaled residuals would underflow");
        if (f.fit.loss == "linear")
            r.fail(r.line(*t, "loss_scale"), where + " loss_scale",
                   "is the scale of a robust loss: give loss = \"soft_l1\", \"huber\" or \"cauchy\" with it");
        f.fit.loss_scale = *scale;
    }
}

// [targets]: the model's critical point, each as { value = ..., uncertainty = ... }.
// The critical temperature within the data's temperatures (up to T_max),
// each uncertainty within the accepted relative range.
void read_targets(const Reader& r, const toml::table& root, FitFile& f) {
    const toml::table* t = r.table(root, "targets", "[targets]");
    if (t == nullptr) return;
    const std::string where = "[targets]";
    r.only(*t, where, {"Tc_K", "pc_kPa"});
    for (const auto& [key, target] : {std::pair<const char*, std::optional<FitTarget>*>{"Tc_K", &f.targets.Tc_K},
                                      {"pc_kPa", &f.targets.pc_kPa}}) {
        const std::string at = where + " " + key;
        const toml::table* entry = r.table(*t, key, at);
        if (entry == nullptr) {
            if (t->get(key) != nullptr) r.fail(r.line(*t, key), at, "must be a table");
            continue;
        }
        r.only(*entry, at, {"value", "uncertainty"});
        const auto value = r.optional_number(*entry, "value", at);
        const auto u = r.optional_number(*entry, "uncertainty", at);
        const int line = r.line(*t, key);
        if (!value) r.fail(line, at, "value is missing (" + std::string(key) + " = { value = ..., uncertainty = ... })");
        if (!u) r.fail(line, at, "uncertainty is missing (" + std::string(key) + " = { value = ..., uncertainty = ... })");
        if (!(*value > 0.0)) r.fail(r.line(*entry, "value"), at + " value", "must be > 0");
        if (std::string(key) == "Tc_K" && !(*value <= lim::T_max))
            r.fail(r.line(*entry, "value"), at + " value",
                   shortest(*value) + " is outside the accepted range 0 to " + shortest(lim::T_max) + " K");
        if (!(*u > 0.0)) r.fail(r.line(*entry, "uncertainty"), at + " uncertainty", "must be > 0");
        if (!relative_uncertainty_accepted(*u, *value))
            r.fail(r.line(*entry, "uncertainty"), at + " uncertainty",
                   shortest(*u) + " for the value " + shortest(*value) + " " + relative_uncertainty_range);
        *target = FitTarget{*value, *u, line};
    }
}

void read_outputs(const Reader& r, const toml::table& root, FitFile& f) {
    const toml::table* t = r.table(root, "output", "[output]");
    if (t == nullptr) return;
    const std::string where = "[output]";
    r.only(*t, where, {"json", "csv", "plot", "html", "export"});
    const std::string folder = folder_of(r.file());
    for (const auto& [key, target] : {std::pair<const char*, std::string*>{"json", &f.output.json},
                                      {"csv", &f.output.csv},
                                      {"plot", &f.output.plot},
                                      {"html", &f.output.html}}) {
        const auto path = r.optional_string(*t, key, where);
        if (!path) continue;
        if (path->empty()) r.fail(r.line(*t, key), where + " " + key, "must name a file");
        *target = relative_to(folder, *path);
        f.output.named.push_back({key, "", *path, r.line(*t, key)});
    }
    const toml::node* exports = t->get("export");
    if (exports == nullptr) return;
    const auto add = [&](const toml::node& n) {
        if (!n.is_string())
            r.fail(r.line_of(n), where + " export", "must be \"FORMAT:FILE\" texts, not " + Reader::type_name(n));
        const std::string text = n.as_string()->get();
        const size_t colon = text.find(':');
        if (colon == std::string::npos || colon + 1 == text.size())
            r.fail(r.line_of(n), where + " export", quoted_excerpt(text) + " is not FORMAT:FILE");
        f.output.exports.push_back(text.substr(0, colon + 1) + relative_to(folder, text.substr(colon + 1)));
        f.output.named.push_back({"export", text.substr(0, colon), text.substr(colon + 1), r.line_of(n)});
    };
    if (const toml::array* list = exports->as_array()) {
        for (const toml::node& n : *list) add(n);
    } else {
        add(*exports);
    }
}

// The kind of data a data file's column is fitted as; null for cp0 (a
// property of the ideal gas, which the fit takes from [model] cp0).
// Every quantity of a table's columns.
constexpr data::Quantity all_quantities[] = {
    data::Quantity::temperature,       data::Quantity::vapour_pressure,
    data::Quantity::liquid_density,    data::Quantity::vapour_density,
    data::Quantity::enthalpy_of_vaporization, data::Quantity::liquid_speed_of_sound,
    data::Quantity::liquid_heat_capacity, data::Quantity::density,
    data::Quantity::speed_of_sound,    data::Quantity::second_virial,
    data::Quantity::ideal_gas_heat_capacity, data::Quantity::pressure,
};

const DataKind* fitted_kind(data::Quantity q) {
    switch (q) {
        case data::Quantity::vapour_pressure: return &vapour_pressure_kind;
        case data::Quantity::liquid_density: return &liquid_density_kind;
        case data::Quantity::vapour_density: return &vapour_density_kind;
        case data::Quantity::enthalpy_of_vaporization: return &enthalpy_of_vaporization_kind;
        case data::Quantity::liquid_speed_of_sound: return &liquid_speed_of_sound_kind;
        case data::Quantity::liquid_heat_capacity: return &liquid_heat_capacity_kind;
        case data::Quantity::density: return &density_kind;
        case data::Quantity::speed_of_sound: return &speed_of_sound_kind;
        case data::Quantity::second_virial: return &second_virial_kind;
        default: return nullptr;
    }
}

LossForm loss_form(const std::string& name) {
    if (name == "soft_l1") return LossForm::soft_l1;
    if (name == "huber") return LossForm::huber;
    if (name == "cauchy") return LossForm::cauchy;
    return LossForm::linear;
}

}  // namespace


FitFile parse_fit_file(const std::string& text, const std::string& path) {
    const Reader r(path);
    // What toml++ must not be given (toml_check.hpp).
    const TomlCheck checked = check_toml_text(text);
    if (!checked.ok())
        throw FitFileError(path + ", line " + std::to_string(checked.line) + ", column " +
                           std::to_string(checked.column) + ": not a TOML file: " + checked.error);
    toml::table root;
    try {
        root = toml::parse(checked.text, path);
    } catch (const toml::parse_error& e) {
        // Its description may quote the file: escaped and short.
        std::string description = escaped_text(e.description());
        if (description.size() > 200) description = description.substr(0, 200) + "...";
        r.fail(static_cast<int>(e.source().begin.line), "", "not a TOML file: " + description);
    }
    r.only(root, "the file", {"model", "parameters", "data", "fit", "targets", "output", "component", "mixture"});
    FitFile f;
    f.path = path;
    read_mixture(r, root, f);
    if (!f.is_mixture()) {
        read_model(r, root, f);
        read_parameters(r, root, f);
    }
    read_data(r, root, f);
    read_settings(r, root, f);
    read_targets(r, root, f);
    read_outputs(r, root, f);
    if (f.name.empty()) f.name = fs::path(path).stem().string();
    return f;
}

FitFile read_fit_file(const std::string& path, const std::atomic<int>* stop) {
    const InputText text = read_input_file(path, InputKind::fit_file, NamedBy::command_line, stop);
    if (!text.ok()) {
        FitFileError error(text.message(path));
        error.stopped = text.status == InputText::Status::stopped;
        throw error;
    }
    return parse_fit_file(text.text, path);
}

FitFileInputs make_fit_file_inputs(const FitFile& file) {
    if (file.data.empty()) throw FitFileError(file.path + ": no [[data]] entry: at least one data file is needed");
    FitFileInputs made;
    RunInputs& inputs = made.inputs;
    inputs.model = file.model;
    if (file.fit.tolerance) inputs.solve.tolerance = *file.fit.tolerance;
    if (file.fit.max_iterations) inputs.solve.max_iterations = *file.fit.max_iterations;
    // A parameter not fitted by default: fitted from its start when
    // [parameters] gives it, otherwise held at [model]'s value (which its
    // slot then also holds).
    const FamilyDescription& family = file.model.description();
    for (int j = 0; j < family.parameter_count; ++j) {
        const ParameterSetting& p = file.parameters[static_cast<size_t>(j)];
        if (family.parameters[j].fitted_by_default) {
            inputs.start[static_cast<size_t>(j)] = p.start.value_or(0.0);
        } else {
            inputs.fitted[static_cast<size_t>(j)] = p.line != 0;
            inputs.start[static_cast<size_t>(j)] = p.line != 0 ? p.start.value_or(0.0) : file.held[static_cast<size_t>(j)];
        }
    }
    inputs.molecular_weight = file.molar_mass_g_per_mol;

    data::ReadOptions options;
    if (file.molar_mass_g_per_mol > 0.0) options.molar_mass_g_per_mol = file.molar_mass_g_per_mol;
    // The weight each kind was given, and by which file, so that two files
    // of one kind cannot ask for different weights.
    std::array<const DataFileEntry*, data_kind_count> weighted_by{};
    for (const DataFileEntry& entry : file.data) {
        // Only the columns fitted are read: those by default, or those named
        // by `sets` (a column that is not fitted may hold anything).
        options.columns = entry.sets.empty() ? data::ReadOptions::Columns::by_default : data::ReadOptions::Columns::named;
        options.quantities.clear();
        for (const std::string& name : entry.sets)
            for (data::Quantity q : all_quantities)
                if (const DataKind* kind = fitted_kind(q); kind != nullptr && name == kind->name) {
                    options.quantities.push_back(q);
                    if (kind->state == KindState::single_phase) options.quantities.push_back(data::Quantity::pressure);
                }
        data::DataTable table;
        std::string doi;
        try {
            if (!entry.compound.empty()) {
                const data::ThermoMLData measured = data::read_thermoml(entry.path, entry.compound, options.molar_mass_g_per_mol);
                doi = measured.doi;
                table = data::thermoml_table(measured);
            } else {
                table = data::read_data_table(entry.path, options);
            }
        } catch (const data::DataError& e) {
            throw FitFileError(std::string(e.what()) + " (the [[data]] of " + file.path + ", line " +
                               std::to_string(entry.line) + ")");
        }
        size_t kept = 0;
        for (const data::DataSet& set : table.sets) {
            // A column read but fitted only when asked (a WebBook page's
            // caloric columns) is passed over; cp0 is never a data set.
            const DataKind* kind = fitted_kind(set.quantity);
            if (kind == nullptr) continue;
            const bool asked = std::find(entry.sets.begin(), entry.sets.end(), kind->name) != entry.sets.end();
            if (entry.sets.empty() ? !set.by_default : !asked) continue;
            const size_t k = kind_position(*kind);
            if (set.undefined_rows > 0)
                made.warnings.push_back(make_warning(
                    "undefined-values",
                    entry.path + ", column " + std::to_string(set.column) + " (" + quoted_excerpt(set.header) +
                        "): " + std::to_string(set.undefined_rows) + (set.undefined_rows == 1 ? " row is" : " rows are") +
                        " \"undefined\" and left out of the " + kind->plural));
            if (kind->needs_heat_capacity && (!file.cp0.given() || !(file.molar_mass_g_per_mol > 0.0)))
                throw FitFileError(entry.path + ", line " + std::to_string(table.header_line) + ", column " +
                                   std::to_string(set.column) + " (" + quoted_excerpt(set.header) + "): " + kind->plural +
                                   " need the ideal-gas heat capacity and the molar mass: give [model] cp0 = { form = "
                                   "..., coefficients = [...] } and molar_mass_g_per_mol in " + file.path +
                                   ", or name the kinds to fit with sets = [...] (the [[data]] of line " +
                                   std::to_string(entry.line) + ")");
            if (kind->state == KindState::single_phase && set.p_kPa.size() != set.values.size())
                throw FitFileError(entry.path + ", line " + std::to_string(table.header_line) + ", column " +
                                   std::to_string(set.column) + " (" + quoted_excerpt(set.header) + "): " + kind->plural +
                                   " are states at (T, p): the file needs a pressure column p_kPa (or p_MPa, p_bar)"
                                   " (the [[data]] of " + file.path + ", line " + std::to_string(entry.line) + ")");
            DataSet& target = inputs.sets[k];
            for (size_t i = 0; i < set.values.size(); ++i) {
                const double T = set.T_K[i];
                if ((entry.T_min_K && T < *entry.T_min_K) || (entry.T_max_K && T > *entry.T_max_K)) continue;
                std::optional<double> u;
                if (!set.uncertainties.empty() && !std::isnan(set.uncertainties[i]))
                    u = std::max(set.uncertainties[i] * entry.uncertainty_scale,
                                 entry.uncertainty_floor * std::fabs(set.values[i]));
                if (!u)
                    for (const DataFileEntry::KindUncertainty& given : entry.uncertainties)
                        if (given.set == kind->name) u = given.value;
                const bool is_density = kind == &liquid_density_kind || kind == &vapour_density_kind || kind == &density_kind;
                if (!(T <= lim::T_max) || !(set.values[i] <= (is_density ? lim::rho_max : 1e300)))
                    throw FitFileError(entry.path + ", line " + std::to_string(set.lines[i]) + ", column " +
                                       std::to_string(set.column) + " (" + quoted_excerpt(set.header) + "): " +
                                       shortest(set.values[i]) + " at " + shortest(T) +
                                       " K is outside the accepted range (T up to " + shortest(lim::T_max) +
                                       " K, densities up to " + shortest(lim::rho_max) + " mol/cm3)");
                if (u && !(*u > 0.0))
                    throw FitFileError(entry.path + ", line " + std::to_string(set.lines[i]) + ", column " +
                                       std::to_string(set.uncertainty_column) + ": the uncertainty " + shortest(*u) +
                                       " of " + quoted_excerpt(set.header) + " at " + shortest(T) +
                                       " K must be > 0 (it weighs the point by 1/u^2)");
                if (u && !relative_uncertainty_accepted(*u, set.values[i]))
                    throw FitFileError(entry.path + ", line " + std::to_string(set.lines[i]) + ", column " +
                                       std::to_string(set.uncertainty_column) + ": the uncertainty " + shortest(*u) +
                                       " of \"" + set.header + "\" = " + shortest(set.values[i]) + " at " +
                                       shortest(T) + " K " + relative_uncertainty_range);
                target.points.emplace_back(T, set.values[i], u);
                made.sources[k].push_back({entry.path, set.lines[i], doi, entry.file});
                if (kind->state == KindState::single_phase) target.points.back().p_kPa = set.p_kPa[i];
                ++kept;
            }
            // A weight applies to a kind of data as a whole: every file of a
            // kind gives it the same (1 when none is given).
            const double w = entry.weight.value_or(1.0);
            if (const DataFileEntry* earlier = weighted_by[k]) {
                if (earlier->weight.value_or(1.0) != w)
                    throw FitFileError(file.path + ", line " + std::to_string(entry.line) + ": [[data]] weight: " +
                                       shortest(w) + (entry.weight ? "" : " (none given)") +
                                       " differs from the weight " + shortest(earlier->weight.value_or(1.0)) +
                                       " of " + earlier->file + " (line " + std::to_string(earlier->line) +
                                       "), which has " + data_set_kinds[k]->plural +
                                       " too: a weight applies to a kind of data");
            } else {
                weighted_by[k] = &entry;
                double& weight = k == vapour_pressure_set ? made.weight_p
                                 : k == liquid_density_set ? made.weight_rho
                                                           : target.weight;
                weight = w;
            }
        }
        for (const DataFileEntry::KindUncertainty& given : entry.uncertainties) {
            bool fitted = false;
            for (const data::DataSet& set : table.sets) {
                const DataKind* kind = fitted_kind(set.quantity);
                fitted = fitted || (kind != nullptr && given.set == kind->name &&
                                    (entry.sets.empty() ? set.by_default
                                                        : std::find(entry.sets.begin(), entry.sets.end(), given.set) !=
                                                              entry.sets.end()));
            }
            if (!fitted)
                throw FitFileError(file.path + ", line " + std::to_string(given.line) + ": [[data]] uncertainty: " +
                                   entry.file + " has no fitted column of " + given.set);
        }
        for (const std::string& name : entry.sets) {
            bool present = false;
            for (const data::DataSet& set : table.sets) {
                const DataKind* kind = fitted_kind(set.quantity);
                present = present || (kind != nullptr && name == kind->name);
            }
            if (!present)
                throw FitFileError(file.path + ", line " + std::to_string(entry.sets_line) + ": [[data]] sets: " +
                                   entry.file + " has no column of " + name);
        }
        if (kept == 0)
            throw FitFileError(file.path + ", line " + std::to_string(entry.line) + ": [[data]] " + entry.file +
                               ": no data point" +
                               (entry.T_min_K || entry.T_max_K ? " within T_min_K to T_max_K" : ""));
    }
    // A fit takes at most as many points of a kind as one table may hold, as
    // many as a deck given with arguments (a deck converts to a fit file).
    static_assert(data::max_data_rows == static_cast<size_t>(max_points_per_set_beyond_classic));
    for (size_t k = 0; k < data_kind_count; ++k)
        if (inputs.sets[k].points.size() > data::max_data_rows)
            throw FitFileError(file.path + ": " + std::to_string(inputs.sets[k].points.size()) + " " +
                               data_set_kinds[k]->plural + " from the data files: a fit takes at most " +
                               std::to_string(data::max_data_rows) + " points of a kind");
    // The critical point as targets, each one point with its uncertainty (T
    // the target critical temperature, or the highest data temperature).
    const double T_of_targets = file.targets.Tc_K ? file.targets.Tc_K->value : inputs.highest_T();
    for (const auto& [kind, target] : {std::pair<const DataKind*, const std::optional<FitTarget>*>{
                                           &critical_temperature_kind, &file.targets.Tc_K},
                                       {&critical_pressure_kind, &file.targets.pc_kPa}}) {
        if (!*target) continue;
        inputs.sets[kind_position(*kind)].points.emplace_back(T_of_targets, (*target)->value, (*target)->uncertainty);
        made.sources[kind_position(*kind)].push_back({file.path, 0, "", ""});
    }
    inputs.cp0 = file.cp0;
    inputs.loss.form = loss_form(file.fit.loss);
    if (file.fit.loss_scale) inputs.loss.scale = *file.fit.loss_scale;
    return made;
}

namespace {

// A TOML number that reads back to the same double.
std::string toml_number(double value) {
    std::string text = shortest(value);
    // TOML wants a digit before an exponent and no bare "inf"; finite values
    // from shortest() are already in that form ("1e-10", "21.6392").
    return text;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

ConvertedFit converted_fit(const RunInputs& inputs, const std::string& name) {
    ConvertedFit out;
    const FamilyDescription& family = inputs.family();
    std::ostringstream t;
    t << "# Converted from the deck " << name << ": fitting this file gives the deck's fit.\n\n";
    t << "[model]\n";
    t << "name = " << quoted(name) << "\n";
    if (inputs.model.family != 0) t << "family = " << quoted(family.name) << "\n";
    for (int i = 0; i < family.option_count; ++i)
        t << family.options[i].name << " = \"" << family.options[i].choices[inputs.model.options[i]] << "\"\n";
    // The held values, but those the model has no term for (which a fit
    // file may not give).
    ParameterMask held{};
    for (int j = 0; j < family.parameter_count; ++j) held[j] = !family.parameters[j].fitted_by_default;
    for (int tries = 0; tries < family.parameter_count && family.check_held != nullptr; ++tries) {
        const InputProblem problem = family.check_held(inputs.model.options, held, inputs.start, ParameterMask{});
        if (problem.message.empty() || problem.parameter < 0 || problem.in_where) break;
        held[problem.parameter] = false;
    }
    for (int j = 0; j < family.parameter_count; ++j)
        if (held[j]) t << file_key(family.parameters[j]) << " = " << toml_number(inputs.start[j]) << "\n";
    if (inputs.molecular_weight > 0.0) t << "molar_mass_g_per_mol = " << toml_number(inputs.molecular_weight) << "\n";
    t << "\n[parameters]\n";
    for (int j = 0; j < family.parameter_count; ++j)
        if (family.parameters[j].fitted_by_default)
            t << file_key(family.parameters[j]) << " = " << toml_number(inputs.start[j]) << "\n";

    const auto data_file = [&](size_t k, const char* file, const char* header) {
        const std::vector<DataPoint>& points = inputs.sets[k].points;
        if (points.empty()) return;
        std::string text = std::string("T_K,") + header + "\n";
        for (const DataPoint& p : points) text += toml_number(p.T) + "," + toml_number(p.value) + "\n";
        out.data_files.push_back({file, text});
        t << "\n[[data]]\nfile = " << quoted(file) << "\n";
    };
    data_file(vapour_pressure_set, "vapour_pressure.csv", "psat_kPa");
    data_file(liquid_density_set, "liquid_density.csv", "rhoL_mol_per_cc");
    t << "\n[fit]\n";
    t << "tolerance = " << toml_number(inputs.solve.tolerance) << "\n";
    t << "max_iterations = " << inputs.solve.max_iterations << "\n";
    out.fit_file = t.str();
    return out;
}

std::string parameter_range_error(const FamilyDescription& family, const ParameterValues& values) {
    for (int j = 0; j < family.parameter_count; ++j) {
        const ParameterInfo& p = family.parameters[j];
        if (!p.fitted_by_default || in_range(p, values[j])) continue;
        return std::string(p.name) + " = " + shortest(values[j]) + " is outside the accepted range " + range_text(p);
    }
    return {};
}

}  // namespace vlefit
