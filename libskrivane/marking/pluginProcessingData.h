// One opened device plug-in instance with its own mutex; scanner heads and
// motion controllers keep what they report.
#pragma once

#include <atomic>
#include <cstdint>

#include "ruvo_device.h"

class ExternalIOLib;
struct ruvoMutex;

class pluginProcessingData {
  public:
    // Creates the instance with the create flags (null when the plug-in
    // refuses).
    pluginProcessingData(ExternalIOLib *library, uint32_t createFlags, int kind);
    // Closes the instance (ruvo_reset when useReset is set, else ruvo_exit)
    // and deletes it.
    virtual ~pluginProcessingData();
    pluginProcessingData(const pluginProcessingData &) = delete;
    pluginProcessingData &operator=(const pluginProcessingData &) = delete;

    ExternalIOLib *library;
    ruvoMutex *mutex;            // every block goes to the instance under it
    std::atomic<int32_t> state;  // 1 works; else the last code reported for it (any thread)
    void *instance;
    int32_t kind;         // DEVICE_PLUGIN_*
    int64_t openTime;     // seconds since the epoch; 0 when not counted
    int64_t activeSince;  // start of a head's active period; 0 inactive
    bool useReset;
};

class pluginScannerProcessingData : public pluginProcessingData {
  public:
    pluginScannerProcessingData(ExternalIOLib *library, uint32_t createFlags);

    double lastPoint[4] = {};
    double position[3] = {};    // reported, mm
    int32_t positionFlags = 2;  // 0 after a report; bit 1: taken
    ioControlData ioState;      // last reported inputs; under cardStateMutex
};

class pluginMotionProcessingData : public pluginProcessingData {
  public:
    static constexpr double kNoPosition = -1.7e10;
    explicit pluginMotionProcessingData(ExternalIOLib *library);

    bool referenced[4] = {};
    double firstPosition[4];
    double currentPosition[4];
    double runStartPosition[4] = {};
    double speed[4];
};
