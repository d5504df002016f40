// The element tree built with expat.
#include "import/svg/svgXml.h"

#include <expat.h>

#include <cstring>
#include <new>

#include "import/importTypes.h"
#include "ruvo_error.h"

namespace {

struct xmlBuild {
    XML_Parser parser;
    std::unique_ptr<svgXmlNode> root;
    svgXmlNode *current = nullptr;
    int depth = 0;
    int code = RUVO_OK;
    bool keepText = false;
    svgXmlWatch *watch = nullptr;
    uint64_t elements = 0;

    void fail(int c) {
        if (code == RUVO_OK) code = c;
        XML_StopParser(parser, XML_FALSE);
    }
};

const char *localName(const char *name) {
    const char *colon = strrchr(name, ':');
    return colon ? colon + 1 : name;
}

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attrs) {
    auto *b = static_cast<xmlBuild *>(data);
    if (b->code != RUVO_OK) return;
    if (++b->depth > SVG_XML_MAX_DEPTH) return b->fail(RUVO_ERROR_OUT_OF_RANGE);
    if (++b->elements % IMPORT_REPORT_EVERY == 0 && b->watch && b->watch->goesOn &&
        !b->watch->goesOn(uint64_t(XML_GetCurrentByteIndex(b->parser))))
        return b->fail(RUVO_ERROR_STOPPED);
    try {
        auto node = std::make_unique<svgXmlNode>();
        node->name = localName(name);
        for (int i = 0; attrs[i]; i += 2) node->attributes.emplace_back(attrs[i], attrs[i + 1]);
        svgXmlNode *raw = node.get();
        if (!b->current) {
            b->root = std::move(node);
        } else {
            node->parent = b->current;
            b->current->children.push_back(std::move(node));
        }
        b->current = raw;
    } catch (...) {
        b->fail(RUVO_ERROR_NO_MEMORY);
    }
}

void XMLCALL onEnd(void *data, const XML_Char *) {
    auto *b = static_cast<xmlBuild *>(data);
    if (b->code != RUVO_OK) return;
    --b->depth;
    if (b->current) b->current = b->current->parent;
}

void XMLCALL onText(void *data, const XML_Char *s, int len) {
    auto *b = static_cast<xmlBuild *>(data);
    if (b->code != RUVO_OK || !b->current) return;
    // Only style sheets need their text unless the reader asked for all.
    if (!b->keepText && b->current->name != "style") return;
    try {
        b->current->text.append(s, size_t(len));
    } catch (...) {
        b->fail(RUVO_ERROR_NO_MEMORY);
    }
}

void XMLCALL onEntityDecl(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *, const XML_Char *,
                          const XML_Char *, const XML_Char *) {
    static_cast<xmlBuild *>(data)->fail(RUVO_ERROR_UNKNOWN_FORMAT);
}

}  // namespace

const std::string *svgXmlNode::attribute(const char *attr) const {
    for (const auto &a : attributes)
        if (a.first == attr) return &a.second;
    return nullptr;
}

svgXmlNode::~svgXmlNode() {
    // Flatten the subtree first so that freeing does not recurse per level.
    std::vector<std::unique_ptr<svgXmlNode>> pending;
    for (auto &c : children) pending.push_back(std::move(c));
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<svgXmlNode> n = std::move(pending.back());
        pending.pop_back();
        for (auto &c : n->children) pending.push_back(std::move(c));
        n->children.clear();
    }
}

int parseSVGXml(const char *text, size_t size, std::unique_ptr<svgXmlNode> *root, bool keepText, svgXmlWatch *watch,
                svgXmlError *error) {
    // No encoding forced: a byte-order mark or the declaration selects it,
    // UTF-8 otherwise.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return RUVO_ERROR_NO_MEMORY;
    xmlBuild b;
    b.parser = parser;
    b.keepText = keepText;
    b.watch = watch;
    XML_SetUserData(parser, &b);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetEntityDeclHandler(parser, onEntityDecl);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    int code = RUVO_OK;
    // Fed in pieces: expat copies what it is given into a buffer of its
    // own, which a small piece keeps small and reused instead of megabytes
    // of fresh memory. A token longer than a piece (the path data of a whole
    // drawing in one attribute) is scanned again from its start with every
    // piece, so the pieces grow while one is pending; they stay within
    // expat's int counters.
    size_t piece = size_t(1) << 20;
    constexpr size_t MAX_PIECE = size_t(1) << 28;
    size_t done = 0;
    do {
        const size_t n = size - done < piece ? size - done : piece;
        const bool last = done + n == size;
        if (XML_Parse(parser, text + done, int(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            code = b.code != RUVO_OK ? b.code : RUVO_ERROR_UNKNOWN_FORMAT;
            if (error && b.code == RUVO_OK) {
                const XML_Error e = XML_GetErrorCode(parser);
                error->failed = true;
                // Errors that only the end of the text gives: it stops
                // inside an element, a tag, a comment or a character.
                error->cutShort = last && (e == XML_ERROR_NO_ELEMENTS || e == XML_ERROR_UNCLOSED_TOKEN ||
                                           e == XML_ERROR_PARTIAL_CHAR || e == XML_ERROR_UNCLOSED_CDATA_SECTION);
                error->line = uint64_t(XML_GetCurrentLineNumber(parser));
                error->column = uint64_t(XML_GetCurrentColumnNumber(parser)) + 1;
                if (const XML_LChar *words = XML_ErrorString(e)) error->message = words;
                if (b.root) error->rootName = b.root->name;
            }
            break;
        }
        done += n;
        const XML_Index reached = XML_GetCurrentByteIndex(parser);
        if (reached >= 0 && done - size_t(reached) > piece / 2 && piece < MAX_PIECE) piece *= 2;
    } while (done < size);
    XML_ParserFree(parser);
    if (code == RUVO_OK) code = b.code;
    if (watch) watch->elements = b.elements;
    if (code == RUVO_OK && !b.root) code = RUVO_ERROR_UNKNOWN_FORMAT;
    if (code == RUVO_OK) *root = std::move(b.root);
    return code;
}
