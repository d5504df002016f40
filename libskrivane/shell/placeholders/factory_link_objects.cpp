/*
 * Counts each attempt to open a link in that channel's slot and answers RUVO_ERROR_NOT_SUPPORTED.
 */
#include "shell/placeholders/factory_link_objects.h"

#include <atomic>

#include "ruvo_error.h"

SmartSocket *smartSocket = nullptr;
MQTTSocket *mqttSocket = nullptr;
HermesSocket *hermesSocket = nullptr;
TraceLog *traceLog = nullptr;

namespace {
std::atomic<int> opens[3];
}

int SmartSocket::open() {
    ++opens[1];
    return RUVO_ERROR_NOT_SUPPORTED;
}

void MQTTSocket::setCredentials(const wxString &u, const wxString &p) {
    user = u;
    password = p;
}

int MQTTSocket::open() {
    ++opens[0];
    return RUVO_ERROR_NOT_SUPPORTED;
}

int HermesSocket::open() {
    ++opens[2];
    return RUVO_ERROR_NOT_SUPPORTED;
}

// The range test comes first, so channel -1 or 3 gives 0 instead of reading outside the array.
int linkOpenCount(int channel) { return channel >= 0 && channel < 3 ? opens[channel].load() : 0; }

void resetLinkOpenCounts() {
    for (auto &o : opens) o = 0;
}
