// What the probing tests read of their test plug-ins.
#pragma once

#include <cstdint>

// The test card's capability word: stand-alone data written and sent.
constexpr uint32_t PROBE_CARD_CAPABILITIES = 0x400 | 0x10000;
// Set in the environment: the test card reports its field in millimetres.
#define PROBE_CARD_MILLIMETRES "PROBE_CARD_MILLIMETRES"
// The output port the test card lists second.
constexpr uint32_t PROBE_PILOT_PORT = 0x2000000;

struct probeTestState {
    int created;
    int deleted;
    uint32_t createFlags[8];  // of the first eight instances
    uint32_t loadedSize;
    uint8_t loaded[64];
    int configs;              // configuration records handed to the element plug-in
    uint8_t config[4][4416];  // the first four of them
};

typedef probeTestState *(*probe_state_fn)();
