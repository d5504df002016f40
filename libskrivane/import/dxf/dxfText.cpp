/*
 * Turns the raw bytes of a drawing's string into a wxString. The version picks UTF-8 or the
 * drawing's code page, and a decode that comes back empty is repeated as ISO 8859-1. Escapes are
 * resolved last, on the decoded characters, so both routes share that step.
 */
#include "import/dxf/dxfText.h"

#include <wx/strconv.h>

#include <cstdlib>

namespace {

// "AC1021" and later store UTF-8.
bool isUtf8Version(const std::string &version) {
    return version.size() == 6 && version.compare(0, 2, "AC") == 0 && std::atoi(version.c_str() + 2) >= 1021;
}

wxString fromCodePage(const std::string &raw, const std::string &codePage) {
    std::string name = "windows-1252";
    // "ANSI_1250" becomes "windows-1250"; a name without that prefix, or with nothing after it,
    // stays at windows-1252.
    if (codePage.compare(0, 5, "ANSI_") == 0 && codePage.size() > 5) name = "windows-" + codePage.substr(5);
    wxCSConv conv(name);
    wxString s(raw.c_str(), conv.IsOk() ? static_cast<const wxMBConv &>(conv) : wxConvISO8859_1);
    // A failed conversion yields an empty string; ISO 8859-1 maps each byte to a character, so the
    // text is not lost.
    if (s.empty() && !raw.empty()) s = wxString(raw.c_str(), wxConvISO8859_1);
    return s;
}

int hexDigit(wxUniChar c) {
    if (c >= '0' && c <= '9') return int(c.GetValue() - '0');
    if (c >= 'a' && c <= 'f') return int(c.GetValue() - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c.GetValue() - 'A' + 10);
    return -1;
}

}  // namespace

wxString dxfDecodeText(const std::string &raw, const std::string &version, const std::string &codePage) {
    wxString s;
    if (isUtf8Version(version)) {
        s = wxString::FromUTF8(raw.c_str(), raw.size());
        if (s.empty() && !raw.empty()) s = wxString(raw.c_str(), wxConvISO8859_1);
    } else {
        s = fromCodePage(raw, codePage);
    }
    if (s.Find("\\U+") == wxNOT_FOUND && s.Find("\\u+") == wxNOT_FOUND) return s;
    wxString out;
    for (size_t i = 0; i < s.length(); ++i) {
        if (s[i] == '\\' && i + 6 < s.length() + 1 && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+' &&
            i + 6 < s.length() + 1) {
            int v = 0;
            // All seven characters must be present; a cut-off or non-hex escape is copied through
            // unchanged.
            bool ok = i + 7 <= s.length();
            for (size_t k = 3; ok && k < 7; ++k) {
                const int d = hexDigit(s[i + k]);
                if (d < 0) ok = false;
                else v = v * 16 + d;
            }
            if (ok) {
                out += wxUniChar(v);
                // With the loop's own increment this passes seven characters: \U+00E9 gives 14 *
                // 16 + 9 = 233.
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}
