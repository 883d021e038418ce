// The document checker: libxml2 for form and schema, then the rules the schema cannot state.
#include "DocumentVerifier.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <utility>

#include "BuildSettings.h"
#include "ExportMetadata.h"
#include "MRVSysSHA_256.h"
#include "MetadataReader.h"
#include "OXEStatus.h"
#include "OXEUnicodeString.h"
#include "TALVXMLBuilder.h"

namespace talvxml {

std::string VerifyProblem::ToString() const {
    std::string text;
    if (line > 0) text = "line " + std::to_string(line);
    if (!path.empty()) text += (text.empty() ? "" : ", ") + path;
    if (!text.empty()) text += ": ";
    return text + message;
}

namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_BIG_LINES |
                              XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
const char* const kProvider = "Vostrel";
const char* const kInfoOrder[] = {"TimeCreated", "ProviderName", "SourceObjectRef", "IntegrityKey"};

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

const xmlChar* Xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}
std::string Text(const xmlChar* text) {
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

bool IsElement(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           xmlStrEqual(node->ns->href, Xml(settings::kNamespace)) != 0 &&
           xmlStrEqual(node->name, Xml(name)) != 0;
}

// The element children of `parent`, in order.
std::vector<xmlNode*> Children(const xmlNode* parent) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = parent != nullptr ? parent->children : nullptr; child != nullptr;
         child = child->next) {
        if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    }
    return children;
}

xmlNode* Child(const xmlNode* parent, const char* name) {
    for (xmlNode* child : Children(parent)) {
        if (IsElement(child, name)) return child;
    }
    return nullptr;
}

std::string Content(const xmlNode* node) {
    if (node == nullptr) return {};
    xmlChar* text = xmlNodeGetContent(node);
    std::string value = Text(text);
    xmlFree(text);
    return value;
}

std::string Attribute(const xmlNode* node, const char* name) {
    if (node == nullptr) return {};
    xmlChar* value = xmlGetNoNsProp(node, Xml(name));
    std::string text = Text(value);
    xmlFree(value);
    return text;
}

bool HasAttribute(const xmlNode* node, const char* name) {
    return node != nullptr && xmlHasNsProp(node, Xml(name), nullptr) != nullptr;
}

// "/TALVXML/ProductStructure/Product[2]/FileRef": local names, with the position among the
// siblings of the same name where there are several.
std::string ElementPath(const xmlNode* node) {
    std::string path;
    for (; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent) {
        int position = 1;
        int count = 1;
        for (const xmlNode* s = node->prev; s != nullptr; s = s->prev) {
            if (s->type == XML_ELEMENT_NODE && xmlStrEqual(s->name, node->name) != 0) {
                ++position;
                ++count;
            }
        }
        for (const xmlNode* s = node->next; s != nullptr; s = s->next) {
            if (s->type == XML_ELEMENT_NODE && xmlStrEqual(s->name, node->name) != 0) ++count;
        }
        std::string step = "/" + Text(node->name);
        if (count > 1) step += "[" + std::to_string(position) + "]";
        path.insert(0, step);
    }
    return path;
}

VerifyProblem At(const xmlNode* node, std::string message) {
    VerifyProblem problem;
    if (node != nullptr) {
        problem.line = xmlGetLineNo(node);
        problem.path = ElementPath(node);
    }
    problem.message = std::move(message);
    return problem;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The elements of a document by the line they start on, for the errors that libxml2 reports by
// line only; made on the first such error, in one walk of the tree.
class ElementsByLine {
public:
    explicit ElementsByLine(const xmlDoc* doc) : doc_(doc) {}

    const xmlNode* Find(long line, const std::string& name) {
        if (!indexed_) Index();
        const auto [first, last] = elements_.equal_range(line);
        for (auto it = first; it != last; ++it) {
            if (Text(it->second->name) == name) return it->second;
        }
        return nullptr;
    }

private:
    void Index() {
        indexed_ = true;
        const xmlNode* node = doc_ != nullptr ? xmlDocGetRootElement(doc_) : nullptr;
        while (node != nullptr) {
            if (node->type == XML_ELEMENT_NODE) elements_.emplace(xmlGetLineNo(node), node);
            if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
                node = node->children;
                continue;
            }
            while (node != nullptr && node->next == nullptr) {
                node = node->parent;
                if (node != nullptr && node->type != XML_ELEMENT_NODE) node = nullptr;
            }
            if (node != nullptr) node = node->next;
        }
    }

    const xmlDoc* doc_;
    bool indexed_ = false;
    std::multimap<long, const xmlNode*> elements_;
};

