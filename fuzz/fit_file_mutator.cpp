// libFuzzer's custom mutator of fuzz_fit_file: an input that toml++ reads is
// changed as a document (a number set to an extreme, a string to a path or
// hostile text, a key renamed, removed or added, a table or array element
// copied, removed or multiplied) and written back; any other input, and one
// in four of the rest, gets libFuzzer's byte mutations.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fitfile/toml_check.hpp"
#include "targets.hpp"
#include "toml_writer.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using Random = std::minstd_rand;

// The keys of a fit file, as any table may hold them.
const char* const keys[] = {
    "model", "parameters", "data", "fit", "targets", "output", "component", "mixture", "name", "dispersion",
    "association", "polar", "e_ii_K", "molar_mass_g_per_mol", "cp0", "form", "coefficients", "A", "B", "C",
    "D", "E", "m", "sigma_A", "v00_cc_per_mol", "u0_K", "kappa", "epsilon_K", "moment", "polar_fraction",
    "start", "lower", "upper", "fixed", "start_from", "file", "weight", "T_min_K", "T_max_K", "sets", "starts",
    "tolerance", "max_iterations", "bootstrap", "seed", "bounded", "loss", "loss_scale", "Tc_K", "pc_kPa",
    "value", "uncertainty", "json", "csv", "plot", "html", "export", "result", "kij", "kij_a", "kij_b",
    "vapour_weight", "unknown_key", ""};

// Strings: the files of the target's folder and other paths, the names the
// reader knows, and hostile text.
const char* const strings[] = {
    "webbook.txt", "methane.csv", "mix.csv", "record.json", "result.json", "fit.toml", "missing.csv", ".",
    "sub/dir/out.json", "figures", "out.json", "/tmp/outside", "../outside", "a/../../b", "json:out.json",
    "feos:out.json", "clapeyron:out.csv", "teqp:out.json", "json:", ":", "auto", "PC", "HR", "none", "2B", "3B",
    "4C", "dipolar", "quadrupolar", "linear", "soft_l1", "huber", "cauchy", "polynomial", "DIPPR107",
    "vapour_pressure", "liquid_density", "vapour_density", "enthalpy_of_vaporization", "liquid_speed_of_sound",
    "liquid_heat_capacity", "density", "speed_of_sound", "second_virial", "", " ", "\"", "\\", "'", "\n",
    "\r\n", "\t", "$(touch pwned)", "`id`", "; rm -rf x", "<script>alert(1)</script>", "]]>", "</svg>", "%s%n%x",
    "{}", "\xc3\xa9", "\xff\xfe", "\xe2\x80\xae", "\x7f", "\x01", "CON", "nul"};

double extreme(Random& rng, double x) {
    static const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-310, 4.9e-324, 1e-300, 1e300, 1.7976931348623157e308,
                                    -1e308, 2147483647.0, 2147483648.0, -2147483649.0, 9.3e18, 1e-10, 10000.0,
                                    10001.0, std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    switch (rng() % 6) {
        case 0: return -x;
        case 1: return x * 10.0;
        case 2: return x / 10.0;
        case 3: return x * (1.0 + 1e-3 * (static_cast<double>(rng() % 200) - 100.0));
        default: return values[rng() % (sizeof values / sizeof *values)];
    }
}

int64_t extreme_integer(Random& rng, int64_t x) {
    static const int64_t values[] = {0, 1, -1, 2, 8, 100, 10000, 10001, 65536, 2147483647, 2147483648LL,
                                     -2147483648LL, std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min()};
    switch (rng() % 4) {
        case 0: return x == std::numeric_limits<int64_t>::min() ? x : -x;
        case 1: return x == std::numeric_limits<int64_t>::max() ? x : x + 1;
        default: return values[rng() % (sizeof values / sizeof *values)];
    }
}

std::string hostile_string(Random& rng, const std::string& old) {
    switch (rng() % 5) {
        case 0: return old + old;  // longer
        case 1: return std::string(1 + rng() % 300, static_cast<char>('a' + rng() % 26));
        case 2: return old.empty() ? old : old.substr(0, rng() % old.size());
        default: return strings[rng() % (sizeof strings / sizeof *strings)];
    }
}

// A value of any TOML type, for a new key or a changed type.
void insert_value(Random& rng, toml::table& t, const std::string& key) {
    switch (rng() % 9) {
        case 0: t.insert_or_assign(key, extreme(rng, 1.0)); break;
        case 1: t.insert_or_assign(key, extreme_integer(rng, 1)); break;
        case 2: t.insert_or_assign(key, std::string(strings[rng() % (sizeof strings / sizeof *strings)])); break;
        case 3: t.insert_or_assign(key, rng() % 2 == 0); break;
        case 4: t.insert_or_assign(key, toml::array{1.0, 2.0, 3.0}); break;
        case 5: t.insert_or_assign(key, toml::table{{"start", extreme(rng, 1.0)}, {"fixed", rng() % 2 == 0}}); break;
        case 6: t.insert_or_assign(key, toml::date{2027, 1, 4}); break;
        case 7: t.insert_or_assign(key, toml::array{toml::table{{"file", "webbook.txt"}}}); break;
        default: t.insert_or_assign(key, toml::table{}); break;
    }
}

