#include "hostkit/numberText.h"

bool parseDouble(wxString text, double *out) {
    double value = 0.0;
    bool ok = text.ToDouble(&value);
    if (!ok) {
        text.Replace(".", ",");
        ok = text.ToDouble(&value);
    }
    if (!ok) {
        text.Replace(",", ".");
        ok = text.ToDouble(&value);
    }
    if (ok && out) *out = value;
    return ok;
}