// libxml2's schema messages without the "{namespace}" in front of every name, and its two
// identity-constraint messages in the words of the format.
std::string SchemaMessage(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    const std::string qualifier = std::string("{") + settings::kNamespace + "}";
    for (std::size_t at; (at = message.find(qualifier)) != std::string::npos;) {
        message.erase(at, qualifier.size());
    }
    static const std::regex dangling(
        R"(^Element '(\w+)': No match found for key-sequence \['(.*)'\] of keyref '(\w+)'\.$)");
    static const std::regex duplicate(
        R"(^Element '(\w+)': Duplicate key-sequence \['(.*)'\] in (?:unique|key) identity-constraint '(\w+)'\.$)");
    static const std::map<std::string, std::string> targets = {
        {"FileRefNamesAFile", "the id of no File"},
        {"OwnedNamesAProduct", "the id of no Product"},
        {"RootRefsNamesAProduct", "the id of no Product"}};
    std::smatch match;
    if (std::regex_match(message, match, dangling)) {
        const auto target = targets.find(match[3].str());
        const std::string what = match[1].str() == "ProductStructure" ? "rootRefs" : match[1].str();
        if (target != targets.end())
            return what + " " + Quoted(match[2].str()) + " is " + target->second;
    }
    if (std::regex_match(message, match, duplicate)) {
        if (match[3].str() == "InfoNamesDistinct") {
            return "a second Info entry named " + Quoted(match[2].str());
        }
        return "id " + Quoted(match[2].str()) + " is not unique: an earlier " + match[1].str() +
               " has it too";
    }
    return message;
}

struct SchemaErrors {
    std::vector<VerifyProblem>* problems = nullptr;
    ElementsByLine* elements = nullptr; // null while the schema itself is read
};

void CollectSchemaError(void* user, xmlErrorPtr error) {
    auto* sink = static_cast<SchemaErrors*>(user);
    if (error == nullptr || error->message == nullptr) return;
    const std::string raw = error->message;
    // A follow-up note that libxml2 adds to an invalid attribute value; the value's own error
    // says everything.
    if (raw.find("No precomputed value available") != std::string::npos) return;
    // A key field that is missing or invalid, which the field's own error has reported.
    if (raw.find("Not all fields of key identity-constraint") != std::string::npos) return;
    VerifyProblem problem;
    problem.line = error->line;
    const auto* node = static_cast<const xmlNode*>(error->node);
    if (node == nullptr && sink->elements != nullptr) {
        static const std::regex element(R"(^Element '(?:\{[^}]*\})?(\w+)')");
        std::smatch match;
        if (std::regex_search(raw, match, element)) {
            node = sink->elements->Find(error->line, match[1].str());
        }
    }
    if (node != nullptr && node->type == XML_ELEMENT_NODE) {
        problem.path = ElementPath(node);
        if (problem.line <= 0) problem.line = xmlGetLineNo(node);
    }
    problem.message = SchemaMessage(raw);
    sink->problems->push_back(std::move(problem));
}

struct SchemaDeleter {
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};