// Every node of the document with the table or array that holds it.
struct Place {
    toml::node* node;
    toml::table* table;  // holds node under `key`, or null
    std::string key;
    toml::array* array;  // holds node at `index`, or null
    size_t index;
};

void collect(toml::node& node, std::vector<Place>& places) {
    if (toml::table* t = node.as_table()) {
        for (auto&& [k, v] : *t) {
            places.push_back({&v, t, std::string(k.str()), nullptr, 0});
            collect(v, places);
        }
    } else if (toml::array* a = node.as_array()) {
        for (size_t i = 0; i < a->size(); ++i) {
            places.push_back({a->get(i), nullptr, {}, a, i});
            collect(*a->get(i), places);
        }
    }
}

// Every table of the document, the root first.
void tables(toml::node& node, std::vector<toml::table*>& found) {
    if (toml::table* t = node.as_table()) {
        found.push_back(t);
        for (auto&& [k, v] : *t) tables(v, found);
    } else if (toml::array* a = node.as_array()) {
        for (toml::node& n : *a) tables(n, found);
    }
}

// One change of the document; false when it found nothing to change.
bool mutate(toml::table& root, Random& rng) {
    std::vector<Place> places;
    collect(root, places);
    std::vector<toml::table*> all_tables;
    tables(root, all_tables);
    const unsigned kind = rng() % 8;
    if (kind == 0 || places.empty()) {  // a new key, anywhere
        toml::table* t = all_tables[rng() % all_tables.size()];
        insert_value(rng, *t, keys[rng() % (sizeof keys / sizeof *keys)]);
        return true;
    }
    Place& p = places[rng() % places.size()];
    switch (kind) {
        case 1:  // remove
            if (p.table != nullptr) p.table->erase(p.key);
            else p.array->erase(p.array->cbegin() + static_cast<std::ptrdiff_t>(p.index));
            return true;
        case 2:  // rename
            if (p.table == nullptr) return false;
            {
                const std::string to = keys[rng() % (sizeof keys / sizeof *keys)];
                if (to == p.key) return false;
                p.table->insert_or_assign(to, *p.node);
                p.table->erase(p.key);
            }
            return true;
        case 3:  // another type
            if (p.table == nullptr) return false;
            insert_value(rng, *p.table, p.key);
            return true;
        case 4:  // copy into another table (or the same)
        {
            toml::table* t = all_tables[rng() % all_tables.size()];
            if (t == p.node) return false;
            const toml::node* copy = p.node;
            const std::string key = p.table != nullptr && rng() % 2 == 0 ? p.key : keys[rng() % (sizeof keys / sizeof *keys)];
            t->insert_or_assign(key, *copy);
            return true;
        }
        case 5:  // an array longer or emptied
            if (toml::array* a = p.node->as_array()) {
                if (a->empty() || rng() % 4 == 0) {
                    a->clear();
                    a->push_back(extreme(rng, 1.0));
                } else {
                    const size_t copies = 1 + rng() % (rng() % 4 == 0 ? 64 : 3);
                    const toml::node* element = a->get(rng() % a->size());
                    for (size_t i = 0; i < copies; ++i) {
                        if (const toml::table* et = element->as_table()) a->push_back(*et);
                        else if (const auto d = element->value<double>()) a->push_back(*d);
                        else if (const auto s = element->value<std::string>()) a->push_back(*s);
                        else a->push_back(extreme(rng, 1.0));
                    }
                }
                return true;
            }
            return false;
        default:  // the value itself
            if (auto* v = p.node->as_floating_point()) {
                v->get() = extreme(rng, v->get());
            } else if (auto* i = p.node->as_integer()) {
                if (rng() % 3 == 0 && p.table != nullptr) p.table->insert_or_assign(p.key, static_cast<double>(i->get()));
                else i->get() = extreme_integer(rng, i->get());
            } else if (auto* s = p.node->as_string()) {
                s->get() = hostile_string(rng, s->get());
            } else if (auto* b = p.node->as_boolean()) {
                b->get() = !b->get();
            } else {
                return false;
            }
            return true;
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
    Random rng(seed);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only text the program's own check lets through reaches toml++ here too.
    const vlefit::TomlCheck check = vlefit::check_toml_text(text);
    if (rng() % 4 != 0 && check.ok()) {
        try {
            toml::table root = toml::parse(check.text);
            bool changed = false;
            for (unsigned n = 1 + rng() % 3; n > 0; --n) changed |= mutate(root, rng);
            if (changed) {
                const std::string written = vlefit_fuzz::toml_text(root);
                if (written.size() <= max_size) {
                    std::memcpy(data, written.data(), written.size());
                    return written.size();
                }
            }
        } catch (const toml::parse_error&) {
        }
    }
    return LLVMFuzzerMutate(data, size, max_size);
}
