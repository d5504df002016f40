// The instance data of a stand-in element: created by drvx_create_instance
// into the element's plug-in data slot, freed by drvx_delete_instance. The
// element object (entityPluginRecord behind its class pointer) is the
// instance handle.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "ruvo_util.h"
#include "skrv_plugin_api.h"
#include "standin_kind.h"

struct standinInstance {
    // Guards record and pending: the marking run asks for blocks from its
    // own thread while the GUI thread may load a record.
    std::mutex lock;
    std::vector<uint8_t> record;  // the current saved-data record, big-endian
    drvx_refresh_callback refresh = nullptr;
    ruvoBinHead *pending = nullptr;  // block handed out and not yet released
    uint64_t outputs = 0;            // texts a data input has handed out
    // Where the left button went down while the element is drawn.
    drvx_vector3d press{};
    // The handles the element offers (the element's handle list points here).
    std::vector<elementHandle> handles;
};

// The instance of element, or null (no element, or no instance yet).
standinInstance *standinInstanceOf(void *element);

// Regenerates the element's geometry from record (command elements get
// none): the element's old geometry is released, the new one installed with
// its point count, and the output marked stale. 1 or the kind's code; on
// failure the element is left without geometry.
// The handles follow the record where the kind offers them.
int standinRebuild(void *element, const standinKind &kind, const std::vector<uint8_t> &record);

// Takes over a record handed over by the host after checking it (nothing is
// read past length); the element's geometry follows. A refused record
// leaves instance and geometry as they were.
int standinLoadRecord(void *element, uint32_t length, const void *data);
