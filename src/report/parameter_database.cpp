// The shipped parameter database (see parameter_database.hpp).
#include "report/parameter_database.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "input/input_file.hpp"
#include "input/text_excerpt.hpp"

namespace vlefit {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Names are compared in this form. Only blanks at the two ends go, inner ones count, and only
// ASCII letters are lowered, so bytes of other scripts pass unchanged. " Carbon Dioxide" becomes
// "carbon dioxide".
std::string lower_trimmed(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t");
    // A text of nothing but blanks has b at npos, and substr would throw for that position, so it
    // is turned into an empty string first.
    std::string out = b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Levenshtein distance of two short names.
size_t edit_distance(const std::string& a, const std::string& b) {
    // One row of the distance table is enough: before round i, row[j] is the distance between the
    // first i - 1 characters of a and the first j of b. The starting row is the distance from an
    // empty text, j insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            // Here row[j] is still the previous round's value, row[j - 1] already this round's,
            // and diagonal the previous round's value at j - 1, saved before it was overwritten.
            // The three candidates are dropping a character of a, inserting one of b, and pairing
            // the two, free when they are equal. "ethane" to "methane" gives 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Never returning is what lets callers use an iterator or index right after the check that calls
// this, without an else branch.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ParameterDatabaseError(where + ": " + what);
}

std::string string_member(const json& j, const char* key, const std::string& where) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) fail(where, std::string("\"") + key + "\" is missing or not a string");
    return it->get<std::string>();
}

}  // namespace

namespace {

// Turns one file's text into entries, all or nothing: the first bad entry throws and the good ones
// before it are lost. A value() call on a member of the wrong type throws the JSON library's own
// exception, which parse_parameter_database translates.
std::vector<DatabaseEntry> parse_entries(std::string_view text, const std::string& path) {
    const std::string file = escaped_text(path);
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        fail(file, "not JSON (" + std::string(e.what()) + ")");
    }
    // The object test has to come first, since value() throws on anything else. A missing key
    // yields null, which equals no string, so it is refused like a wrong one.
    if (!doc.is_object() || doc.value("format", json()) != json("vlefit parameter database"))
        fail(file, "not a parameter database file (\"format\": \"vlefit parameter database\")");
    if (doc.value("version", json()) != json(1)) fail(file, "this program reads version 1");
    const std::string family_name = string_member(doc, "family", file);
    const int family = family_index(family_name);
    if (family < 0) fail(file, "\"family\" is " + quoted_excerpt(family_name) + ", not a model family of this program");
    const json defaults = doc.value("model", json::object());
    if (!defaults.is_object()) fail(file, "\"model\" is not an object");
    const auto entries = doc.find("entries");
    if (entries == doc.end() || !entries->is_array()) fail(file, "\"entries\" is missing or not an array");
    const FamilyDescription& description = family_at(family);

    // What the entries of a file share. Each entry starts as a copy of this, and source is the
    // bare file name: "data/alkanes.json" gives "alkanes".
    DatabaseEntry common;
    common.source = fs::path(path).stem().string();
    common.reference = string_member(doc, "reference", file);
    common.doi = doc.value("doi", std::string());

