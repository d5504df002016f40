// Colour texts, style declarations, class rules and the element that
// receives the shapes of one colour.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/svg/svg.h"
#include "import/svg/svgColourNames.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"

namespace {

// An empty or all-blank text gives an empty string. The casts are needed because isspace takes no
// negative values, which bytes above 0x7F have where char is signed.
std::string trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// -1 for any other character, which ends the digit loop of parseSVGColour.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// One component of rgb(): an integer or a percentage, limited to 0..255.
int rgbComponent(const char **p) {
    const char *q = *p;
    while (*q == ' ' || *q == '\t' || *q == ',') ++q;
    char *end;
    double v = strtod(q, &end);
    // strtod consumes nothing when no number follows; the component then counts as 0.
    if (end == q) v = 0;
    q = end;
    while (*q == ' ' || *q == '\t') ++q;
    if (*q == '%') {
        // 50% becomes 127.5 here and is rounded to 128 below.
        v = v * 255.0 / 100.0;
        ++q;
    }
    *p = q;
    // Negated so that NaN gives 0 together with the negative values; the upper limit catches
    // infinity before it reaches lround.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : int(std::lround(v));
}

}  // namespace

// Red lies in the lowest byte: (255, 128, 0) becomes 0x000080FF. All three components must exceed
// 208 for the replacement, so white is toned down while pure yellow, with its blue of 0, stays.
uint32_t packColour(int r, int g, int b) {
    if (r > 208 && g > 208 && b > 208) return 0xD0D0D0;
    return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}

