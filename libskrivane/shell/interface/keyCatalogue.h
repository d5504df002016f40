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

// The keys a kind's parser (create, and modify and get on the element uid
// names when it is not 0) looks at, each once in the order first met. A
// plug-in kind is modified and read on any element without a plug-in (it
// reads as an empty record); an engine kind needs an element of its type.
// The probe lists end in a key no kind has, so nothing is ever sent.
std::vector<std::string> kindKeys(const char *kind, int uid = 0);
// The choice words one key of a kind takes as its text value; empty for a
// number or a free text.
std::vector<std::string> kindKeyWords(const char *kind, const char *key, int uid = 0);
// The keys of the pen operations, and the choice words of one of them.
std::vector<std::string> penKeys();
