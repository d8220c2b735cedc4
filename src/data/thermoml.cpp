/*
 * Reads ThermoML XML into measured points, either of one pure compound or of the vapour-liquid
 * equilibria of a mixture, and reshapes them as tables. Both parsers get their tree from
 * parse_document, match the compounds asked for against the file's Compound list, then take each
 * data set's definitions (properties, constraints, variables) before the numbered values that
 * refer to them. The pure reader makes one point per value; the mixture reader gathers each row by
 * slot and joins rows of different data sets that share an independent state. libxml2 is called
 * through one process-wide table of function pointers, which parse_document checks before using
 * it. Malformed input leaves as a DataError, while data sets about something else are only counted
 * as skipped.
 */
#include "data/thermoml.hpp"
#include "data/thermoml_mixture.hpp"

#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <map>
#include <memory>

#include "input/text_excerpt.hpp"

namespace vlefit::data {
namespace {

// libxml2 is opened when the first ThermoML file is read, not linked: with
// ICU, the shared C++ runtime, zlib and liblzma behind it, loading it cost
// every run about 2 M instructions of dynamic linking before main. The
// library's functions are the ones of its headers, looked up by name.
struct LibXml {
    // From dlopen. Nothing here closes it again: the function pointers below hold only while the
    // library stays loaded.
    void* handle = nullptr;
    // Empty means that the library and every function below were found; look_up and parse_document
    // test this string rather than the single pointers.
    std::string failure;  // why it could not be opened
    // The operand of decltype is not evaluated, so these take their types from libxml2's headers
    // without making the program refer to the functions at link time.
    decltype(&::xmlInitParser) init_parser = nullptr;
    decltype(&::xmlStrcmp) strcmp = nullptr;
    decltype(&::xmlGetLineNo) line_number = nullptr;
    decltype(&::xmlStopParser) stop_parser = nullptr;
    decltype(&::xmlNewParserCtxt) new_parser = nullptr;
    decltype(&::xmlFreeParserCtxt) free_parser = nullptr;
    decltype(&::xmlFreeDoc) free_doc = nullptr;
    decltype(&::xmlCtxtReadMemory) read_memory = nullptr;
    decltype(&::xmlCtxtGetLastError) last_error = nullptr;
    decltype(&::xmlDocGetRootElement) root_element = nullptr;
};

// Fills one pointer of the table from the library's symbols. Function is deduced from the member
// passed in, so a single template serves all the signatures.
template <typename Function>
void look_up(LibXml& lib, Function& f, const char* name) {
    // The first failure stays: later look-ups do nothing, their pointers stay null, and the
    // message names the first function that was not found.
    if (!lib.failure.empty()) return;
    void* symbol = ::dlsym(lib.handle, name);
    if (symbol == nullptr) lib.failure = std::string("it has no ") + name;
    // A data pointer to a function pointer: the way dlsym is used.
    static_assert(sizeof f == sizeof symbol, "function and data pointers of one size");
    // Copies the address bytewise, since a direct conversion between data and function pointers is
    // only conditionally supported in C++. A missing symbol copies a null pointer, after failure
    // has been set.
    std::memcpy(&f, &symbol, sizeof f);
}

// Returns the table in every case; a problem is reported through `failure`, not thrown, because
// the file name a DataError needs is known only to parse_document.
LibXml open_libxml() {
    LibXml lib;
    // RTLD_NOW resolves the library's own undefined functions at once, so a broken installation
    // shows up here and not at some later call. RTLD_LOCAL keeps its symbols from being used to
    // resolve those of libraries loaded afterwards.
    lib.handle = ::dlopen(VLEFIT_LIBXML2_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) {
        // dlerror may return null, and building a std::string from a null pointer is undefined,
        // hence the fallback text.
        const char* why = ::dlerror();
        lib.failure = why != nullptr ? why : "it cannot be opened";
        return lib;
    }
    // Each member is paired with its exported name by hand: a new member needs a line here, or it
    // stays null without any failure being recorded.
    look_up(lib, lib.init_parser, "xmlInitParser");
    look_up(lib, lib.strcmp, "xmlStrcmp");
    look_up(lib, lib.line_number, "xmlGetLineNo");
    look_up(lib, lib.stop_parser, "xmlStopParser");
    look_up(lib, lib.new_parser, "xmlNewParserCtxt");
    look_up(lib, lib.free_parser, "xmlFreeParserCtxt");
    look_up(lib, lib.free_doc, "xmlFreeDoc");
    look_up(lib, lib.read_memory, "xmlCtxtReadMemory");
    look_up(lib, lib.last_error, "xmlCtxtGetLastError");
    look_up(lib, lib.root_element, "xmlDocGetRootElement");
    // Its global state set up once, here (it is not safe to do so from
    // several threads at once, as a batch's decks would).
    if (lib.failure.empty()) lib.init_parser();
    return lib;
}

// The library, opened on first use (once per process: a constant from then on).
const LibXml& libxml() {
    // The language runs the initialiser of a local static once, even when several threads arrive
    // together, which is what makes the single init_parser call hold. A failed opening is kept
    // too: later files get the same message without another attempt.
    static const LibXml lib = open_libxml();
    return lib;
}

using Node = xmlNode*;

// A null node gives 0, which DataError takes as "no line", so callers may pass the result of a
// search that found nothing.
int line_of(const xmlNode* n) { return n == nullptr ? 0 : static_cast<int>(libxml().line_number(n)); }

// The type is tested before the name because text and comment nodes are siblings of the elements
// in libxml2's tree and must never match.
bool named(const xmlNode* n, const char* name) {
    return n != nullptr && n->type == XML_ELEMENT_NODE && libxml().strcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Direct children only, in document order. A null n gives an empty list, so a loop over the
// children of an absent element simply does not run.
std::vector<Node> children(const xmlNode* n, const char* name) {
    std::vector<Node> out;
    if (n == nullptr) return out;
    for (Node c = n->children; c != nullptr; c = c->next)
        if (named(c, name)) out.push_back(c);
    return out;
}

// The first direct child of that name, or null. Null in gives null out, which lets calls be
// nested, as in child(child(k, "RegNum"), "nOrgNum"), with one test at the end.
Node child(const xmlNode* n, const char* name) {
    if (n == nullptr) return nullptr;
    for (Node c = n->children; c != nullptr; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

// The first element of that name at any depth below n.
Node descendant(const xmlNode* n, const char* name) {
    // Searches depth first in document order; n itself is not a candidate. It is used where the
    // depth at which an element sits differs between its possible parents.
    if (n == nullptr) return nullptr;
    for (Node c = n->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (named(c, name)) return c;
        if (Node d = descendant(c, name)) return d;
    }
    return nullptr;
}

// An element's own text (its text and CDATA children; entity references are
// never expanded: the parser refuses documents that could define any).
std::string text_of(const xmlNode* n) {
    // An absent element gives the same empty string as an empty one. number() turns that into an
    // error; names, phases and methods are allowed to be empty.
    std::string s;
    if (n == nullptr) return s;
    for (Node c = n->children; c != nullptr; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr)
            s += reinterpret_cast<const char*>(c->content);
    // Takes an unsigned char because isspace is undefined for negative values, which the bytes of
    // UTF-8 text can be where char is signed.
    const auto not_space = [](unsigned char ch) { return !std::isspace(ch); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    // base() of the reverse iterator points just past the last character that is not a space, so
    // the erase takes only the trailing ones. For a string already emptied by the line above the
    // range is empty.
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    return s;
}

// Works byte by byte, so letters outside ASCII are not folded in a UTF-8 text; a name containing
// them matches only when those letters are written alike.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lets a CAS number compare equal with and without its hyphens: "7732-18-5" and "7732185" both
// give "7732185".
std::string digits_of(const std::string& s) {
    std::string d;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) d += c;
    return d;
}

// Carries the file name to every place that can fail, so that helpers deep in the tree can report
// an error with the element and its line.
struct Reader {
    // A reference, not a copy: the string must outlive the Reader, as the `file` parameter of the
    // two parse functions does.
    const std::string& file;
    // Never returns, so code after a call may rely on the condition that was tested. A null node
    // leaves out the element and the line.
    [[noreturn]] void fail(const xmlNode* n, const std::string& message) const {
        const std::string element =
            n != nullptr && n->name != nullptr ? " <" + escaped_text(reinterpret_cast<const char*>(n->name)) + ">" : "";
        // The column is always 0, since ThermoML has no columns. The text reads, for example,
        // "element <nPropValue>: has no value".
        throw DataError(file, line_of(n), 0, (element.empty() ? "" : "element" + element + ": ") + message);
    }
    // The number in the element's text: finite, written as a decimal.
    double number(const xmlNode* n) const {
        const std::string s = text_of(n);
        if (s.empty()) fail(n, "has no value");
        const char* begin = s.c_str();
        char* end = nullptr;
        // strtod sets errno on a range error but never clears it, so an old value would reject a
        // good number.
        errno = 0;
        const double v = std::strtod(begin, &end);
        // strtod would read "0x1F" as 31. The letter x appears in no decimal number, nor in "inf"
        // and "nan", which isfinite catches below; a rest such as the " kPa" of "1.5 kPa" is
        // caught by *end.
        const bool hex = s.find_first_of("xX") != std::string::npos;
        if (end == begin || *end != '\0' || hex || !std::isfinite(v) || errno == ERANGE)
            fail(n, quoted_excerpt(s) + " is not a number");
        return v;
    }
    // Goes through number(), so "3" and "3.0" are both 3. Used for the numbers that link
    // compounds, properties, variables and uncertainty assessments.
    int integer(const xmlNode* n) const {
        const double v = number(n);
        // The limit of 1e9 keeps the cast below within the range of a 32-bit int; converting a
        // larger double would be undefined.
        if (v != std::floor(v) || std::fabs(v) > 1e9) fail(n, quoted_excerpt(text_of(n)) + " is not an integer");
        return static_cast<int>(v);
    }
};

// The coverage factor of a level of confidence in per cent (normal
// distribution): k with erf(k / sqrt 2) = level / 100. 95 % is 1.96 as the
// GUM rounds it.
std::optional<double> coverage_of_level(double level) {
    // Written as a negated "within" so that a NaN is refused as well. At 100 the factor would be
    // infinite, at 0 it would be zero and later divided by.
    if (!(level > 0.0 && level < 100.0)) return std::nullopt;
    if (std::fabs(level - 95.0) < 1e-9) return 1.96;
    // Bisection on k: erf rises with k, so a middle value whose level is too low becomes the new
    // lower end, any other the upper end. A level of 68.27 ends near k = 1.
    double lo = 0.0, hi = 10.0;
    const double target = level / 100.0;
    // Each step halves the interval, so it reaches the spacing of doubles well before 200 steps;
    // the fixed count needs no tolerance.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (std::erf(mid / std::sqrt(2.0)) < target ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// How a property's stated uncertainties are read: per assessment number,
// the coverage factor of its expanded values.
struct UncertaintyDefinition {
    // Empty when the definition states neither a factor nor a level; users then fall back on 2.
    std::optional<double> coverage;
};

// The coverage factor an element states (a factor, or a level of confidence).
std::optional<double> stated_coverage(const Reader& r, const xmlNode* n) {
    // An explicit factor is looked for first and wins over a level of confidence. Both spellings
    // are tried, so one function serves the CombinedUncertainty form and the plain forms of
    // properties, variables and constraints.
    for (const char* name : {"nCoverageFactor", "nCombCoverageFactor"})
        if (Node c = child(n, name)) {
            const double k = r.number(c);
            // The factor becomes a divisor, so zero must be stopped here.
            if (!(k > 0.0)) r.fail(c, "a coverage factor must be > 0");
            return k;
        }
    for (const char* name : {"nUncertLevOfConfid", "nCombUncertLevOfConfid"})
        if (Node c = child(n, name)) {
            const auto k = coverage_of_level(r.number(c));
            if (!k) r.fail(c, quoted_excerpt(text_of(c)) + " is not a level of confidence within 0 to 100 %");
            return k;
        }
    // Empty is not an error: the caller looks at the definition next, then takes 2.
    return std::nullopt;
}

// Groups the names that end in the same kind of data. boiling_temperature stands apart from
// vapour_pressure because its number is the temperature and the pressure comes from the state.
enum class Group { vapour_pressure, boiling_temperature, density, hvap, speed_of_sound, cp };

// A property this reader takes: its group and the conversion of its unit to
// the program's (value * scale; `per_mass` divides by the molar mass,
// `inverse` takes 1 / (value * scale)).
struct PropertyUnit {
    Group group;
    double scale = 1.0;
    bool per_mass = false;
    bool inverse = false;
};

// A known property name with an unknown unit is an error; an unknown name
// is another property (skipped).
struct PropertyName {
    // Compared exactly, case included, with the part of ePropName before its last ", ".
    const char* name;
    Group group;
    std::vector<std::pair<const char*, PropertyUnit>> units;
};

// The table is built once and shared. To accept another spelling of a property, add a row; to
// accept another unit, add a pair whose scale leads to the program's unit, as 55500 mol/m3 times
// 1e-6 gives 0.0555 mol/cm3.
const std::vector<PropertyName>& property_names() {
    static const std::vector<PropertyName> names = {
        {"Vapor or sublimation pressure", Group::vapour_pressure,
         {{"kPa", {Group::vapour_pressure, 1.0}}, {"MPa", {Group::vapour_pressure, 1e3}}, {"Pa", {Group::vapour_pressure, 1e-3}}}},
        {"Boiling temperature", Group::boiling_temperature, {{"K", {Group::boiling_temperature, 1.0}}}},
        // The archive's name of a boiling temperature at a stated pressure.
        {"Boiling temperature at pressure P", Group::boiling_temperature, {{"K", {Group::boiling_temperature, 1.0}}}},
        {"Normal boiling temperature", Group::boiling_temperature, {{"K", {Group::boiling_temperature, 1.0}}}},
        // mol/cm3 = kg/m3 / (g/mol) * 1e-3
        {"Mass density", Group::density, {{"kg/m3", {Group::density, 1e-3, true}}}},
        {"Amount density", Group::density, {{"mol/m3", {Group::density, 1e-6}}, {"mol/dm3", {Group::density, 1e-3}}}},
        {"Molar density", Group::density, {{"mol/m3", {Group::density, 1e-6}}, {"mol/dm3", {Group::density, 1e-3}}}},
        // mol/cm3 = 1 / (m3/mol * 1e6)
        {"Molar volume", Group::density, {{"m3/mol", {Group::density, 1e6, false, true}}}},
        // mol/cm3 = 1 / (m3/kg * M * 1e3): per_mass with inverse multiplies by M
        {"Specific volume", Group::density, {{"m3/kg", {Group::density, 1e3, true, true}}}},
        {"Molar enthalpy of vaporization or sublimation", Group::hvap,
         {{"kJ/mol", {Group::hvap, 1.0}}, {"J/mol", {Group::hvap, 1e-3}}}},
        {"Speed of sound", Group::speed_of_sound, {{"m/s", {Group::speed_of_sound, 1.0}}}},
        {"Molar heat capacity at constant pressure", Group::cp,
         {{"J/K/mol", {Group::cp, 1.0}}, {"kJ/K/mol", {Group::cp, 1e3}}}},
    };
    return names;
}

// The property of an ePropName: nullopt for one this reader does not take.
std::optional<PropertyUnit> property_unit(const Reader& r, const xmlNode* n, const std::string& full) {
    // The last ", " separates the unit, so a comma inside a name does no harm: "Mass density,
    // kg/m3" gives "Mass density" and "kg/m3". Without one the unit is empty, which fails for
    // every name in the table.
    const std::size_t comma = full.rfind(", ");
    const std::string name = comma == std::string::npos ? full : full.substr(0, comma);
    const std::string unit = comma == std::string::npos ? "" : full.substr(comma + 2);
    for (const PropertyName& p : property_names()) {
        if (name != p.name) continue;
        for (const auto& [u, conversion] : p.units)
            if (unit == u) return conversion;
        // Reached only when the name is known but none of its units fits. Skipping it quietly
        // would lose the data without a word to the user.
        r.fail(n, quoted_excerpt(full) + ": the unit " + quoted_excerpt(unit) + " of this property is not known");
    }
    return std::nullopt;
}

// A converted value; `u` converts with the derivative's magnitude.
std::pair<double, std::optional<double>> convert(const PropertyUnit& pu, double v, std::optional<double> u,
                                                 std::optional<double> M) {
    // Precondition: M is set whenever pu.per_mass is, since it is dereferenced unchecked.
    // parse_thermoml tests this before calling.
    double scale = pu.scale;
    // Mass density: 1000 kg/m3 with M = 18 gives 1000 * 1e-3 / 18 = 0.0556 mol/cm3. Specific
    // volume: 0.001 m3/kg gives x = 0.001 * 1e3 * 18 = 18 cm3/mol and again 1 / 18 = 0.0556.
    if (pu.per_mass) scale = pu.inverse ? scale * *M : scale / *M;
    if (!pu.inverse) return {v * scale, u ? std::optional<double>(*u * scale) : std::nullopt};
    // For y = 1 / (v * scale) the derivative's magnitude is scale / x^2. With x = 18, scale =
    // 18000 and u = 1e-6 this is 0.018 / 324 = 5.6e-5, the same relative 0.1 % as before the
    // inversion. v must not be zero; the caller has refused values that are not positive.
    const double x = v * scale;
    return {1.0 / x, u ? std::optional<double>(*u * scale / (x * x)) : std::nullopt};
}

// One entry of the file's Compound list, kept for the error message that lists what the file does
// have.
struct Compound {
    int org = 0;
    std::string name;
    bool matches = false;
};

// True when any one identifier of the Compound element c equals the query. Names and InChIKeys
// ignore case, an InChI must match exactly, and CAS numbers compare by their digits.
bool compound_matches(const xmlNode* c, const std::string& query) {
    const std::string q = lower(query);
    const std::string q_digits = digits_of(query);
    // Only a query made of digits, hyphens and spaces counts as a CAS number. Without this test a
    // name with digits, such as "1,2-ethanediol", would be reduced to "12" and compared with
    // registry numbers.
    const bool cas_like = !q_digits.empty() && query.find_first_not_of("0123456789- ") == std::string::npos;
    for (Node n = c->children; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string t = text_of(n);
        if (named(n, "sCommonName") || named(n, "sIUPACName") || named(n, "sStandardInChIKey")) {
            if (lower(t) == q) return true;
            // Some files list the CAS number among the common names.
            if (cas_like && named(n, "sCommonName") && digits_of(t) == q_digits &&
                t.find_first_not_of("0123456789-") == std::string::npos)
                return true;
        } else if (named(n, "sStandardInChI")) {
            // Compared with the query as typed, since upper and lower case differ in meaning in an
            // InChI: element symbols in the formula, layer prefixes after the slashes.
            if (t == query) return true;
        } else if (named(n, "sCASName") || named(n, "sCASRN") || named(n, "nCASRN")) {
            if (cas_like && digits_of(t) == q_digits) return true;
        } else if (named(n, "RegNum")) {
            // The registry number also occurs one level down, inside RegNum, beside the nOrgNum by
            // which the data sets refer to the compound.
            for (const char* cas : {"nCASRN", "sCASRN"})
                if (Node x = child(n, cas))
                    if (cas_like && digits_of(text_of(x)) == q_digits) return true;
        }
    }
    return false;
}

// What one element names: "Temperature, K" under eTemperature, "Pressure,
// kPa" under ePressure. A state value converts to K or kPa.
enum class StateKind { none, temperature, pressure };

// Returns what a constraint or variable holds and the factor to K or kPa. A temperature or
// pressure of an unknown kind is an error; anything else is `none`, and each caller decides what
// that means for its data set.
std::pair<StateKind, double> state_type(const Reader& r, const xmlNode* id) {
    // Searched at any depth because callers pass either the whole identifier or only the type
    // element inside it.
    if (Node t = descendant(id, "eTemperature")) {
        const std::string s = text_of(t);
        if (s == "Temperature, K") return {StateKind::temperature, 1.0};
        r.fail(t, quoted_excerpt(s) + " is not a temperature in K");
    }
    if (Node p = descendant(id, "ePressure")) {
        const std::string s = text_of(p);
        if (s == "Pressure, kPa") return {StateKind::pressure, 1.0};
        // 0.1 MPa becomes 0.1 * 1e3 = 100 kPa.
        if (s == "Pressure, MPa") return {StateKind::pressure, 1e3};
        if (s == "Pressure, Pa") return {StateKind::pressure, 1e-3};
        r.fail(p, quoted_excerpt(s) + " is not a pressure in kPa, MPa or Pa");
    }
    return {StateKind::none, 1.0};
}

// What a data set's Property element says once for all its values; the PropertyValue elements
// refer to it by nPropNumber.
struct PropertyDef {
    PropertyUnit unit;
    std::string name, phase, method;
    // Kept apart because the two forms number their assessments independently: number 1 may exist
    // in both with different coverage.
    std::map<int, UncertaintyDefinition> combined, plain;  // by assessment number
    std::optional<double> default_coverage;                 // of the first definition
    // Points into the parsed document, so it holds only while that document lives; used to place
    // errors that concern the definition and not one value.
    const xmlNode* element = nullptr;
};

void read_uncertainty_definitions(const Reader& r, const xmlNode* property, PropertyDef& def) {
    // The element name, the name of its number and the map to fill travel together, so both forms
    // go through the same loop.
    for (const auto& [element, number, target] :
         {std::tuple<const char*, const char*, std::map<int, UncertaintyDefinition>*>{"CombinedUncertainty", "nCombUncertAssessNum", &def.combined},
          {"PropUncertainty", "nUncertAssessNum", &def.plain}}) {
        for (Node u : children(property, element)) {
            // A definition without a number counts as assessment 1; value_uncertainty uses the
            // same default, so the two find each other.
            const Node num = child(u, number);
            const int k = num != nullptr ? r.integer(num) : 1;
            (*target)[k].coverage = stated_coverage(r, u);
        }
    }
}

// The standard uncertainty of a PropertyValue (in the file's unit), if any.
std::optional<double> value_uncertainty(const Reader& r, const xmlNode* pv, const PropertyDef& def) {
    // The element names of one way to state an uncertainty, with the definitions that belong to
    // it.
    struct Form {
        const char* element;
        const char* number;
        const char* standard;
        const char* expanded;
        const std::map<int, UncertaintyDefinition>* defs;
    };
    // Order matters: the combined uncertainty is tried first, and the plain one is used only when
    // the combined form is absent or holds no value.
    const Form forms[] = {
        {"CombinedUncertainty", "nCombUncertAssessNum", "nCombStdUncertValue", "nCombExpandUncertValue", &def.combined},
        {"PropUncertainty", "nUncertAssessNum", "nStdUncertValue", "nExpandUncertValue", &def.plain},
    };
    for (const Form& f : forms) {
        const Node u = child(pv, f.element);
        if (u == nullptr) continue;
        // A standard uncertainty needs no coverage factor, so it is preferred to an expanded one
        // in the same element.
        if (Node s = child(u, f.standard)) {
            const double v = r.number(s);
            if (!(v > 0.0)) r.fail(s, "an uncertainty must be > 0");
            return v;
        }
        if (Node e = child(u, f.expanded)) {
            const double v = r.number(e);
            if (!(v > 0.0)) r.fail(e, "an uncertainty must be > 0");
            // The coverage given with the value comes first, then that of the definition with the
            // same assessment number, then 2. An expanded 0.5 stated at 95 % gives 0.5 / 1.96 =
            // 0.255; with nothing stated it gives 0.25.
            std::optional<double> k = stated_coverage(r, u);
            if (!k) {
                const Node num = child(u, f.number);
                const int n = num != nullptr ? r.integer(num) : 1;
                const auto d = f.defs->find(n);
                if (d != f.defs->end()) k = d->second.coverage;
            }
            return v / k.value_or(2.0);
        }
    }
    return std::nullopt;
}

// A document type declaration stops the parse where it starts, before any
// of its declarations (entities, an external subset) is read.
void refuse_doctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    // libxml2 hands back the parser context as the SAX user data. Its _private field points to
    // parse_document's doctype_line, the only way this callback can report back.
    auto* ctxt = static_cast<xmlParserCtxt*>(context);
    int* line = static_cast<int*>(ctxt->_private);
    // Only the first call counts. Zero must go on meaning "no declaration seen", so an unknown
    // line is stored as -1 and turned back to 0 for the message.
    if (*line == 0) *line = ctxt->input != nullptr && ctxt->input->line > 0 ? ctxt->input->line : -1;
    libxml().stop_parser(ctxt);
}

// Deletes through the looked-up function, as the library is not linked. A document exists only if
// the library was opened, so the pointer is set by then.
struct FreeDoc {
    void operator()(xmlDoc* doc) const {
        if (doc != nullptr) libxml().free_doc(doc);
    }
};
using ParsedDoc = std::unique_ptr<xmlDoc, FreeDoc>;

// Frees the context on every way out of parse_document, the throwing ones included. Its
// initialiser calls through the table, so none may be made before `failure` has been tested.
struct ParserContext {
    xmlParserCtxt* ctxt = libxml().new_parser();
    ~ParserContext() {
        if (ctxt != nullptr) libxml().free_parser(ctxt);
    }
};

// The document of a ThermoML file (its root a DataReport), parsed from the
// given bytes alone.
ParsedDoc parse_document(std::string_view text, const std::string& file) {
    // Must come before ParserContext: with a failed opening new_parser may be null and calling it
    // would crash.
    if (!libxml().failure.empty())
        throw DataError(file, 0, 0,
                        "cannot be read: the XML library " VLEFIT_LIBXML2_SONAME " is missing or unusable (" +
                            libxml().failure + ")");
    ParserContext pc;
    if (pc.ctxt == nullptr) throw DataError(file, 0, 0, "cannot create an XML parser");
    // xmlCtxtReadMemory takes its length as an int; a longer text would be cut or become negative
    // in the cast below.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DataError(file, 0, 0, "too large for the XML parser");
    // No network, no entity substitution, no DTD loading or validation;
    // errors are collected, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    int doctype_line = 0;
    // This and both handlers must be in place before read_memory, which runs the whole parse. The
    // pointer refers to a local variable, which outlives every use the parser makes of it.
    pc.ctxt->_private = &doctype_line;
    pc.ctxt->sax->internalSubset = refuse_doctype;
    pc.ctxt->sax->externalSubset = refuse_doctype;
    // Takes ownership at once, so the throws below release the tree. The two null arguments are
    // the URL and the encoding, which leaves the encoding to be found from the document itself.
    ParsedDoc parsed(libxml().read_memory(pc.ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, options));
    // Tested before the null check: a stopped parse also leaves no usable document, and the
    // general "not well-formed" message would hide the reason.
    if (doctype_line != 0)
        throw DataError(file, std::max(doctype_line, 0), 0,
                        "has a document type declaration, which a ThermoML file has not (it is not read: no entity "
                        "of it is expanded, no file or address it names is opened)");
    if (parsed == nullptr) {
        // The error belongs to the context, so its text is copied while pc still exists.
        const xmlError* e = libxml().last_error(pc.ctxt);
        std::string why = e != nullptr && e->message != nullptr ? escaped_text(e->message) : "not well-formed";
        // Strips trailing spaces and escaped newlines, in any mixture. A last letter n that
        // belongs to a word enters the loop but matches neither branch and ends it.
        while (!why.empty() && (why.back() == ' ' || why.back() == 'n' || why.back() == '\\')) {
            // libxml2's messages end with a newline (escaped as \n)
            if (why.size() >= 2 && why.compare(why.size() - 2, 2, "\\n") == 0) why.resize(why.size() - 2);
            else if (why.back() == ' ') why.pop_back();
            else break;
        }
        // Keeps the message to one short line, since libxml2 may quote the input in it.
        if (why.size() > 200) why = why.substr(0, 200) + "...";
        throw DataError(file, e != nullptr ? e->line : 0, 0, "not a well-formed XML file: " + why);
    }
    xmlDoc* doc = parsed.get();
    // A second check on the finished tree, which does not depend on the callbacks having run.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        throw DataError(file, 0, 0, "has a document type declaration, which a ThermoML file has not");
    // An empty root is covered too: named() is false for null and line_of gives 0.
    const Node root = libxml().root_element(doc);
    if (!named(root, "DataReport"))
        throw DataError(file, line_of(root), 0, "not a ThermoML file (its root element is not DataReport)");

    // The tree outlives its parser context, which is freed on return. Every Node taken from it is
    // valid only while the caller keeps this pointer.
    return parsed;
}

}  // namespace

// Returns the points of the one compound that matches, in file order. Data sets of other
// compounds, of mixtures, or without a property taken here are counted and passed over; broken
// references and bad numbers throw. molar_mass may be empty as long as no per-mass value is met.
ThermoMLData parse_thermoml(std::string_view text, const std::string& file, const std::string& compound,
                            std::optional<double> molar_mass) {
    const Reader r{file};
    // Must stay alive to the end of the function: root and the `element` of every PropertyDef
    // point into it.
    const ParsedDoc parsed = parse_document(text, file);
    const Node root = libxml().root_element(parsed.get());

    ThermoMLData out;
    out.file = file;
    if (Node cit = child(root, "Citation"))
        if (Node doi = child(cit, "sDOI")) out.doi = text_of(doi);

    std::vector<Compound> compounds;
    for (Node c : children(root, "Compound")) {
        // Every numbered compound is kept, matching or not, so that a failed search can say what
        // the file holds.
        Compound k;
        const Node reg = child(c, "RegNum");
        const Node org = child(reg, "nOrgNum");
        if (org == nullptr) continue;  // a compound known by another registry only
        k.org = r.integer(org);
        k.name = text_of(child(c, "sCommonName"));
        k.matches = compound_matches(c, compound);
        if (k.matches) {
            // The same compound listed twice under one number is accepted; two different numbers
            // would make the choice of data depend on file order.
            if (out.org_number != 0 && out.org_number != k.org)
                r.fail(c, quoted_excerpt(compound) + " names more than one compound of the file");
            out.org_number = k.org;
            out.compound = k.name;
        }
        compounds.push_back(k);
    }
    // org_number 0 stands for "none found". The message then names at most five of the file's
    // compounds, each cut to 40 characters.
    if (out.org_number == 0) {
        std::string names;
        for (std::size_t i = 0; i < compounds.size() && i < 5; ++i)
            names += (i ? ", " : "") + quoted_excerpt(compounds[i].name, 40);
        if (compounds.size() > 5) names += ", ...";
        throw DataError(file, line_of(root), 0,
                        "no compound " + quoted_excerpt(compound) + " (by common name, CAS number, InChI or InChIKey); the file has " +
                            (compounds.empty() ? std::string("none") : names));
    }

    for (Node set : children(root, "PureOrMixtureData")) {
        // Only sets with exactly one component are pure. A mixture leaves component_org null and
        // is skipped, even when the compound is part of it.
        const std::vector<Node> components = children(set, "Component");
        const Node component_org = components.size() == 1 ? descendant(components[0], "nOrgNum") : nullptr;
        if (component_org == nullptr || r.integer(component_org) != out.org_number) {
            ++out.skipped_data_sets;
            continue;
        }
        std::vector<std::string> phases;
        for (Node p : children(set, "PhaseID"))
            phases.push_back(text_of(child(p, "ePhase")));
        const auto has = [&](const char* p) { return std::find(phases.begin(), phases.end(), p) != phases.end(); };
        // Exactly liquid and gas. A solid-gas set has two phases as well but is not saturation
        // here, which later drops its sublimation pressures.
        const bool saturation = phases.size() == 2 && has("Liquid") && has("Gas");

        // Keyed by nPropNumber. Properties that are not taken are left out, and their values are
        // then skipped in the row loop without an error.
        std::map<int, PropertyDef> properties;
        for (Node p : children(set, "Property")) {
            const Node num = child(p, "nPropNumber");
            if (num == nullptr) r.fail(p, "has no nPropNumber");
            const Node name = descendant(p, "ePropName");
            // A property without a name cannot be identified and is treated like one that is not
            // taken.
            if (name == nullptr) continue;
            const std::string full = text_of(name);
            // Empty for a property not taken; a known property in an unknown unit throws from
            // here.
            const auto unit = property_unit(r, name, full);
            if (!unit) continue;
            PropertyDef def;
            def.unit = *unit;
            def.name = full;
            def.element = p;
            def.phase = text_of(descendant(child(p, "PropPhaseID"), "ePropPhase"));
            Node method = descendant(p, "eMethodName");
            if (method == nullptr) method = descendant(p, "sMethodName");
            def.method = text_of(method);
            read_uncertainty_definitions(r, p, def);
            properties[r.integer(num)] = def;
        }
        if (properties.empty()) {
            ++out.skipped_data_sets;
            continue;
        }
        // Constraints (fixed for the set) and variables (per point).
        double T_fixed = -1.0, p_fixed = -1.0;
        for (Node c : children(set, "Constraint")) {
            const auto [kind, scale] = state_type(r, child(c, "ConstraintID"));
            if (kind == StateKind::none) continue;
            const Node v = child(c, "nConstraintValue");
            if (v == nullptr) r.fail(c, "has no nConstraintValue");
            (kind == StateKind::temperature ? T_fixed : p_fixed) = r.number(v) * scale;
        }
        // Variables of kind `none` are stored as well. Without them a row's value for, say, a
        // composition would look like a reference to a variable that does not exist.
        std::map<int, std::pair<StateKind, double>> variables;
        for (Node v : children(set, "Variable")) {
            const Node num = child(v, "nVarNumber");
            if (num == nullptr) r.fail(v, "has no nVarNumber");
            variables[r.integer(num)] = state_type(r, child(v, "VariableID"));
        }
        for (Node values : children(set, "NumValues")) {
            // Each row starts from the set's constraints, and its variables then overwrite T or p.
            // Nothing carries over from one row to the next.
            double T = T_fixed, p = p_fixed;
            for (Node vv : children(values, "VariableValue")) {
                const Node num = child(vv, "nVarNumber");
                if (num == nullptr) r.fail(vv, "has no nVarNumber");
                const auto it = variables.find(r.integer(num));
                if (it == variables.end()) r.fail(num, "names no Variable of its data set");
                // The variable exists but is neither temperature nor pressure, so its number is
                // not even read.
                if (it->second.first == StateKind::none) continue;
                const Node v = child(vv, "nVarValue");
                if (v == nullptr) r.fail(vv, "has no nVarValue");
                (it->second.first == StateKind::temperature ? T : p) = r.number(v) * it->second.second;
            }
            for (Node pv : children(values, "PropertyValue")) {
                const Node num = child(pv, "nPropNumber");
                if (num == nullptr) r.fail(pv, "has no nPropNumber");
                const auto it = properties.find(r.integer(num));
                if (it == properties.end()) continue;  // a property this reader does not take
                const PropertyDef& def = it->second;
                const Node vnode = child(pv, "nPropValue");
                if (vnode == nullptr) r.fail(pv, "has no nPropValue");
                const double v = r.number(vnode);
                std::optional<double> u = value_uncertainty(r, pv, def);
                ThermoMLPoint point;
                point.property = def.name;
                point.phase = def.phase;
                point.method = def.method;
                point.line = line_of(pv);
                const PropertyUnit& pu = def.unit;
                // Asked for only when such a value is really there, so a file can be read without
                // a molar mass if its per-mass properties belong to other compounds or have no
                // values.
                if (pu.per_mass && !molar_mass)
                    r.fail(def.element, quoted_excerpt(def.name) + " needs the molar mass ([model] molar_mass_g_per_mol)");
                // Also protects convert() from dividing by zero for volumes, which are inverted.
                if (!(v > 0.0)) r.fail(vnode, quoted_excerpt(text_of(vnode)) + " must be > 0");
                // Handled before the temperature test, since here the value itself is the
                // temperature. u is not stored: it belongs to that temperature, while point.value
                // is a pressure.
                if (pu.group == Group::boiling_temperature) {
                    // A vapour-pressure point: T is the value, p the state's.
                    double pb = p;
                    // A normal boiling point is by definition at 1 atm = 101.325 kPa. It is filled
                    // in only when the file states no pressure; other boiling temperatures without
                    // one are an error.
                    if (pb < 0.0 && def.name.rfind("Normal boiling", 0) == 0) pb = 101.325;
                    if (!(pb > 0.0)) r.fail(pv, "a boiling temperature without its pressure");
                    point.quantity = Quantity::vapour_pressure;
                    point.T_K = v;
                    point.value = pb;
                    out.points.push_back(point);
                    continue;
                }
                // Catches the -1 of a temperature that was never stated.
                if (!(T > 0.0)) r.fail(pv, "a value of " + quoted_excerpt(def.name) + " without a temperature");
                point.T_K = T;
                const auto [value, uc] = convert(pu, v, u, molar_mass);
                point.value = value;
                point.uncertainty = uc;
                const bool liquid = def.phase == "Liquid";
                const bool gas = def.phase == "Gas";
                // A `continue` in these cases goes on to the next PropertyValue, so the point is
                // dropped; only a case that reaches its `break` is stored.
                switch (pu.group) {
                    case Group::vapour_pressure:
                        if (!saturation) continue;  // a sublimation pressure
                        point.quantity = Quantity::vapour_pressure;
                        break;
                    case Group::hvap:
                        if (!saturation) continue;
                        point.quantity = Quantity::enthalpy_of_vaporization;
                        break;
                    case Group::density:
                    case Group::speed_of_sound:
                        // With both phases present the property's own phase decides: liquid or gas
                        // at saturation. The state's pressure is not stored for these, since T
                        // alone fixes the point.
                        if (saturation && (liquid || gas)) {
                            if (pu.group == Group::density)
                                point.quantity = liquid ? Quantity::liquid_density : Quantity::vapour_density;
                            else if (liquid)
                                point.quantity = Quantity::liquid_speed_of_sound;
                            else
                                continue;  // no kind of the saturated vapour's speed of sound
                        } else if (phases.size() == 1 && (liquid || gas || def.phase == "Fluid (supercritical or subcritical phases)")) {
                            // Away from saturation T alone does not fix the state, so the pressure
                            // is required; -1 from a missing one fails here.
                            if (!(p > 0.0)) r.fail(pv, "a single-phase value of " + quoted_excerpt(def.name) + " without a pressure");
                            point.quantity = pu.group == Group::density ? Quantity::density : Quantity::speed_of_sound;
                            point.p_kPa = p;
                        } else {
                            continue;
                        }
                        break;
                    case Group::cp:
                        // Taken for the liquid only, at saturation or alone. Both end as the same
                        // quantity, and unlike a density it asks for no pressure.
                        if (!liquid || !(saturation || phases.size() == 1)) continue;
                        point.quantity = Quantity::liquid_heat_capacity;
                        if (!saturation) point.p_kPa = p;
                        break;
                    // Never reached, as boiling temperatures have left above; it is listed so that
                    // the switch names every group.
                    case Group::boiling_temperature: break;
                }
                out.points.push_back(point);
            }
        }
    }
    return out;
}

ThermoMLData read_thermoml(const std::string& path, const std::string& compound, std::optional<double> molar_mass,
                           NamedBy named_by) {
    // All ways of failing to read the file come back as a reason in the result; they become a
    // DataError without a line, like the other errors that concern the whole file.
    const InputText input = read_input_file(path, InputKind::thermoml, named_by);
    if (!input.ok()) throw DataError(path, 0, 0, input.reason);
    return parse_thermoml(input.text, path, compound, molar_mass);
}

// Sorts the points into one set per quantity, in the fixed order below and in file order within a
// set. The table's own row lists stay empty, because each set carries its own temperatures and
// lines.
DataTable thermoml_table(const ThermoMLData& data) {
    DataTable table;
    table.file = data.file;
    table.temperature_header = "Temperature, K";
    table.temperature_unit = "K";
    // These are the quantities parse_thermoml can produce. A new one must be added here too, or
    // its points would be left out of the table.
    const Quantity order[] = {Quantity::vapour_pressure,         Quantity::liquid_density,
                              Quantity::vapour_density,          Quantity::enthalpy_of_vaporization,
                              Quantity::liquid_speed_of_sound,   Quantity::liquid_heat_capacity,
                              Quantity::density,                 Quantity::speed_of_sound};
    for (Quantity q : order) {
        DataSet set;
        set.quantity = q;
        set.header = std::string(quantity_name(q));
        bool any_u = false;
        // A first pass is needed because the uncertainties must be either empty or as long as the
        // values, and a later point may be the first to state one.
        for (const ThermoMLPoint& p : data.points)
            if (p.quantity == q && p.uncertainty) any_u = true;
        for (const ThermoMLPoint& p : data.points) {
            if (p.quantity != q) continue;
            set.T_K.push_back(p.T_K);
            set.values.push_back(p.value);
            // NaN keeps the entries aligned: points with uncertainties 0.1, none, 0.2 give 0.1,
            // NaN, 0.2.
            if (any_u) set.uncertainties.push_back(p.uncertainty.value_or(NAN));
            set.lines.push_back(p.line);
            // Only these two kinds are states of T and p; for the others p_kPa stays empty, as
            // DataSet describes.
            if (q == Quantity::density || q == Quantity::speed_of_sound) set.p_kPa.push_back(p.p_kPa);
        }
        if (set.values.empty()) continue;
        set.unit = q == Quantity::vapour_pressure ? "kPa" : "";
        table.sets.push_back(std::move(set));
    }
    return table;
}

}  // namespace vlefit::data

// ---------------------------------------------------------------------------
// Mixtures: vapour-liquid equilibrium data sets.

namespace vlefit::data {
namespace {

// NaN compares unequal even to itself, so it must be tested with std::isnan, never with ==.
constexpr double not_given = std::numeric_limits<double>::quiet_NaN();

// Where a value of a VLE data set goes in a point: T, p, or the mole
// fraction of a component in the liquid or the gas. Slots are numbered
// 0 (T), 1 (p), 2 + i (x_i), 2 + N + i (y_i).
struct VleSlot {
    // For two components the slots are 0 T, 1 p, 2 x1, 3 x2, 4 y1, 5 y2; arrays by slot therefore
    // have 2 + 2N entries.
    int slot = -1;       // -1: a quantity this reader does not take
    double scale = 1.0;  // to K, kPa
};

// `component` counts from 0 in the order the caller asked for. With N = 2 the second component is
// slot 3 in the liquid and slot 5 in the gas. Any other phase, or none, is an error, because the
// fraction could not be placed.
int fraction_slot(const Reader& r, const xmlNode* n, const std::string& phase, int component, std::size_t N) {
    if (phase == "Liquid") return 2 + component;
    if (phase == "Gas") return 2 + static_cast<int>(N) + component;
    r.fail(n, "a mole fraction of the phase " + quoted_excerpt(phase) +
                  (phase.empty() ? std::string(" (none stated)") : std::string()) +
                  ", not of the liquid or the gas of a vapour-liquid equilibrium");
}

// The component index of the RegNum below n (a compound of the data set).
int component_of(const Reader& r, const xmlNode* n, const std::map<int, int>& index_of_org) {
    // The file refers to compounds by its own numbers; index_of_org turns them into positions in
    // the caller's list, so the file's order has no influence on x and y.
    const Node org = descendant(child(n, "RegNum"), "nOrgNum");
    if (org == nullptr) r.fail(n, "a mole fraction without the RegNum of its compound");
    const auto it = index_of_org.find(r.integer(org));
    if (it == index_of_org.end()) r.fail(org, "names no component of its data set");
    return it->second;
}

// A variable's or constraint's type (the element holding VariableType or
// ConstraintType and RegNum), with the phase its VarPhaseID or
// ConstraintPhaseID names.
VleSlot vle_state(const Reader& r, const xmlNode* id, const char* type_name, const std::string& phase,
                  const std::map<int, int>& index_of_org) {
    const Node type = child(id, type_name);
    if (type == nullptr) r.fail(id, std::string("has no ") + type_name);
    // Temperature and pressure need no compound or phase and are settled first; only a composition
    // goes on to look them up.
    const auto [kind, scale] = state_type(r, type);
    if (kind == StateKind::temperature) return {0, scale};
    if (kind == StateKind::pressure) return {1, scale};
    if (Node c = child(type, "eComponentComposition")) {
        // Slot -1 makes the caller skip the whole data set, unlike fraction_slot, which throws for
        // a mole fraction it cannot place.
        if (text_of(c) != "Mole fraction") return {};  // mass fractions, molalities, ...: not taken
        const int component = component_of(r, id, index_of_org);
        return {fraction_slot(r, c, phase, component, index_of_org.size()), 1.0};
    }
    return {};
}

// `slot` says where the value goes and how it converts; `def` supplies the method and the
// uncertainty definitions. The unit inside def is not filled in here.
struct VleProperty {
    VleSlot slot;
    PropertyDef def;
};

// The property of a VLE data set: nullopt for one this reader does not take.
std::optional<VleProperty> vle_property(const Reader& r, const xmlNode* p, const std::map<int, int>& index_of_org) {
    // Does not use property_names(): the properties that matter differ, and each must lead to a
    // slot instead of a group.
    const Node name = descendant(p, "ePropName");
    if (name == nullptr) return std::nullopt;
    const std::string full = text_of(name);
    const std::size_t comma = full.rfind(", ");
    const std::string base = comma == std::string::npos ? full : full.substr(0, comma);
    const std::string unit = comma == std::string::npos ? "" : full.substr(comma + 2);
    VleProperty out;
    out.def.name = full;
    out.def.element = p;
    out.def.phase = text_of(descendant(child(p, "PropPhaseID"), "ePropPhase"));
    Node method = descendant(p, "eMethodName");
    if (method == nullptr) method = descendant(p, "sMethodName");
    out.def.method = text_of(method);
    // Both names give the equilibrium pressure and share slot 1. Whether it is a bubble or a dew
    // pressure follows later from which composition was held fixed.
    if (base == "Vapor or sublimation pressure" || base == "Phase boundary pressure") {
        if (unit == "kPa") out.slot = {1, 1.0};
        else if (unit == "MPa") out.slot = {1, 1e3};
        else if (unit == "Pa") out.slot = {1, 1e-3};
        else r.fail(name, quoted_excerpt(full) + ": the unit " + quoted_excerpt(unit) + " of this property is not known");
    } else if (base == "Boiling temperature at pressure P") {
        if (unit != "K") r.fail(name, quoted_excerpt(full) + ": the unit " + quoted_excerpt(unit) + " of this property is not known");
        out.slot = {0, 1.0};
    } else if (full == "Mole fraction" && descendant(p, "CompositionAtPhaseEquilibrium") != nullptr) {
        // A mole fraction has no unit, so the full name is compared. The element
        // CompositionAtPhaseEquilibrium is required as well, so a mole fraction reported as
        // another kind of property is not taken.
        const int component = component_of(r, child(p, "Property-MethodID"), index_of_org);
        out.slot = {fraction_slot(r, name, out.def.phase, component, index_of_org.size()), 1.0};
    } else {
        return std::nullopt;
    }
    // Left to the end so that the definitions of a property not taken are never read and cannot
    // fail.
    read_uncertainty_definitions(r, p, out.def);
    return out;
}

// The standard uncertainty stated in `u` (VarUncertainty, ConstrUncertainty):
// a standard value, or an expanded one over the coverage it or its
// definition states (2 when neither does). NaN when it states none.
double stated_uncertainty(const Reader& r, const xmlNode* u, std::optional<double> defined_coverage) {
    // Accepts null, so callers can pass the result of child() directly. NaN then stays NaN through
    // the scaling to K or kPa.
    if (u == nullptr) return not_given;
    if (Node s = child(u, "nStdUncertValue")) {
        const double v = r.number(s);
        if (!(v > 0.0)) r.fail(s, "an uncertainty must be > 0");
        return v;
    }
    if (Node e = child(u, "nExpandUncertValue")) {
        const double v = r.number(e);
        if (!(v > 0.0)) r.fail(e, "an uncertainty must be > 0");
        // Example: 0.05 expanded, no coverage with the value, 2.5 in the definition gives 0.02.
        std::optional<double> k = stated_coverage(r, u);
        if (!k) k = defined_coverage;
        return v / k.value_or(2.0);
    }
    return not_given;
}

// A variable of the data set: where its values go, and the coverage its uncertainty definitions
// state. An entry without a coverage is kept as empty and leads to the default of 2.
struct StateDef {
    VleSlot slot;
    std::map<int, std::optional<double>> coverage;  // of its VarUncertainty definitions, by assessment number
};

// One NumValues element's values before points of one state are joined.
struct RawPoint {
    // NaN where nothing was given. All four vectors have one entry per slot.
    std::vector<double> value, u;  // by slot
    // `set` marks the slots that have a value; `measured` is true for property values and false
    // for constraints and variables. key_of and the joining of points rest on this difference.
    std::vector<bool> set, measured;
    std::string key;               // the independent slots and values
    std::string method;
    int line = 0;
};

// Stores one value, already in K, kPa or as a fraction, and is the one place where the ranges are
// checked. n is the element to blame; its text is quoted as the file wrote it, before conversion.
void put(const Reader& r, const xmlNode* n, RawPoint& p, int slot, double v, double u, bool measured) {
    const std::size_t s = static_cast<std::size_t>(slot);
    // A slot takes one value per row: a variable that repeats a constraint, or a property that
    // repeats a variable, is a contradiction in the file.
    if (p.set[s]) r.fail(n, "gives a quantity its point already has");
    if (slot == 0 && !(v > 0.0)) r.fail(n, quoted_excerpt(text_of(n)) + " is not a temperature > 0 K");
    if (slot == 1 && !(v > 0.0)) r.fail(n, quoted_excerpt(text_of(n)) + " is not a pressure > 0");
    // Both ends are allowed, since a data set may include the pure components.
    if (slot >= 2 && !(v >= 0.0 && v <= 1.0)) r.fail(n, quoted_excerpt(text_of(n)) + " is not a mole fraction within 0 to 1");
    p.value[s] = v;
    p.u[s] = u;
    p.set[s] = true;
    p.measured[s] = measured;
}

// Two rows have the same key when the same slots are independent with the same values: T = 350 K
// and x1 = 0.5 give "0=350;2=0.5;". Rows that state x2 instead of x1 get a different key and are
// not joined.
std::string key_of(const RawPoint& p) {
    std::string key;
    char buffer[48];
    for (std::size_t s = 0; s < p.value.size(); ++s)
        if (p.set[s] && !p.measured[s]) {
            // 17 significant digits distinguish any two doubles, so different values never share a
            // key.
            std::snprintf(buffer, sizeof buffer, "%zu=%.17g;", s, p.value[s]);
            key += buffer;
        }
    return key;
}

// The last mole fraction of a phase from the others (all but one known).
void complete_phase(const std::string& file, MixtureVlePoint& p, std::vector<double>& f, std::vector<double>& u,
                    int& completed, const char* phase) {
    // Works on one phase: f holds its fractions and u their uncertainties, NaN where unknown. It
    // changes them only when exactly one is missing, and reports its index through `completed`.
    int missing = -1, known = 0;
    double sum = 0.0, u2 = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (std::isnan(f[i])) {
            missing = static_cast<int>(i);
            continue;
        }
        ++known;
        sum += f[i];
        u2 += u[i] * u[i];  // NaN when one is not stated
    }
    // A phase with no composition at all stays unknown; this is normal for bubble or dew points
    // without the other phase.
    if (known == 0) return;
    // Mole fractions rounded to the file's digits may sum to a little over 1.
    if (sum > 1.0 + 1e-3)
        throw DataError(file, p.lines.empty() ? 0 : p.lines.front(), 0,
                        std::string("the ") + phase + " mole fractions of this point sum to more than 1");
    // Nothing to add when all are known, and not enough to go on when two or more are missing.
    if (known + 1 != static_cast<int>(f.size())) return;
    // Fractions 0.2 and 0.3 with uncertainties 0.003 and 0.004 give 0.5 with sqrt(9e-6 + 16e-6) =
    // 0.005, taking the errors as independent. A sum slightly above 1 passes the test above and
    // gives 0 here, not a negative fraction.
    f[static_cast<std::size_t>(missing)] = std::max(0.0, 1.0 - sum);
    u[static_cast<std::size_t>(missing)] = std::sqrt(u2);
    completed = missing;
}

}  // namespace

const char* vle_kind_name(VleKind kind) {
    switch (kind) {
        case VleKind::bubble: return "bubble";
        case VleKind::dew: return "dew";
        case VleKind::tie_line: return "tie line";
    }
    // Only for a value outside the enumeration; without it the function could end with no return
    // value.
    return "bubble";
}

// Component i of the result is compounds[i], whatever the file's order. Rows from several data
// sets with the same independent values are joined into one point, so pressures in one set and gas
// compositions in another end up together.
MixtureVleData parse_thermoml_vle(std::string_view text, const std::string& file, const std::vector<std::string>& compounds) {
    const Reader r{file};
    // Tested before parsing, as the fault is in the request and not in the file.
    if (compounds.size() < 2)
        throw DataError(file, 0, 0, "a mixture needs two or more compounds, " + std::to_string(compounds.size()) + " given");
    const ParsedDoc parsed = parse_document(text, file);
    const Node root = libxml().root_element(parsed.get());

    MixtureVleData out;
    out.file = file;
    if (Node cit = child(root, "Citation"))
        if (Node doi = child(cit, "sDOI")) out.doi = text_of(doi);

    // The compounds asked for, resolved by the file's Compound list.
    const std::vector<Node> listed = children(root, "Compound");
    const std::size_t N = compounds.size();
    // From the file's compound number to the index in `compounds`. Being an ordered map, it also
    // yields the numbers in rising order, which the comparison of components below relies on.
    std::map<int, int> index_of_org;
    for (std::size_t i = 0; i < N; ++i) {
        MixtureComponent& c = out.components.emplace_back();
        for (Node k : listed) {
            const Node org = child(child(k, "RegNum"), "nOrgNum");
            if (org == nullptr || !compound_matches(k, compounds[i])) continue;
            const int number = r.integer(org);
            // As for a pure compound, a query may match several entries only if they carry the
            // same number.
            if (c.org_number != 0 && c.org_number != number)
                r.fail(k, quoted_excerpt(compounds[i]) + " names more than one compound of the file");
            c.org_number = number;
            c.name = text_of(child(k, "sCommonName"));
        }
        if (c.org_number == 0) {
            std::string names;
            for (std::size_t j = 0; j < listed.size() && j < 5; ++j)
                names += (j ? ", " : "") + quoted_excerpt(text_of(child(listed[j], "sCommonName")), 40);
            if (listed.size() > 5) names += ", ...";
            throw DataError(file, line_of(root), 0,
                            "no compound " + quoted_excerpt(compounds[i]) +
                                " (by common name, CAS number, InChI or InChIKey); the file has " +
                                (listed.empty() ? std::string("none") : names));
        }
        // emplace refuses a number already present: two queries, for instance a name and a CAS
        // number, mean the same compound, and N would then be wrong.
        if (!index_of_org.emplace(c.org_number, static_cast<int>(i)).second)
            throw DataError(file, line_of(root), 0,
                            quoted_excerpt(compounds[i]) + " names a compound named before it (" + quoted_excerpt(c.name) + ")");
    }

    // T and p, then N liquid and N gas fractions.
    const std::size_t slots = 2 + 2 * N;
    // From a state's key to the indices of its points in out.points. Indices are kept, not
    // pointers, because the vector moves its elements as it grows.
    std::map<std::string, std::vector<std::size_t>> points_of_state;
    // These two run parallel to out.points, one entry per point: which slots were measured, and
    // which were given as conditions.
    std::vector<std::vector<bool>> measured_of_point;
    std::vector<std::vector<bool>> independent_of_point;
    // Counts every data set of the file from 1, skipped ones included, so a number in data_sets is
    // a position in the file.
    int set_number = 0;
    for (Node set : children(root, "PureOrMixtureData")) {
        ++set_number;
        // The same compounds, each once.
        std::vector<int> orgs;
        for (Node c : children(set, "Component"))
            if (Node o = descendant(c, "nOrgNum")) orgs.push_back(r.integer(o));
        // Sorted so that the file's order of components does not matter. A component too many,
        // missing or listed twice makes the lists differ, and the set is skipped.
        std::sort(orgs.begin(), orgs.end());
        std::vector<int> wanted;
        for (const auto& [org, index] : index_of_org) wanted.push_back(org);
        std::vector<std::string> phases;
        for (Node p : children(set, "PhaseID")) phases.push_back(text_of(child(p, "ePhase")));
        // Sorted for the same reason: "Gas" comes before "Liquid" in the list it is compared with.
        std::sort(phases.begin(), phases.end());
        if (orgs != wanted || phases != std::vector<std::string>{"Gas", "Liquid"}) {
            ++out.skipped_data_sets;
            continue;
        }
        std::map<int, VleProperty> properties;
        for (Node p : children(set, "Property")) {
            const Node num = child(p, "nPropNumber");
            if (num == nullptr) r.fail(p, "has no nPropNumber");
            if (auto vp = vle_property(r, p, index_of_org)) properties[r.integer(num)] = std::move(*vp);
        }
        // Turned off below when a constraint or variable is of a kind not taken. The set must then
        // go as a whole, since its rows would otherwise pass for states with one condition fewer.
        bool taken = !properties.empty();
        // Constraints: independent values of every point.
        RawPoint fixed;
        // A template row: every NumValues row starts as a copy of it, so the constraints take part
        // in the duplicate test and in the key like any variable.
        fixed.value.assign(slots, not_given);
        fixed.u.assign(slots, not_given);
        fixed.set.assign(slots, false);
        fixed.measured.assign(slots, false);
        for (Node c : children(set, "Constraint")) {
            if (!taken) break;
            const Node id = child(c, "ConstraintID");
            if (id == nullptr) r.fail(c, "has no ConstraintID");
            const VleSlot s = vle_state(r, id, "ConstraintType", text_of(descendant(child(c, "ConstraintPhaseID"), "eConstraintPhase")),
                                        index_of_org);
            if (s.slot < 0) {
                taken = false;
                break;
            }
            const Node v = child(c, "nConstraintValue");
            if (v == nullptr) r.fail(c, "has no nConstraintValue");
            // The uncertainty is scaled with the value, so 0.001 MPa is stored as 1 kPa. No
            // separate definition is looked up for a constraint, hence the nullopt.
            put(r, v, fixed, s.slot, r.number(v) * s.scale, stated_uncertainty(r, child(c, "ConstrUncertainty"), std::nullopt) * s.scale,
                false);
        }
        std::map<int, StateDef> variables;
        for (Node v : children(set, "Variable")) {
            if (!taken) break;
            const Node num = child(v, "nVarNumber");
            if (num == nullptr) r.fail(v, "has no nVarNumber");
            const Node id = child(v, "VariableID");
            if (id == nullptr) r.fail(v, "has no VariableID");
            StateDef def;
            def.slot = vle_state(r, id, "VariableType", text_of(descendant(child(v, "VarPhaseID"), "eVarPhase")), index_of_org);
            if (def.slot.slot < 0) {
                taken = false;
                break;
            }
            for (Node u : children(v, "VarUncertainty")) {
                const Node k = child(u, "nUncertAssessNum");
                // Assessment number 1 when none is given, the same default as for the values
                // below.
                def.coverage[k != nullptr ? r.integer(k) : 1] = stated_coverage(r, u);
            }
            variables[r.integer(num)] = def;
        }
        if (!taken) {
            ++out.skipped_data_sets;
            continue;
        }
        // Where the search for a partner resumes, per state. It is declared inside the loop over
        // data sets, so each set starts again from the first point of a state.
        std::map<std::string, std::size_t> cursor;
        for (Node values : children(set, "NumValues")) {
            RawPoint p = fixed;
            p.line = line_of(values);
            for (Node vv : children(values, "VariableValue")) {
                const Node num = child(vv, "nVarNumber");
                if (num == nullptr) r.fail(vv, "has no nVarNumber");
                const auto it = variables.find(r.integer(num));
                if (it == variables.end()) r.fail(num, "names no Variable of its data set");
                const Node v = child(vv, "nVarValue");
                if (v == nullptr) r.fail(vv, "has no nVarValue");
                const Node u = child(vv, "VarUncertainty");
                std::optional<double> coverage;
                if (u != nullptr) {
                    const Node k = child(u, "nUncertAssessNum");
                    // Looked up even when the value states its own coverage; stated_uncertainty
                    // prefers the value's own.
                    const auto d = it->second.coverage.find(k != nullptr ? r.integer(k) : 1);
                    if (d != it->second.coverage.end()) coverage = d->second;
                }
                const double scale = it->second.slot.scale;
                put(r, v, p, it->second.slot.slot, r.number(v) * scale, stated_uncertainty(r, u, coverage) * scale, false);
            }
            for (Node pv : children(values, "PropertyValue")) {
                const Node num = child(pv, "nPropNumber");
                if (num == nullptr) r.fail(pv, "has no nPropNumber");
                const auto it = properties.find(r.integer(num));
                if (it == properties.end()) continue;  // a property this reader does not take
                const Node v = child(pv, "nPropValue");
                if (v == nullptr) r.fail(pv, "has no nPropValue");
                const double scale = it->second.slot.scale;
                const std::optional<double> u = value_uncertainty(r, pv, it->second.def);
                put(r, v, p, it->second.slot.slot, r.number(v) * scale, u ? *u * scale : not_given, true);
                const std::string& method = it->second.def.method;
                // Adds each method once, joined by "; ", so two properties measured by the same
                // method do not repeat it.
                if (!method.empty() && p.method.find(method) == std::string::npos)
                    p.method += (p.method.empty() ? "" : "; ") + method;
            }
            // Happens when a row holds only properties that are not taken; its conditions alone
            // say nothing about the equilibrium.
            if (std::find(p.measured.begin(), p.measured.end(), true) == p.measured.end()) continue;  // nothing measured
            p.key = key_of(p);

            // The same state from an earlier data set: the first of its
            // points not yet joined with this data set and without these values.
            std::vector<std::size_t>& same = points_of_state[p.key];
            // Where this data set's next point of the state looks: past the
            // points its earlier ones took or passed (the n-th with the
            // n-th, in linear time however many points share a state).
            std::size_t& from = cursor[p.key];
            MixtureVlePoint* target = nullptr;
            std::size_t target_index = 0;
            // Example: set 1 has two pressures at one T and x1, set 2 has two values of y1 there.
            // The first y1 joins the first pressure and the second the second, because `from`
            // moves on after each match.
            for (std::size_t k = from; k < same.size(); ++k) {
                const std::size_t index = same[k];
                MixtureVlePoint& q = out.points[index];
                // Rows of one data set are never joined with each other: repeated measurements
                // stay separate points.
                if (std::find(q.data_sets.begin(), q.data_sets.end(), set_number) != q.data_sets.end()) continue;
                bool free = true;
                // Equal keys mean the same slots are independent in both, so only measured ones
                // can clash. Two sets that both measured p at a state thus give two points.
                for (std::size_t s = 0; s < slots; ++s)
                    if (p.measured[s] && measured_of_point[index][s]) free = false;
                if (free) {
                    target = &q;
                    target_index = index;
                    from = k + 1;
                    break;
                }
            }
            // No partner found: the row starts its own point, with everything unknown until the
            // slots are copied below.
            if (target == nullptr) {
                target_index = out.points.size();
                target = &out.points.emplace_back();
                target->T_K = target->p_kPa = target->u_T_K = target->u_p_kPa = not_given;
                target->x.assign(N, not_given);
                target->y.assign(N, not_given);
                target->u_x.assign(N, not_given);
                target->u_y.assign(N, not_given);
                // Must grow together with out.points, since target_index is used in all three.
                measured_of_point.emplace_back(slots, false);
                independent_of_point.emplace_back(slots, false);
                same.push_back(target_index);
                // Past the point just added, so the next row of this set does not look at it
                // again.
                from = same.size();
            }
            for (std::size_t s = 0; s < slots; ++s) {
                if (!p.set[s]) continue;
                // Maps a slot back to its member. With N = 2, slot 3 is x[1] and slot 4 is y[0].
                // Writing an independent value again changes nothing, as equal keys mean equal
                // values.
                double* value = s == 0 ? &target->T_K : s == 1 ? &target->p_kPa : s < 2 + N ? &target->x[s - 2] : &target->y[s - 2 - N];
                double* u = s == 0 ? &target->u_T_K : s == 1 ? &target->u_p_kPa : s < 2 + N ? &target->u_x[s - 2] : &target->u_y[s - 2 - N];
                *value = p.value[s];
                // An independent value two data sets share keeps the first stated uncertainty.
                if (std::isnan(*u)) *u = p.u[s];
                if (p.measured[s]) measured_of_point[target_index][s] = true;
                else independent_of_point[target_index][s] = true;
            }
            if (!p.method.empty() && target->method.find(p.method) == std::string::npos)
                target->method += (target->method.empty() ? "" : "; ") + p.method;
            // `lines` and `data_sets` stay in step: entry i of both describes the same source row.
            // The first line is the one used in messages.
            target->lines.push_back(p.line);
            target->data_sets.push_back(set_number);
        }
    }
    // Done only after all data sets are read, since a later one may still supply a composition
    // that would otherwise be computed here.
    for (std::size_t i = 0; i < out.points.size(); ++i) {
        MixtureVlePoint& p = out.points[i];
        bool liquid_set = false, vapour_set = false;
        for (std::size_t c = 0; c < N; ++c) {
            liquid_set = liquid_set || independent_of_point[i][2 + c];
            vapour_set = vapour_set || independent_of_point[i][2 + N + c];
        }
        // The composition that was held fixed decides: liquid only is a bubble point, gas only a
        // dew point. Neither, as when x and y are measured at given T and p, or both, is a tie
        // line.
        p.kind = liquid_set == vapour_set ? VleKind::tie_line : liquid_set ? VleKind::bubble : VleKind::dew;
        complete_phase(file, p, p.x, p.u_x, p.x_completed, "liquid");
        complete_phase(file, p, p.y, p.u_y, p.y_completed, "vapour");
    }
    return out;
}

MixtureVleData read_thermoml_vle(const std::string& path, const std::vector<std::string>& compounds, NamedBy named_by) {
    // Same input kind and the same treatment of failure as read_thermoml.
    const InputText input = read_input_file(path, InputKind::thermoml, named_by);
    if (!input.ok()) throw DataError(path, 0, 0, input.reason);
    return parse_thermoml_vle(input.text, path, compounds);
}

// Gives each point as T, x1 and p, with y1 and the uncertainties where known; component 1 is the
// first compound asked for. One point without T, p or x1 makes the whole conversion throw.
BinaryVleTable binary_vle_table(const MixtureVleData& data) {
    if (data.components.size() != 2)
        throw DataError(data.file, 0, 0,
                        "a binary table takes two components, the data have " + std::to_string(data.components.size()));
    BinaryVleTable table;
    table.file = data.file;
    table.temperature_header = "T_K";
    table.pressure_header = "p_kPa";
    for (const MixtureVlePoint& p : data.points) {
        const int line = p.lines.empty() ? 0 : p.lines.front();
        // Names the first gap in the order T, p, x1. A dew point whose liquid was not measured
        // fails here, as the table has no place for a point without x1.
        const char* missing = std::isnan(p.T_K) ? "temperature" : std::isnan(p.p_kPa) ? "pressure" : std::isnan(p.x[0]) ? "liquid composition" : nullptr;
        if (missing != nullptr)
            throw DataError(data.file, line, 0,
                            std::string("a ") + vle_kind_name(p.kind) + " point without its " + missing +
                                ", which a binary table needs (T, x1, p)");
        BinaryVlePoint b;
        b.T_K = p.T_K;
        b.x1 = p.x[0];
        b.p_kPa = p.p_kPa;
        // Copied only when known, so that NaN, this file's mark for a missing value, does not get
        // into the table.
        if (!std::isnan(p.y[0])) b.y1 = p.y[0];
        if (!std::isnan(p.u_p_kPa)) b.u_p_kPa = p.u_p_kPa;
        // An uncertainty without its y1 would have nothing to refer to, so both must be present.
        if (!std::isnan(p.y[0]) && !std::isnan(p.u_y[0])) b.u_y1 = p.u_y[0];
        b.line = line;
        table.points.push_back(b);
    }
    return table;
}

}  // namespace vlefit::data