uint32_t parseSVGColour(const std::string &raw) {
    const std::string text = trim(raw);
    if (!text.empty() && text[0] == '#') {
        int digits[8];
        size_t n = 0;
        // Stops after eight digits or at the first other character. Counts other than 3, 6 and 8
        // end in black.
        while (n < 8 && n + 1 < text.size() && hexDigit(text[n + 1]) >= 0) {
            digits[n] = hexDigit(text[n + 1]);
            ++n;
        }
        // Times 17 doubles a digit: f is 15 and gives 255, 8 gives 136, the same as 88.
        if (n == 3) return packColour(digits[0] * 17, digits[1] * 17, digits[2] * 17);
        // #rrggbb, and #aarrggbb of XPS with its alpha byte dropped.
        const size_t o = n == 8 ? 2 : 0;
        if (n == 6 || n == 8)
            return packColour(digits[o] * 16 + digits[o + 1], digits[o + 2] * 16 + digits[o + 3],
                              digits[o + 4] * 16 + digits[o + 5]);
        return 0;
    }
    if (strcasecmp(text.c_str(), "none") == 0) return 0;
    uint32_t rgb;
    if (lookupSVGColourName(text.data(), text.size(), &rgb))
        return packColour(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
    const size_t at = text.find("rgb(");
    if (at != std::string::npos) {
        const char *p = text.c_str() + at + 4;
        // Each call moves p behind its component, so the three must run in the order of the text.
        const int r = rgbComponent(&p);
        const int g = rgbComponent(&p);
        const int b = rgbComponent(&p);
        return packColour(r, g, b);
    }
    return 0;
}

// Overwrites value at each match and leaves it untouched when the property is absent. paintOf
// relies on that to keep an inherited paint.
bool svgStyleProperty(const std::string &style, const char *property, std::string *value) {
    const size_t len = strlen(property);
    bool found = false;
    size_t pos = 0;
    // Later declarations win, as in CSS.
    while (pos < style.size()) {
        size_t end = style.find(';', pos);
        if (end == std::string::npos) end = style.size();
        const std::string decl = style.substr(pos, end - pos);
        const size_t colon = decl.find(':');
        // The lengths must agree as well, so "stroke" does not match "stroke-width".
        if (colon != std::string::npos && trim(decl.substr(0, colon)).size() == len &&
            strncasecmp(trim(decl.substr(0, colon)).c_str(), property, len) == 0) {
            std::string v = trim(decl.substr(colon + 1));
            const size_t important = v.find("!important");
            if (important != std::string::npos) v = trim(v.substr(0, important));
            *value = v;
            found = true;
        }
        pos = end + 1;
    }
    return found;
}

// Strips the comments first, so that braces or commas inside them cannot split a rule, then cuts
// the rest at its braces.
void parseSVGStyleSheet(const std::string &cssIn, std::vector<svgClassRule> &rules) {
    std::string css;
    css.reserve(cssIn.size());
    for (size_t i = 0; i < cssIn.size(); ++i) {
        if (cssIn[i] == '/' && i + 1 < cssIn.size() && cssIn[i + 1] == '*') {
            const size_t end = cssIn.find("*/", i + 2);
            // A comment that is never closed swallows the rest of the sheet.
            if (end == std::string::npos) break;
            // Stands on the closing slash; the loop's own step moves past it.
            i = end + 1;
            continue;
        }
        css += cssIn[i];
    }
    size_t pos = 0;
    while (pos < css.size()) {
        const size_t open = css.find('{', pos);
        if (open == std::string::npos) break;
        const size_t close = css.find('}', open);
        const std::string decl = css.substr(open + 1, (close == std::string::npos ? css.size() : close) - open - 1);
        std::string selectors = css.substr(pos, open - pos);
        size_t s = 0;
        // Up to and including the size: the last piece has no comma behind it, and s then lands
        // one past the end.
        while (s <= selectors.size()) {
            size_t comma = selectors.find(',', s);
            if (comma == std::string::npos) comma = selectors.size();
            const std::string sel = trim(selectors.substr(s, comma - s));
            // ".a" passes; ".a.b", ".a:hover" and ".a .b" fail at their second dot, colon or
            // blank. Bytes from 0x80 are let through for names in UTF-8.
            bool plain = sel.size() > 1 && sel[0] == '.';
            for (size_t k = 1; plain && k < sel.size(); ++k) {
                const unsigned char c = static_cast<unsigned char>(sel[k]);
                plain = isalnum(c) || c == '-' || c == '_' || c >= 0x80;
            }
            if (plain) rules.push_back({sel.substr(1), decl});
            s = comma + 1;
        }
        // Without a closing brace the declarations ran to the end of the text, so nothing is left
        // to read.
        if (close == std::string::npos) break;
        pos = close + 1;
    }
}

entityBase *svgColourElements::forColour(engineInitData *engine, projectData *project, entityBase *current,
                                         entityGroup *parentGroup, uint32_t colour, const wxString &name) {
    auto remember = [&](entityBase *e) {
        // The list takes an element once, however often it is recoloured; the map holds its latest
        // colour.
        if (!colourOf.count(e)) order.push_back(e);
        colourOf[e] = colour;
    };
    // An element without points can still change its colour. The first painted shape of a new
    // group thus claims the element walk made there, instead of leaving it empty beside a second
    // one.
    if (current && current->pointCount == 0) {
        remember(current);
        writeTextField(current->record.name, sizeof current->record.name, name);
        current->setUiParameters(&importedUiParameters());
        return current;
    }
    childIterator it{};
    // Only direct children count, so the same colour in another group gets an element of its own.
    for (entityBase *c = parentGroup->getChild(true, &it); c; c = parentGroup->getChild(false, &it)) {
        const auto found = colourOf.find(c);
        if (found != colourOf.end() && found->second == colour) return c;
    }
    entityPrimary *e = new (std::nothrow) entityPrimary(engine, project, parentGroup);
    if (!e) return nullptr;
    try {
        remember(e);
    } catch (...) {
        delete e;
        return nullptr;
    }
    writeTextField(e->record.name, sizeof e->record.name, name);
    parentGroup->addChild(e, &importedUiParameters(), false, false);
    return e;
}

// Must run before the element goes: assignPens writes through each pointer still in the list.
void svgColourElements::forget(entityBase *e) {
    if (colourOf.erase(e)) order.erase(std::find(order.begin(), order.end(), e));
}

bool svgColourElements::assignPens(projectData *project) {
    if (!project || !project->penLists[0]) return true;
    // Goes by the list, not the map, so that new pens are added in the order the colours were
    // first met and not by address.
    for (entityBase *e : order) {
        const uint32_t colour = colourOf[e];
        int pen = findPenByColour(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF, project);
        if (pen < 0) {
            wxString penName;
            if (!addPen(&penName, project)) return false;
            // The new pen is taken to be the last of list 0.
            pen = int(project->penLists[0]->size()) - 1;
            setPenColour(pen, colour, project);
        }
        e->record.pens[0] = uint16_t(pen);
    }
    return true;
}
