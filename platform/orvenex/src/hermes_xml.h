// The XML of the line messages: one "<Hermes ...>" document holding one
// message element, at most 65,536 bytes. Reading is strict and bounded
// (nesting, element count, entities); writing escapes every attribute.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvenex {
namespace hermes {

constexpr size_t kMaxMessage = 65536;
constexpr const char *kEndTag = "</Hermes>";

typedef std::map<std::string, std::string> Attributes;

// An element of a message with its attributes and child elements; text
// between elements carries nothing in these messages and is skipped.
struct Element {
    std::string name;
    Attributes attrs;
    std::vector<Element> children;

    const Element *child(const char *n) const {
        for (const Element &c : children)
            if (c.name == n) return &c;
        return nullptr;
    }
    bool has(const char *key) const { return attrs.count(key) != 0; }
    std::string attr(const char *key) const {
        auto it = attrs.find(key);
        return it == attrs.end() ? std::string() : it->second;
    }
};

// Characters allowed in element and attribute names.
bool isNameChar(char c);
std::string escape(const std::string &s);
// Whether s is well-formed UTF-8 (what attribute values must be).
bool validUtf8(const std::string &s);
// The message inside one whole document; false for anything malformed.
bool parseMessage(const std::string &s, Element *msg);
// A document "<Hermes Timestamp=...>" with one element of these attributes
// (escaped) and, when given, this inner XML (written as it stands).
std::string message(const std::string &name, const std::vector<std::pair<std::string, std::string>> &attrs,
                    const std::string &inner = std::string());

}  // namespace hermes
}  // namespace orvenex
