// The report page read back: strictly as XML (it is written well-formed)
// and with libxml2's HTML parser, with the counts the tests look at.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <set>
#include <string>

namespace vlefit::test_report {

struct HtmlPage {
    bool well_formed = false;  // parsed as XML
    bool html_parsed = false;  // parsed as HTML
    std::map<std::string, int> elements;         // element name -> count
    std::map<std::string, int> table_rows;       // table id -> rows
    std::map<std::string, int> text_elements;    // content of svg <text> -> count
    bool external_reference = false;             // any href/src not within the page
    bool unique_ids = true;
    std::string h1, text;

    int count(const std::string& name) const {
        const auto it = elements.find(name);
        return it == elements.end() ? 0 : it->second;
    }
    int rows(const std::string& id) const {
        const auto it = table_rows.find(id);
        return it == table_rows.end() ? 0 : it->second;
    }
    int marker_count(const std::string& glyph) const {
        const auto it = text_elements.find(glyph);
        return it == text_elements.end() ? 0 : it->second;
    }
};

inline std::string node_text(xmlNode* n) {
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

inline void walk(xmlNode* node, HtmlPage& page, std::set<std::string>& ids) {
    for (xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string name(reinterpret_cast<const char*>(n->name));
        ++page.elements[name];
        for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
            const std::string attr(reinterpret_cast<const char*>(a->name));
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            const std::string value = v ? reinterpret_cast<const char*>(v) : "";
            xmlFree(v);
            if ((attr == "href" || attr == "src") && (value.empty() || value[0] != '#')) {
                page.external_reference = true;
            }
            if (attr == "id" && !ids.insert(value).second) page.unique_ids = false;
        }
        if (name == "table") {
            xmlChar* id = xmlGetProp(n, reinterpret_cast<const xmlChar*>("id"));
            int rows = 0;
            for (xmlNode* r = n->children; r != nullptr; r = r->next) {
                if (r->type == XML_ELEMENT_NODE &&
                    std::string(reinterpret_cast<const char*>(r->name)) == "tr") {
                    ++rows;
                }
            }
            if (id) page.table_rows[reinterpret_cast<const char*>(id)] = rows;
            xmlFree(id);
        }
        if (name == "text") ++page.text_elements[node_text(n)];
        if (name == "h1") page.h1 = node_text(n);
        walk(n->children, page, ids);
    }
}

inline HtmlPage read_html(const std::string& html) {
    HtmlPage page;
    const int size = static_cast<int>(html.size());
    if (xmlDoc* doc = xmlReadMemory(html.data(), size, "page.html", "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {
        page.well_formed = true;
        std::set<std::string> ids;
        walk(xmlDocGetRootElement(doc), page, ids);
        page.text = node_text(xmlDocGetRootElement(doc));
        xmlFreeDoc(doc);
    }
    if (htmlDocPtr doc = htmlReadMemory(html.data(), size, "page.html", "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                            HTML_PARSE_NOWARNING)) {
        xmlNode* root = xmlDocGetRootElement(doc);
        page.html_parsed =
            root != nullptr && std::string(reinterpret_cast<const char*>(root->name)) == "html";
        xmlFreeDoc(doc);
    }
    return page;
}

}  // namespace vlefit::test_report