// The built-in schema, compiled once; null when it cannot be read (then `failure` says why).
const xmlSchema* CompiledSchema(std::string& failure) {
    static std::string reason;
    static const std::unique_ptr<xmlSchema, SchemaDeleter> schema = [] {
        xmlInitParser();
        const std::string_view text = DocumentVerifier::SchemaText();
        xmlSchemaParserCtxtPtr context =
            xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
        if (context == nullptr) {
            reason = "the built-in schema cannot be read";
            return std::unique_ptr<xmlSchema, SchemaDeleter>();
        }
        std::vector<VerifyProblem> errors;
        SchemaErrors sink{&errors, nullptr};
        xmlSchemaSetParserStructuredErrors(context, CollectSchemaError, &sink);
        std::unique_ptr<xmlSchema, SchemaDeleter> compiled(xmlSchemaParse(context));
        xmlSchemaFreeParserCtxt(context);
        if (!compiled) {
            reason = "the built-in schema cannot be read: " +
                     (errors.empty() ? std::string("no reason given") : errors.front().ToString());
        }
        return compiled;
    }();
    failure = reason;
    return schema.get();
}

// Parses `document`; on failure adds the parser's problem and returns null.
DocPtr Parse(std::string_view document, std::vector<VerifyProblem>& problems) {
    xmlInitParser();
    if (document.size() > static_cast<std::size_t>(INT_MAX)) {
        problems.push_back({0, "", "the document is larger than 2 GiB and cannot be checked"});
        return nullptr;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) {
        problems.push_back({0, "", "out of memory while parsing the document"});
        return nullptr;
    }
    DocPtr doc(xmlCtxtReadMemory(context, document.data(), static_cast<int>(document.size()),
                                 "TALVXML.xml", nullptr, kParseOptions));
    if (!doc || context->wellFormed == 0) {
        const xmlError* error = xmlCtxtGetLastError(context);
        std::string message = error != nullptr && error->message != nullptr
                                  ? error->message
                                  : std::string("the document is not well-formed XML");
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        problems.push_back(
            {error != nullptr ? error->line : 0, "", "not well-formed XML: " + message});
        doc.reset();
    }
    xmlFreeParserCtxt(context);
    return doc;
}

void ValidateAgainstSchema(const xmlDoc* doc, std::vector<VerifyProblem>& problems) {
    std::string failure;
    const xmlSchema* schema = CompiledSchema(failure);
    if (schema == nullptr) {
        problems.push_back({0, "", failure});
        return;
    }
    xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(const_cast<xmlSchema*>(schema));
    if (context == nullptr) {
        problems.push_back({0, "", "out of memory while validating the document"});
        return;
    }
    ElementsByLine elements(doc);
    SchemaErrors sink{&problems, &elements};
    xmlSchemaSetValidStructuredErrors(context, CollectSchemaError, &sink);
    const std::size_t before = problems.size();
    const int result = xmlSchemaValidateDoc(context, const_cast<xmlDoc*>(doc));
    xmlSchemaFreeValidCtxt(context);
    if (result != 0 && problems.size() == before) {
        problems.push_back({0, "", "the document is not valid against the schema"});
    }
}

