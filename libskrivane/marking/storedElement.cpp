/*
 * Supplies an element's stored record through a replaceable table entry and completes it with the
 * checksum and scales. completeStoredElementRecord belongs after the plug-in's fill, since it
 * keeps scales that are already non-zero. The checksum runs over the name bytes it is given.
 */
#include "marking/storedElement.h"

#include <cmath>

#include "model/elements/entityBase.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "ruvo_device.h"
#include "ruvo_util.h"

namespace {

int pluginDynData(entityBase *element, uint8_t *record, int32_t *w, int32_t *h) {
    if (!element || !element->library || !element->library->hasGetDynData()) return RUVO_ERROR_FUNCTION_MISSING;
    return element->library->getDynData(element, record, w, h);
}

uint32_t scaled(double v) {
    const double s = std::round(v * 1000000.0);
    // 1.5 becomes 1500000; values that are not finite or reach 2.0e9 after scaling give 0 instead
    // of an undefined conversion.
    return std::isfinite(s) && std::fabs(s) < 2.0e9 ? uint32_t(int32_t(s)) : 0u;
}

}  // namespace

storedElementServices storedElementCalls = {pluginDynData};

std::string storedElementName(const wxString &name, bool secondCopy) {
    wxString n = secondCopy ? name + "_e" : name;
    std::string out;
    for (wxString::const_iterator it = n.begin(); it != n.end() && out.size() < 300; ++it) {
        const wxUniChar c = *it;
        // Characters from 0x100 up become '_', so different names can end up equal.
        out.push_back(c.GetValue() < 0x100 ? char(c.GetValue()) : '_');
    }
    return out;
}

void completeStoredElementRecord(uint8_t *record, const std::string &name, double scaleX, double scaleY) {
    ruvo_util_put_be32(record, ruvo_util_crc32b(name.data(), name.size()));
    if (ruvo_util_get_be32(record + 280) == 0) ruvo_util_put_be32(record + 280, scaled(scaleX));
    if (ruvo_util_get_be32(record + 284) == 0) ruvo_util_put_be32(record + 284, scaled(scaleY));
}
