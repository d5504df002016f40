/*
 * Reads and writes the small XML subset used for the line messages, without an XML library.
 * Reading moves one cursor, an index into the document, down through parseMessage, parseElement
 * and parseTag; each advances it past what it accepted, and the first false ends the whole parse.
 * Attribute values are checked as raw text and then have their entities decoded, while message
 * builds a document and passes its attribute values through escape. No state is kept between
 * calls.
 */
#include "hermes_xml.h"

#include <cstring>
#include <ctime>

namespace orvenex {
namespace hermes {

std::string escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". An '&' that starts none of
// the five entities, numeric ones such as "&#10;" included, clears *ok; nothing here sets it to
// true, so the caller must.
static std::string unescape(const std::string &s, bool *ok) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        static const std::pair<const char *, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool found = false;
        for (const auto &e : entities)
            if (s.compare(i, std::strlen(e.first), e.first) == 0) {
                out.push_back(e.second);
                // The loop's own ++i supplies the last step: "&lt;" moves i by 3 here and by 1
                // there.
                i += std::strlen(e.first) - 1;
                found = true;
                break;
            }
        if (!found) *ok = false;
    }
    return out;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.';
}

// Strict UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF. Attribute values are handed on as
// UTF-8 (board data, descriptions shown to the user), so a message that
// carries anything else is malformed.
bool validUtf8(const std::string &s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // E0 9F BF would spell U+07FF, which fits in two bytes, so the second byte must start
            // at A0.
            if (c == 0xE0) lo = 0xA0;       // overlong
            else if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;       // overlong
            else if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            // Left for this branch are 80 to BF (a continuation byte with no lead), C0 and C1
            // (only overlong forms) and F5 upwards.
            return false;
        }
        // Keeps the reads of p[i + 1] and beyond inside the string; i is below n, so the
        // subtraction cannot wrap.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

static void skipSpace(const std::string &s, size_t *i) {
    while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t' || s[*i] == '\r' || s[*i] == '\n')) ++*i;
}

// Parses "name attr="v" ..." up to '>' or "/>"; *closed tells which.
static bool parseTag(const std::string &s, size_t *i, std::string *name, Attributes *attrs, bool *closed) {
    // On false the cursor and the outputs may be left half changed.
    if (*i >= s.size() || s[*i] != '<') return false;
    ++*i;
    size_t start = *i;
    while (*i < s.size() && isNameChar(s[*i])) ++*i;
    *name = s.substr(start, *i - start);
    if (name->empty()) return false;
    for (;;) {
        skipSpace(s, i);
        if (*i >= s.size()) return false;
        if (s[*i] == '>') {
            ++*i;
            *closed = false;
            return true;
        }
        if (s.compare(*i, 2, "/>") == 0) {
            *i += 2;
            *closed = true;
            return true;
        }
        start = *i;
        while (*i < s.size() && isNameChar(s[*i])) ++*i;
        std::string key = s.substr(start, *i - start);
        if (key.empty()) return false;
        skipSpace(s, i);
        if (*i >= s.size() || s[*i] != '=') return false;
        ++*i;
        skipSpace(s, i);
        if (*i >= s.size() || (s[*i] != '"' && s[*i] != '\'')) return false;
        const char quote = s[(*i)++];
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        const size_t end = s.find(quote, *i);
        if (end == std::string::npos) return false;
        std::string raw = s.substr(*i, end - *i);
        // Checked before decoding, so a literal '<' is refused while "&lt;" passes. The entities
        // decode to ASCII, which keeps the value valid UTF-8.
        if (raw.find('<') != std::string::npos || !validUtf8(raw)) return false;
        bool ok = true;
        (*attrs)[key] = unescape(raw, &ok);
        if (!ok) return false;
        *i = end + 1;
    }
}

// Nesting and element counts are capped so that a hostile message costs
// bounded stack and memory whatever its shape.
constexpr int kMaxDepth = 8;
constexpr size_t kMaxElements = 1024;

// The root has depth 0, so nine levels are accepted. The count is shared by the whole recursion,
// root included: element 1025 fails wherever it stands.
static bool parseElement(const std::string &s, size_t *i, Element *e, int depth, size_t *count) {
    if (depth > kMaxDepth || ++*count > kMaxElements) return false;
    bool closed = false;
    if (!parseTag(s, i, &e->name, &e->attrs, &closed)) return false;
    if (closed) return true;
    for (;;) {
        // Text is skipped up to the next '<'. A comment or CDATA section then fails in parseTag,
        // since '!' is no name character.
        const size_t lt = s.find('<', *i);
        if (lt == std::string::npos) return false;
        *i = lt;
        if (s.compare(*i, 2, "</") == 0) {
            *i += 2;
            // This matches only a prefix: for element "a", "</ab>" passes here and fails at the
            // '>' test below.
            if (s.compare(*i, e->name.size(), e->name) != 0) return false;
            *i += e->name.size();
            skipSpace(s, i);
            if (*i >= s.size() || s[*i] != '>') return false;
            ++*i;
            return true;
        }
        e->children.emplace_back();
        // The reference to the new child stays valid, because the recursion appends only to that
        // child's own children.
        if (!parseElement(s, i, &e->children.back(), depth + 1, count)) return false;
    }
}

// One message: the root "Hermes" holding exactly one element, which is
// returned.
bool parseMessage(const std::string &s, Element *msg) {
    size_t i = 0;
    skipSpace(s, &i);
    // The declaration is skipped unread, so an encoding named in it has no effect.
    if (s.compare(i, 5, "<?xml") == 0) {
        const size_t end = s.find("?>", i);
        if (end == std::string::npos) return false;
        i = end + 2;
        skipSpace(s, &i);
    }
    Element root;
    size_t count = 0;
    if (!parseElement(s, &i, &root, 0, &count) || root.name != "Hermes" || root.children.size() != 1) return false;
    skipSpace(s, &i);
    // Only white space may follow the root; *msg is written after this last test, so a failed
    // parse leaves it untouched.
    if (i != s.size()) return false;
    *msg = std::move(root.children.front());
    return true;
}

// Only attribute values are escaped; the element name, attribute names and inner must already be
// valid XML. The time is UTC, written without a zone suffix. Name "A" with B = "x<y" and no inner
// gives <A B="x&lt;y"/> inside the root.
std::string message(const std::string &name, const std::vector<std::pair<std::string, std::string>> &attrs,
                    const std::string &inner) {
    char stamp[64];
    const time_t t = time(nullptr);
    struct tm utc;
    gmtime_r(&t, &utc);
    strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string m = "<Hermes Timestamp=\"" + std::string(stamp) + "\"><" + name;
    for (const auto &a : attrs) m += " " + a.first + "=\"" + escape(a.second) + "\"";
    m += inner.empty() ? "/>" : ">" + inner + "</" + name + ">";
    return m + kEndTag;
}

}  // namespace hermes
}  // namespace orvenex