    std::vector<DatabaseEntry> out;
    for (size_t k = 0; k < entries->size(); ++k) {
        const json& e = (*entries)[k];
        // Messages count entries from 1. Once the name is known it is appended, so later messages
        // carry both.
        std::string where = file + ", entry " + std::to_string(k + 1);
        if (!e.is_object()) fail(where, "not an object");
        DatabaseEntry entry = common;
        const std::string name = string_member(e, "name", where);
        where += " (" + quoted_excerpt(name) + ")";
        if (const auto a = e.find("aliases"); a != e.end()) {
            if (!a->is_array()) fail(where, "\"aliases\" is not an array");
            for (const json& alias : *a) {
                if (!alias.is_string()) fail(where, "an alias is not a string");
                entry.aliases.push_back(alias.get<std::string>());
            }
        }
        entry.cas = e.value("cas", std::string());
        // The entry as a parameter record of the file's family: its model
        // over the file's, its parameters with alternative keys converted.
        json model = defaults;
        if (const auto m = e.find("model"); m != e.end()) {
            if (!m->is_object()) fail(where, "\"model\" is not an object");
            // The merge is by whole key: an entry's value replaces the file's one, and keys the
            // entry leaves out keep the file's. It works on a copy, so one entry's changes do not
            // reach the next.
            for (auto it = m->begin(); it != m->end(); ++it) model[it.key()] = it.value();
        }
        const auto p = e.find("parameters");
        if (p == e.end() || !p->is_object()) fail(where, "\"parameters\" is missing or not an object");
        json parameters = json::object();
        for (auto it = p->begin(); it != p->end(); ++it) {
            const AlternativeKey* alternative = nullptr;
            for (int a = 0; a < description.alternative_count; ++a)
                if (it.key() == description.alternatives[a].key) alternative = &description.alternatives[a];
            if (alternative == nullptr) {
                // A key that is not an alternative one goes into the record as it stands, its
                // value unchecked here.
                parameters[it.key()] = it.value();
                continue;
            }
            // Zero and negative values are refused before the conversion function sees them.
            if (!it->is_number() || !(it->get<double>() > 0.0)) fail(where, it.key() + " is not a positive number");
            parameters[record_key(description.parameters[alternative->parameter])] =
                alternative->to_parameter(it->get<double>());
        }
        // Parameters without influence under the options (association ones
        // of a fluid without sites) are 0 when the entry leaves them out.
        ModelChoice choice;
        // This choice serves only to find the parameters without influence. A model value that is
        // not a string or not a known choice leaves the default here, while the record below still
        // receives the model as written.
        choice.family = family;
        choice.options = description.default_options();
        for (int i = 0; i < description.option_count; ++i) {
            const auto c = model.find(description.options[i].name);
            if (c != model.end() && c->is_string()) {
                const int index = choice_index(description.options[i], c->get<std::string>());
                if (index >= 0) choice.options[i] = index;
            }
        }
        const ParameterMask inert = description.inert(choice.options);
        for (int j = 0; j < description.parameter_count; ++j) {
            const ParameterInfo& info = description.parameters[j];
            // Just the parameters that are fitted by default and inert under these options are
            // filled in. Any other missing one stays missing, so that the record parser is given
            // the gap and not an invented zero.
            if (!info.fitted_by_default || !inert[j]) continue;
            if (!parameters.contains(record_key(info))) parameters[record_key(info)] = 0.0;
        }
        // The entry is rebuilt as a record text and read by parse_parameter_record, so the rules
        // for records are kept in that one place. A molar mass left out is passed on as 0.
        json record = {{"format", "vlefit parameters"},
                       {"version", 1},
                       {"name", name},
                       {"molar_mass_g_per_mol", e.value("molar_mass_g_per_mol", 0.0)},
                       {"family", family_name},
                       {"model", model},
                       {"parameters", parameters}};
        // The default family's records carry no "family" key.
        if (family == 0) record.erase("family");
        // The parser is given the entry's place for its messages, so its text is passed on without
        // a prefix. Changing the type means callers have one exception to catch.
        try {
            entry.record = parse_parameter_record(record.dump(), where);
        } catch (const ParameterRecordError& error) {
            throw ParameterDatabaseError(error.what());
        }
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

std::vector<DatabaseEntry> parse_parameter_database(std::string_view text, const std::string& path) {
    try {
        return parse_entries(text, path);
    } catch (const json::exception&) {
        // A member of the wrong type (a CAS number that is not a string, a
        // molar mass that is not a number).
        throw ParameterDatabaseError(escaped_text(path) + ": a value is not of its type (names and the CAS number "
                                                          "strings, the molar mass a number)");
    }
}

// Reads the .json files directly in the folder, not those in subfolders. One unreadable or
// malformed file fails the whole database.
ParameterDatabase read_parameter_database(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code forms keep filesystem errors from being thrown. An error ends the loop and is
    // reported after it, so a listing cut short is not taken for a complete one.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    if (ec) throw ParameterDatabaseError("the parameter database " + escaped_text(folder) + ": " + ec.message());
    // Directory order is unspecified. Sorting makes the order of entries, and with it the choice
    // between several matching ones, the same on every machine.
    std::sort(files.begin(), files.end());
    ParameterDatabase db;
    for (const fs::path& path : files) {
        const InputText text = read_input_file(path.string(), InputKind::parameter_record, NamedBy::file);
        if (!text.ok()) throw ParameterDatabaseError(text.message(path.string()));
        for (DatabaseEntry& e : parse_parameter_database(text.text, path.string())) db.entries.push_back(std::move(e));
    }
    // The default family's sets first, then each family's in file order.
    std::stable_sort(db.entries.begin(), db.entries.end(), [](const DatabaseEntry& a, const DatabaseEntry& b) {
        return a.record.model.family < b.record.model.family;
    });
    return db;
}

// Lists candidates in order of preference without checking that they exist; read_shipped does
// that.
std::vector<std::string> parameter_database_folders() {
    std::vector<std::string> folders;
    std::error_code ec;
    // This link exists on Linux. Where it cannot be read, program stays empty and the folder
    // relative to it is left out.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // The ".." parts are resolved on the text alone, without touching the disk: /opt/v/bin with
    // ../share/p gives /opt/v/share/p.
    if (!ec) folders.push_back((program.parent_path() / VLEFIT_PARAMETERS_FROM_PROGRAM).lexically_normal().string());
    // The file this code is in, when it is not the program: the Python
    // module, whose package carries the database beside it (pip) or whose
    // install put it in share/ (cmake --install).
    Dl_info info{};
    // Looking up the address of this very function yields the loaded file that contains it, which
    // is the shared library when the code was built into one.
    if (dladdr(reinterpret_cast<void*>(&parameter_database_folders), &info) != 0 && info.dli_fname != nullptr) {
        const fs::path self = fs::absolute(info.dli_fname, ec);
        if (!ec && self != program) {
            folders.push_back((self.parent_path() / "vlefit_parameters").string());
            folders.push_back((self.parent_path() / VLEFIT_PARAMETERS_FROM_PYTHON).lexically_normal().string());
        }
    }
    folders.push_back(VLEFIT_SOURCE_PARAMETERS);
    return folders;
}

namespace {

// Either error is empty and db is usable, or error says why db must not be used.
struct Shipped {
    ParameterDatabase db;
    std::string error;  // why it could not be read
};

// The first folder that exists decides. If reading it fails, that error is the result and later
// folders are not tried, so a damaged database is reported and not silently replaced by another
// copy.
Shipped read_shipped() {
    Shipped s;
    std::string tried;
    for (const std::string& folder : parameter_database_folders()) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            tried += (tried.empty() ? "" : ", ") + folder;
            continue;
        }
        try {
            s.db = read_parameter_database(folder);
        } catch (const ParameterDatabaseError& e) {
            s.error = e.what();
        }
        return s;
    }
    s.error = "the parameter database is not installed (looked in " + tried + ")";
    return s;
}

}  // namespace

