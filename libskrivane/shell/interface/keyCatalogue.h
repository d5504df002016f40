// The catalogue of the keys each element kind and the pens take, read from
// the key parsers themselves: while a catalogue is being taken in a thread,
// every key name a parser compares a key with, and every choice word it
// compares a text value with, is noted. The host reference is generated and
// checked from it, so a key added to a parser cannot go undocumented.
#pragma once

#include <string>
#include <vector>

struct keyCatalogue {
    std::vector<std::string> names;  // in the order compared, repeats included
};

// Notes into catalogue from now on in this thread; null stops.
void setKeyCatalogue(keyCatalogue *catalogue);

// One kind of the element type table and the operations it offers.
struct elementKindInfo {
    const char *name;
    bool create, modify, get;
};
std::vector<elementKindInfo> elementKinds();

// The keys a kind's parser (create when the kind is created, else modify)
// and its getter look at, each once in the order first met; empty when the
// parser needs an existing element before it reads its keys.
std::vector<std::string> kindKeys(const char *kind);
// The choice words one key of a kind takes as its text value; empty for a
// number or a free text.
std::vector<std::string> kindKeyWords(const char *kind, const char *key);
// The keys of the pen operations, and the choice words of one of them.
std::vector<std::string> penKeys();
