/*
 * Turns a record handed over by the host into the state of an element: stored bytes, point
 * geometry and handles. Loading checks the record, normalises its byte order, stores it under the
 * instance lock and then rebuilds from a local copy. The results go into the element's own fields,
 * where the host finds them.
 */
#include "standin_instance.h"

#include <algorithm>
#include <cstring>

#include "drvx/drvx_geom_array.h"
#include "ruvo_error.h"
#include "standin_panel.h"

standinInstance *standinInstanceOf(void *element) {
    entityPluginRecord *rec = pluginRecordOf(element);
    return rec ? static_cast<standinInstance *>(rec->pluginData) : nullptr;
}

int standinRebuild(void *element, const standinKind &kind, const std::vector<uint8_t> &record) {
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec) return RUVO_ERROR_INVALID_INPUT;
    standinGeometry geometry;
    int rc = RUVO_OK;
    if (kind.build) {
        const standinElementContext context{rec->dotSettings};
        rc = kind.build(standinRecordView(record), context, geometry);
        if (rc == RUVO_OK && geometry.failed())
            rc = geometry.tooLarge() ? RUVO_ERROR_OUT_OF_RANGE : RUVO_ERROR_NO_MEMORY;
    }
    uint32_t count = 0;
    drvx_point *points = rc == RUVO_OK ? geometry.take(&count) : nullptr;
    // A null array counts as an error only together with failed(); an element without points keeps
    // RUVO_OK.
    if (rc == RUVO_OK && !points && geometry.failed()) rc = RUVO_ERROR_NO_MEMORY;
    drvx_geom_release(rec->geometry);
    rec->geometry = points;
    rec->pointCount = points ? count : 0;
    rec->outputValid = 0;
    if (standinInstance *inst = static_cast<standinInstance *>(rec->pluginData); inst && kind.handles) {
        std::vector<elementHandle> handles;
        // Handles follow the record even when building the geometry failed, as rc is not consulted
        // here.
        kind.handles(standinRecordView(record), handles);
        // Same count: the list stays where it is, so the host's pointer
        // into it stays good while it drags a handle.
        if (handles.size() == inst->handles.size())
            std::copy(handles.begin(), handles.end(), inst->handles.begin());
        else
            inst->handles.swap(handles);
        // Set again each time, because the swap above exchanges the buffers and the former pointer
        // would refer to the discarded list.
        rec->handles = inst->handles.empty() ? nullptr : inst->handles.data();
        rec->handleCount = uint32_t(inst->handles.size());
    }
    return rc;
}

int standinLoadRecord(void *element, uint32_t length, const void *data) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst) return RUVO_ERROR_INVALID_INPUT;
    const standinKind &kind = standinThisKind();
    uint32_t recordLength = 0;
    const int rc = standinCheckRecord(kind, static_cast<const uint8_t *>(data), length, &recordLength);
    if (rc != RUVO_OK) return rc;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    std::vector<uint8_t> record(bytes, bytes + recordLength);
    const uint32_t flagsAt = kind.hostFlagsOfEngineRecords;
    // A length word that differs from the accepted length when read in network order arrived in
    // host order, which marks an engine-built record; its flag word is then converted too.
    if (flagsAt && ruvo_util_get_be16(bytes + 2) != recordLength && flagsAt + 4 <= recordLength) {
        uint32_t flags = 0;
        std::memcpy(&flags, bytes + flagsAt, 4);
        standinPutBe32(record, flagsAt, flags);
    }
    // The length word is written as the record is saved: network order.
    standinPutBe16(record, 2, uint16_t(recordLength));
    {
        std::lock_guard<std::mutex> guard(inst->lock);
        inst->record = record;
    }
    // From here on the new record is stored, so an error code from the build does not mean that
    // the old one was kept.
    const int built = standinRebuild(element, kind, record);
    standinRefreshPanel(element);
    return built;
}
