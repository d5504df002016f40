// What the Z-shifter plug-in keeps once for all its elements.
#pragma once

#include <cstdint>

#include "zshifter_params.h"

class EventHandler;

struct zshifterLibraryState {
    zshifterParameters templ;                  // new elements start as a copy
    uint8_t conversion[ZSHIFTER_RECORD_SIZE];  // the record last saved
    pluginConfigInfo config;                   // the last kind-16 block; zero until one arrives
    EventHandler *handler = nullptr;           // created by the first instance, destroyed when the library goes
    pluginHostServices services{};             // the host's table; all entries null until one arrives
    // Runs when the host unloads the library.
    ~zshifterLibraryState();
};

zshifterLibraryState &zshifterState();

// The instance data of an element, null when it has none.
inline zshifterInstanceData *zshifterInstanceOf(void *element) {
    entityPluginRecord *r = pluginRecordOf(element);
    return r ? static_cast<zshifterInstanceData *>(r->pluginData) : nullptr;
}
