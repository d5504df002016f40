// Hostile bytes through the line message reader: no crash, no read past the
// input, and a message that was read survives being written and read again
// with the same name and attributes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hermes_xml.h"

using orvenex::hermes::Element;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > orvenex::hermes::kMaxMessage) return 0;
    const std::string in(reinterpret_cast<const char *>(data), size);
    Element e;
    if (!orvenex::hermes::parseMessage(in, &e)) return 0;
    if (e.name.empty()) std::abort();
    const std::vector<std::pair<std::string, std::string>> attrs(e.attrs.begin(), e.attrs.end());
    Element again;
    if (!orvenex::hermes::parseMessage(orvenex::hermes::message(e.name, attrs), &again)) std::abort();
    if (again.name != e.name || again.attrs != e.attrs || !again.children.empty()) std::abort();
    return 0;
}
