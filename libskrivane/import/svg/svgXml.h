// A small element tree of an XML text for the drawing readers. Entity
// declarations are refused (no expansion bombs), external entities are
// never fetched, and nesting deeper than the cap ends the parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct svgXmlNode {
    std::string name;  // local name: a namespace prefix is dropped
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<svgXmlNode>> children;
    std::string text;  // character data directly inside (kept for "style", or all with keepText)
    svgXmlNode *parent = nullptr;

    // The attribute's value (exact name), or null.
    const std::string *attribute(const char *attr) const;
    // Children and their children are freed without deep recursion.
    ~svgXmlNode();
};

constexpr int SVG_XML_MAX_DEPTH = 256;

// Someone who follows a long parse: told the bytes parsed every few thousand
// elements; an answer of false ends the parse with 26 at once.
struct svgXmlWatch {
    std::function<bool(uint64_t parsed)> goesOn;
    uint64_t elements = 0;  // the elements the parse read, filled by it
};

// Where and why a text failed to parse as XML.
struct svgXmlError {
    bool failed = false;
    bool cutShort = false;  // the text ends inside an element, tag or character
    uint64_t line = 0, column = 0;
    std::string message;    // the XML parser's own words
    std::string rootName;   // the local name of the root, when its start was read
};

// Parses text (UTF-8 by default; a byte-order mark or the declaration
// selects another encoding). 1 with *root filled; 25 no XML or no root; 27 nested too deeply;
// 11 out of memory; 26 stopped by the watch. keepText keeps the character data of every element
// (readers whose values sit in element text), not only of "style".
// A text that is no well-formed XML fills error (when given).
int parseSVGXml(const char *text, size_t size, std::unique_ptr<svgXmlNode> *root, bool keepText = false,
                svgXmlWatch *watch = nullptr, svgXmlError *error = nullptr);