// Read once, at the first call, and kept until the program ends; the initialisation of a local
// static is thread-safe. The failure is stored as text because an exception leaving the
// initialiser would make the next call read everything again. As it is, each call throws the same
// message.
const ParameterDatabase& shipped_parameter_database() {
    static const Shipped shipped = read_shipped();
    if (!shipped.error.empty()) throw ParameterDatabaseError(shipped.error);
    return shipped.db;
}

// Splits text such as "methane?family=NAME&dispersion=HR". The fluid keeps its case and blanks,
// which names_fluid evens out later, while keys and values must be spelled exactly. Whether they
// exist is checked in find_database_entry.
DatabaseQuery parse_database_query(std::string_view text) {
    DatabaseQuery q;
    const size_t mark = text.find('?');
    q.fluid = lower_trimmed(text.substr(0, mark)).empty() ? std::string() : std::string(text.substr(0, mark));
    if (q.fluid.empty()) throw ParameterDatabaseError("no fluid named (e.g. \"database:methane\")");
    if (mark == std::string_view::npos) return q;
    std::string_view rest = text.substr(mark + 1);
    // Nothing after the "?" or after a last "&" is accepted as no further selector. An empty item
    // between two "&" has no "=" and is refused.
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        // The first "=" divides the item, so a value may itself contain one.
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos || eq == 0 || eq + 1 == item.size())
            throw ParameterDatabaseError("the selector " + quoted_excerpt(std::string(item)) +
                                         " is not KEY=VALUE (family=..., or an option such as dispersion=HR)");
        const std::string key(item.substr(0, eq)), value(item.substr(eq + 1));
        // A repeated family overrides the earlier one. Repeated options are all kept and must all
        // hold, so two different choices of one option match no entry.
        if (key == "family")
            q.family = value;
        else
            q.options.emplace_back(key, value);
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return q;
}

// The whole name, CAS number or an alias must agree, apart from case and outer blanks; parts of
// names do not count. An empty query names nothing, even if an entry had an empty alias.
bool names_fluid(const DatabaseEntry& entry, std::string_view fluid) {
    const std::string wanted = lower_trimmed(fluid);
    if (wanted.empty()) return false;
    if (lower_trimmed(entry.record.name) == wanted || (!entry.cas.empty() && lower_trimmed(entry.cas) == wanted))
        return true;
    for (const std::string& a : entry.aliases)
        if (lower_trimmed(a) == wanted) return true;
    return false;
}

std::string model_text(const ModelChoice& model) {
    const FamilyDescription& family = model.description();
    std::string text = family.name;
    for (int i = 0; i < family.option_count; ++i)
        text += std::string(", ") + family.options[i].name + " " + family.options[i].choices[model.options[i]];
    return text;
}

std::string entry_citation(const DatabaseEntry& entry) {
    return entry.reference + (entry.doi.empty() ? "" : ", doi:" + entry.doi);
}