bool IsHexKey(const std::string& key) {
    if (key.size() != 64) return false;
    for (const char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool IsTime(const std::string& text) {
    static const std::regex form(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.0Z)");
    return std::regex_match(text, form);
}

// The number n of a Product id "ID_n", or false when the id has another form.
bool ProductNumber(const std::string& id, long long& number) {
    static const std::regex form(R"(ID_(0|-?[1-9][0-9]{0,9}))");
    std::smatch match;
    if (!std::regex_match(id, match, form)) return false;
    number = std::stoll(match[1].str());
    return true;
}

// The lower-case hexadecimal SHA-256 digest of the key input, as the exporter makes it.
std::string IntegrityKey(const std::string& timeCreated, const std::string& uniqueId) {
    const std::string input = timeCreated + kProvider + settings::kIntegrityConstant + uniqueId;
    std::uint32_t words[8] = {};
    if (input.size() > static_cast<std::size_t>(INT_MAX) ||
        MRVSysSHA_256(input.data(), static_cast<int>(input.size()), words) != OXE_OK) {
        return {};
    }
    char hex[65] = {};
    std::snprintf(hex, sizeof hex, "%08x%08x%08x%08x%08x%08x%08x%08x", words[0], words[1], words[2],
                  words[3], words[4], words[5], words[6], words[7]);
    return hex;
}

// One list entry of the product structure: a Product, and the Rep3DAggr after it for a part.
struct Entry {
    xmlNode* product = nullptr;
    xmlNode* representation = nullptr;
};

class Checker {
public:
    Checker(const xmlDoc* doc, const std::string& inputFolder, VerifyReport& report)
        : root_(xmlDocGetRootElement(doc)), inputFolder_(inputFolder), report_(report) {}

    void Run() {
        if (!IsElement(root_, "TALVXML")) return; // the schema has said what the root lacks
        header_ = Child(root_, "InfoHeader");
        structure_ = Child(root_, "ProductStructure");
        ReadHeader();
        ReadStructure();
        CheckHeader();
        CheckStructure();
        CheckFiles();
        CheckIdentity();
    }

private:
    void Add(const xmlNode* node, std::string message) {
        report_.problems.push_back(At(node, std::move(message)));
    }

    void ReadHeader() {
        for (xmlNode* info : Children(header_)) {
            if (!IsElement(info, "Info")) continue;
            const std::string name = Attribute(info, "name");
            infoOrder_.push_back(name);
            if (info_.count(name) == 0) info_[name] = info;
        }
    }

    std::string InfoValue(const char* name) const {
        const auto it = info_.find(name);
        return it != info_.end() ? Attribute(it->second, "value") : std::string();
    }
    const xmlNode* InfoNode(const char* name) const {
        const auto it = info_.find(name);
        return it != info_.end() ? it->second : header_;
    }

    void ReadStructure() {
        for (xmlNode* child : Children(structure_)) {
            if (IsElement(child, "Product")) {
                entries_.push_back({child, nullptr});
            } else if (IsElement(child, "Rep3DAggr") && !entries_.empty() &&
                       entries_.back().representation == nullptr) {
                entries_.back().representation = child;
            }
        }
    }

    void CheckHeader() {
        if (header_ == nullptr) return;
        std::vector<std::string> expected(std::begin(kInfoOrder), std::end(kInfoOrder));
        std::vector<std::string> sorted = infoOrder_;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> names = expected;
        std::sort(names.begin(), names.end());
        if (sorted == names && infoOrder_ != expected) {
            std::string order;
            for (const std::string& name : infoOrder_) order += (order.empty() ? "" : ", ") + name;
            Add(header_, "the Info entries stand in the order " + order +
                             "; the format's order is TimeCreated, ProviderName, "
                             "SourceObjectRef, IntegrityKey");
        }
        if (info_.count("ProviderName") != 0 && InfoValue("ProviderName") != kProvider) {
            Add(InfoNode("ProviderName"), "ProviderName is " + Quoted(InfoValue("ProviderName")) +
                                              ", not " + Quoted(kProvider));
        }
        const std::string timeCreated = InfoValue("TimeCreated");
        if (!timeCreated.empty() && !IsTime(timeCreated)) {
            Add(InfoNode("TimeCreated"), "TimeCreated " + Quoted(timeCreated) +
                                             " is not a time of the form "
                                             "YYYY-MM-DDThh:mm:ss.0Z");
        }
        if (info_.count("IntegrityKey") != 0 && !IsHexKey(InfoValue("IntegrityKey"))) {
            Add(InfoNode("IntegrityKey"), "IntegrityKey is not 64 lower-case hexadecimal digits");
        }
        if (structure_ != nullptr && info_.count("SourceObjectRef") != 0 &&
            InfoValue("SourceObjectRef") != Attribute(structure_, "rootRefs")) {
            Add(InfoNode("SourceObjectRef"),
                "SourceObjectRef " + Quoted(InfoValue("SourceObjectRef")) +
                    " differs from the rootRefs " + Quoted(Attribute(structure_, "rootRefs")) +
                    " of ProductStructure");
        }
    }

    void CheckStructure() {
        const std::string timeCreated = InfoValue("TimeCreated");
        for (const Entry& entry : entries_) {
            const std::string id = Attribute(entry.product, "id");
            if (entry.representation != nullptr) {
                if (Child(entry.product, "FileRef") != nullptr) {
                    Add(Child(entry.product, "FileRef"),
                        "a part's Product has a FileRef; the part's file is named by its "
                        "Rep3DAggr");
                }
                CheckRepresentation(entry);
            } else if (assembly_ == nullptr) {
                assembly_ = entry.product;
                if (Child(entry.product, "FileRef") == nullptr) {
                    Add(entry.product, "Product " + Quoted(id) +
                                           " has neither a FileRef nor a Rep3DAggr after it");
                }
            } else {
                Add(entry.product, "Product " + Quoted(id) +
                                       " is a second Product without a Rep3DAggr; only the "
                                       "assembly's has none");
            }
            for (xmlNode* element : {entry.product, entry.representation}) {
                if (element == nullptr) continue;
                const xmlNode* unique = Child(element, "UniqueID");
                if (unique != nullptr &&
                    Attribute(unique, "External") != Content(Child(element, "ID"))) {
                    Add(unique, "UniqueID External " + Quoted(Attribute(unique, "External")) +
                                    " differs from ID " + Quoted(Content(Child(element, "ID"))));
                }
                const xmlNode* created = Child(element, "TimeCreated");
                if (created != nullptr && info_.count("TimeCreated") != 0 &&
                    Content(created) != timeCreated) {
                    Add(created, "TimeCreated " + Quoted(Content(created)) +
                                     " differs from the header's TimeCreated " +
                                     Quoted(timeCreated));
                }
            }
            // Every element of the structure carries the component's one description and
            // modification time.
            for (const char* name : {"Description", "TimeModified"}) {
                const xmlNode* first = Child(entries_.front().product, name);
                const xmlNode* mine = Child(entry.product, name);
                if (first != nullptr && mine != nullptr && Content(mine) != Content(first)) {
                    Add(mine, std::string(name) + " " + Quoted(Content(mine)) +
                                  " differs from the first Product's " + Quoted(Content(first)));
                }
            }
        }

        if (structure_ == nullptr || !HasAttribute(structure_, "rootRefs")) return;
        const std::string rootRefs = Attribute(structure_, "rootRefs");
        const xmlNode* root = assembly_ != nullptr ? assembly_
                              : entries_.empty()   ? nullptr
                                                   : entries_.front().product;
        bool named = false;
        for (const Entry& entry : entries_)
            named = named || Attribute(entry.product, "id") == rootRefs;
        if (root != nullptr && named && Attribute(root, "id") != rootRefs) {
            Add(structure_,
                "rootRefs " + Quoted(rootRefs) + " names a part; the root is " +
                    (assembly_ != nullptr ? "the assembly's Product " : "the first Product ") +
                    Quoted(Attribute(root, "id")));
        }
    }

    void CheckRepresentation(const Entry& entry) {
        const std::string productId = Attribute(entry.product, "id");
        const xmlNode* owned = Child(entry.representation, "Owned");
        if (owned != nullptr && Content(owned) != productId) {
            Add(owned, "Owned " + Quoted(Content(owned)) +
                           " is not the id of the Product just before this Rep3DAggr, " +
                           Quoted(productId));
        }
        const std::string id = Attribute(entry.representation, "id");
        if (id != productId + "_Rep3D") {
            Add(entry.representation, "Rep3DAggr id " + Quoted(id) +
                                          " is not its Product's id followed by _Rep3D, " +
                                          Quoted(productId + "_Rep3D"));
        }
        for (const char* name : {"Name", "Description", "TimeModified"}) {
            const xmlNode* mine = Child(entry.representation, name);
            const xmlNode* product = Child(entry.product, name);
            if (mine != nullptr && product != nullptr && Content(mine) != Content(product)) {
                Add(mine, std::string(name) + " " + Quoted(Content(mine)) +
                              " differs from its Product's " + Quoted(Content(product)));
            }
        }
    }

    void CheckFiles() {
        std::map<std::string, int> references;
        for (const Entry& entry : entries_) {
            for (const xmlNode* element : {entry.product, entry.representation}) {
                if (const xmlNode* ref = Child(element, "FileRef")) ++references[Content(ref)];
            }
        }
        for (xmlNode* file : Children(root_)) {
            if (!IsElement(file, "File")) continue;
            const std::string id = Attribute(file, "id");
            const int count = references.count(id) != 0 ? references[id] : 0;
            if (count == 0) {
                Add(file, "no FileRef names File " + Quoted(id));
            } else if (count > 1) {
                Add(file, std::to_string(count) + " FileRefs name File " + Quoted(id) +
                              "; each structure file has its own");
            }
            const xmlNode* name = Child(file, "Name");
            const xmlNode* location = Child(file, "Location");
            const xmlNode* format = Child(file, "Format");
            if (name == nullptr) continue;
            const std::string fileName = Content(name);
            if (location != nullptr && Content(location) != fileName) {
                Add(location, "Location " + Quoted(Content(location)) + " differs from Name " +
                                  Quoted(fileName));
            }
            const std::size_t dot = fileName.rfind('.');
            if (dot == std::string::npos || dot == 0) {
                Add(name, "Name " + Quoted(fileName) + " has no extension");
            } else if (format != nullptr && Content(format) != fileName.substr(dot + 1)) {
                Add(format, "Format " + Quoted(Content(format)) + " is not the extension of " +
                                Quoted(fileName));
            }
        }
    }

    // The unique identifier: from the metadata, or read back from the structure. False when it
    // cannot be known (the problem is recorded).
    bool UniqueIdentifier(std::string& uniqueId) {
        if (!inputFolder_.empty()) {
            ExportMetadata metadata;
            OXESetLastErrorText("");
            if (ReadFolderMetadata(OXEUnicodeString(inputFolder_), metadata) < 0) {
                report_.problems.push_back(
                    {0, "", "the integrity key cannot be checked: " + OXEGetLastErrorText()});
                return false;
            }
            uniqueId = std::string(metadata.uniqueId.View());
            const std::string timeCreated(metadata.timeCreated.View());
            if (info_.count("TimeCreated") != 0 && InfoValue("TimeCreated") != timeCreated) {
                Add(InfoNode("TimeCreated"), "TimeCreated " + Quoted(InfoValue("TimeCreated")) +
                                                 " differs from the metadata of " +
                                                 Quoted(inputFolder_) + ", " + Quoted(timeCreated));
            }
            report_.keyCheck = "with the unique identifier " + Quoted(uniqueId) +
                               " from the metadata of " + Quoted(inputFolder_);
            return true;
        }
        if (entries_.empty()) {
            report_.problems.push_back(
                {0, "",
                 "the integrity key cannot be checked: the document has no Product to "
                 "read the unique identifier back from; give the component folder"});
            return false;
        }
        const xmlNode* source = assembly_ != nullptr ? assembly_ : entries_.front().product;
        std::string external = Content(Child(source, "ID"));
        if (assembly_ == nullptr && entries_.size() > 1) {
            long long number = 0;
            const std::string suffix =
                ProductNumber(Attribute(source, "id"), number) ? "_" + std::to_string(number) : "";
            if (suffix.empty() || external.size() < suffix.size() ||
                external.compare(external.size() - suffix.size(), suffix.size(), suffix) != 0) {
                Add(Child(source, "ID"), "the integrity key cannot be checked: ID " +
                                             Quoted(external) + " does not end in its number " +
                                             Quoted(suffix));
                return false;
            }
            external.erase(external.size() - suffix.size());
        }
        OXEUnicodeString readBack(external);
        readBack.ReplaceAll("Vostr_", "vq://");
        uniqueId = std::string(readBack.View());
        report_.keyCheck = "with the unique identifier " + Quoted(uniqueId) +
                           " read back from the " +
                           (assembly_ != nullptr ? "assembly's" : "first part's") +
                           " ID (\"Vostr_\" as \"vq://\")";
        return true;
    }

    void CheckIdentity() {
        std::string uniqueId;
        if (!UniqueIdentifier(uniqueId)) return;
        if (info_.count("IntegrityKey") != 0 &&
            InfoValue("IntegrityKey") != IntegrityKey(InfoValue("TimeCreated"), uniqueId)) {
            Add(InfoNode("IntegrityKey"), "IntegrityKey is not the key of TimeCreated " +
                                              Quoted(InfoValue("TimeCreated")) +
                                              " and the unique identifier " + Quoted(uniqueId));
        }
        OXEUnicodeString formatted(uniqueId);
        TALVXMLBuilder::formatID(formatted);
        const std::string external(formatted.View());
        for (const Entry& entry : entries_) {
            std::string expected = external;
            long long number = 0;
            if (entry.product != assembly_ && entries_.size() > 1) {
                if (!ProductNumber(Attribute(entry.product, "id"), number)) continue;
                expected += "_" + std::to_string(number);
            }
            const xmlNode* id = Child(entry.product, "ID");
            if (id != nullptr && Content(id) != expected) {
                Add(id, "ID " + Quoted(Content(id)) + " is not the external identifier " +
                            Quoted(expected) + " of the unique identifier " + Quoted(uniqueId));
            }
            const xmlNode* repId = Child(entry.representation, "ID");
            if (repId != nullptr && Content(repId) != expected + "_Rep3D") {
                Add(repId, "ID " + Quoted(Content(repId)) + " is not the external identifier " +
                               Quoted(expected + "_Rep3D") + " of the unique identifier " +
                               Quoted(uniqueId));
            }
        }
    }

    xmlNode* root_;
    const std::string& inputFolder_;
    VerifyReport& report_;
    xmlNode* header_ = nullptr;
    xmlNode* structure_ = nullptr;
    std::vector<std::string> infoOrder_;
    std::map<std::string, xmlNode*> info_;
    std::vector<Entry> entries_;
    const xmlNode* assembly_ = nullptr;
};

} // namespace

std::vector<VerifyProblem> DocumentVerifier::SchemaProblems(std::string_view document) {
    std::vector<VerifyProblem> problems;
    const DocPtr doc = Parse(document, problems);
    if (doc) ValidateAgainstSchema(doc.get(), problems);
    return problems;
}

VerifyReport DocumentVerifier::Verify(std::string_view document) const {
    VerifyReport report;
    const DocPtr doc = Parse(document, report.problems);
    if (!doc) return report;
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        report.problems.push_back(
            {0, "", "the document has a document type declaration; the format has none"});
    }
    ValidateAgainstSchema(doc.get(), report.problems);
    Checker(doc.get(), inputFolder_, report).Run();
    // In the order of the document; problems of the whole document last.
    std::stable_sort(report.problems.begin(), report.problems.end(),
                     [](const VerifyProblem& a, const VerifyProblem& b) {
                         return (a.line > 0 ? a.line : LONG_MAX) < (b.line > 0 ? b.line : LONG_MAX);
                     });
    return report;
}

VerifyReport DocumentVerifier::VerifyFile(const std::string& path) const {
    std::error_code error;
    // The path is UTF-8 on every system (a path made from a std::string is not, on Windows).
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    const bool regular = std::filesystem::is_regular_file(file, error);
    std::ifstream in;
    if (regular) in.open(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!regular || !in || in.bad()) {
        VerifyReport report;
        report.problems.push_back({0, "",
                                   "cannot read the document " + Quoted(path) +
                                       (error     ? ": " + error.message()
                                        : regular ? ""
                                                  : ": not a file")});
        return report;
    }
    return Verify(text.str());
}

} // namespace talvxml