// Works in three steps: collect the fluid's entries, check that the query's family and options
// exist at all, then take the first entry that satisfies them. The result refers into db, so it is
// valid only while db lives and its entries are not changed.
const DatabaseEntry& find_database_entry(const ParameterDatabase& db, const DatabaseQuery& query) {
    std::vector<const DatabaseEntry*> of_fluid;
    for (const DatabaseEntry& e : db.entries)
        if (names_fluid(e, query.fluid)) of_fluid.push_back(&e);
    const std::string fluid = quoted_excerpt(query.fluid);
    if (of_fluid.empty()) {
        // The closest names, nearest first.
        const std::string wanted = lower_trimmed(query.fluid);
        std::vector<std::pair<size_t, std::string>> close;
        for (const DatabaseEntry& e : db.entries) {
            std::vector<std::string> names = e.aliases;
            names.insert(names.begin(), e.record.name);
            for (const std::string& n : names) {
                const std::string l = lower_trimmed(n);
                const size_t d = edit_distance(l, wanted);
                // The tolerance grows with length: 2 edits for up to 8 characters, 4 for 12.
                // Containing the query also counts from 3 characters on, so "propyl" finds
                // "propylene" although that is 3 edits away.
                const bool near = d <= std::max<size_t>(2, wanted.size() / 3) ||
                                  (wanted.size() >= 3 && l.find(wanted) != std::string::npos);
                if (!near) continue;
                // A fluid with sets in several files would otherwise fill the list with its one
                // name.
                bool seen = false;
                for (const auto& c : close) seen = seen || c.second == n;
                if (!seen) close.emplace_back(d, n);
            }
        }
        std::stable_sort(close.begin(), close.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string text = "no fluid " + fluid + " in the parameter database";
        for (size_t i = 0; i < close.size() && i < 5; ++i)
            text += (i == 0 ? " (close: " : ", ") + std::string("\"") + close[i].second + "\"";
        if (!close.empty()) text += ")";
        throw ParameterDatabaseError(text);
    }
    // -1 stands for any family.
    int family = -1;
    if (!query.family.empty()) {
        family = family_index(query.family);
        if (family < 0) {
            std::string list;
            for (int i = 0; i < family_count; ++i) list += std::string(i ? ", " : "") + "\"" + family_at(i).name + "\"";
            throw ParameterDatabaseError("family " + quoted_excerpt(query.family) + " is not a model family (" + list +
                                         ")");
        }
    }
    // Checked against the model descriptions and not the entries, so a misspelt option gets its
    // own message, distinct from a valid model that the fluid has no set for.
    for (const auto& [name, choice] : query.options) {
        // An option of the family asked, or of any family when none is.
        bool known = false, known_choice = false;
        for (int f = 0; f < family_count; ++f) {
            if (family >= 0 && f != family) continue;
            const int o = option_index(family_at(f), name);
            if (o < 0) continue;
            known = true;
            // With no family asked, one family offering the choice is enough, even if another has
            // the same option without it.
            known_choice = known_choice || choice_index(family_at(f).options[o], choice) >= 0;
        }
        if (!known) throw ParameterDatabaseError(quoted_excerpt(name) + " is not an option of the model");
        if (!known_choice)
            throw ParameterDatabaseError("option " + quoted_excerpt(name) + " has no choice " + quoted_excerpt(choice));
    }
    for (const DatabaseEntry* e : of_fluid) {
        const ModelChoice& m = e->record.model;
        if (family >= 0 && m.family != family) continue;
        bool match = true;
        for (const auto& [name, choice] : query.options) {
            const FamilyDescription& d = m.description();
            const int o = option_index(d, name);
            // A family without the option gives a negative index, which must be tested before it
            // is used and counts as no match. Options the query leaves out are not compared; the
            // order of db settles those.
            match = match && o >= 0 && std::string(d.options[o].choices[m.options[o]]) == choice;
        }
        if (match) return *e;
    }
    // The message lists each model the fluid does have, with its source file, so the user can pick
    // a selector that works.
    std::string has;
    for (const DatabaseEntry* e : of_fluid) has += std::string(has.empty() ? "" : "; ") + model_text(e->record.model) +
                                                   " (" + e->source + ")";
    throw ParameterDatabaseError("the parameter database has no entry of " + fluid + " for the model asked; it has " +
                                 has);
}

// Unlike find_database_entry, this compares the family and the full set of options, and answers an
// absent entry with null instead of an exception. The pointer leads into db and has the same
// lifetime limits.
const DatabaseEntry* database_entry_of_model(const ParameterDatabase& db, std::string_view fluid,
                                             const ModelChoice& model) {
    for (const DatabaseEntry& e : db.entries)
        if (e.record.model.family == model.family && e.record.model.options == model.options && names_fluid(e, fluid))
            return &e;
    return nullptr;
}

}  // namespace vlefit
