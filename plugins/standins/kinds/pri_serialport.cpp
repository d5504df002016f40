// Stand-in of the serial-port element plug-in: during the marking run the
// element sends a text to a serial port and may wait for an expected
// answer; it draws nothing.
//
// Record (2140 bytes, version 1): 4 port parameters as the host hands them
// over (110 bytes): 4 the device path (96 bytes, 8-bit; a serial device:
// "/dev/tty...", "/dev/pts/...", "/dev/serial/...", "/dev/rfcomm..."), 100 baud rate (f64, host order; 0 gives 9600),
// 108 data bits (i32, host order; 0 gives 8), 112 u16 host order: low byte parity (0 none, 1 odd, 2 even), high byte
// stop bits (0 gives 1); 114 text to send (1000 bytes, 8-bit), 1116 flags (host order: bit 0 wait for the expected
// text), 1132 time-out for the answer (ms, host order; 0 gives 1000; a stop of the run ends the wait), 1136
// expected text (1000 bytes, 8-bit).
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ruvo_error.h"
#include "ruvo_serial.h"
#include "ruvo_thread.h"
#include "skrv_plugin_wait.h"
#include "standin_host.h"
#include "standin_kind.h"

namespace {

constexpr uint32_t kSize = 2140;
constexpr uint32_t kDevice = 4, kBaud = 100, kDataBits = 108, kFraming = 112, kText = 114, kFlags = 1116,
                   kTimeout = 1132, kExpected = 1136;
constexpr uint32_t kDeviceField = 96, kTextField = 1000;
static_assert(kExpected + kTextField + 4 == kSize, "serial-port record size");
constexpr uint32_t kFlagWaitAnswer = 0x1;
constexpr int32_t kLongestTimeout = 3600000;

struct portSettings {
    std::string device;
    int baud, dataBits, parity, stopBits;
};

portSettings settingsOf(const standinRecordView &r) {
    const double baud = r.hostF64(kBaud);
    const int32_t bits = int32_t(r.host32(kDataBits));
    const uint16_t framing = r.host16(kFraming);
    return portSettings{r.text8(kDevice, kDeviceField), baud > 0 ? int(std::lround(baud)) : 9600, bits ? bits : 8,
                        framing & 0xFF, (framing >> 8) ? (framing >> 8) : 1};
}

// Only the names of serial devices: opening and writing other device files
// (disks, memory, watchdogs) can do harm, so a record must not name them.
bool isSerialDeviceName(const std::string &device) {
    static const char *const prefixes[] = {"/dev/tty", "/dev/pts/", "/dev/serial/", "/dev/rfcomm"};
    if (device.find("..") != std::string::npos) return false;
    for (const char *prefix : prefixes)
        if (device.compare(0, std::strlen(prefix), prefix) == 0) return true;
    return false;
}

void defaults(std::vector<uint8_t> &r) {
    const char device[] = "/dev/ttyS0";
    std::memcpy(r.data() + kDevice, device, sizeof device);
    const double baud = 9600;
    std::memcpy(r.data() + kBaud, &baud, sizeof baud);
    const int32_t bits = 8, timeout = 1000;
    std::memcpy(r.data() + kDataBits, &bits, sizeof bits);
    std::memcpy(r.data() + kTimeout, &timeout, sizeof timeout);
}

int validate(const standinRecordView &r) {
    const double baud = r.hostF64(kBaud);
    if (!(baud >= 0 && baud <= 4000000)) return RUVO_ERROR_OUT_OF_RANGE;
    const portSettings s = settingsOf(r);
    if (!isSerialDeviceName(s.device)) return RUVO_ERROR_OUT_OF_RANGE;
    if (s.dataBits < 5 || s.dataBits > 8 || s.parity > 2 || s.stopBits > 2) return RUVO_ERROR_OUT_OF_RANGE;
    const int32_t timeout = int32_t(r.host32(kTimeout));
    if (timeout < 0 || timeout > kLongestTimeout) return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}

// Reads until expected arrived or timeoutMs passed: 1 or 13; 26 when the
// marking run was stopped meanwhile (the wait is read in short slices).
int awaitAnswer(ruvoSerial *port, const std::string &expected, int timeoutMs) {
    std::string seen;
    ruvoTime *start = ruvo_util_get_time();
    int rc = RUVO_ERROR_RECEIVE;
    for (;;) {
        if (standinStopRequested()) {
            rc = RUVO_ERROR_STOPPED;
            break;
        }
        ruvoTime *now = ruvo_util_get_time();
        const double elapsed = ruvo_util_time_diff_ms(start, now);
        ruvo_util_release_time(now);
        if (elapsed >= timeoutMs) break;
        char buffer[256];
        int got = 0;
        int slice = int(timeoutMs - elapsed) + 1;
        if (slice > PLUGIN_WAIT_SLICE_MS) slice = PLUGIN_WAIT_SLICE_MS;
        if (ruvo_serial_read(port, buffer, sizeof buffer, slice, &got) != RUVO_OK) break;
        seen.append(buffer, size_t(got));
        if (seen.find(expected) != std::string::npos) {
            rc = RUVO_OK;
            break;
        }
        // Only the tail can still start the expected text.
        if (seen.size() > 2 * kTextField) seen.erase(0, seen.size() - kTextField);
    }
    ruvo_util_release_time(start);
    return rc;
}

int binValue(const standinRecordView &r, standinBinRequest &out) {
    standinStreamToEveryHead(r, &out.head, &out.scanhead);
    const portSettings s = settingsOf(r);
    // The name was checked when the record came; what it names must be a
    // character device now, not a file put there since.
    struct stat st;
    if (::stat(s.device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return RUVO_ERROR_OPEN_FILE;
    ruvoSerial *port = nullptr;
    int rc = ruvo_serial_open(s.device.c_str(), s.baud, s.dataBits, s.parity, s.stopBits, &port);
    if (rc != RUVO_OK) return rc;
    const std::string text = r.text8(kText, kTextField), expected = r.text8(kExpected, kTextField);
    if (!text.empty()) rc = ruvo_serial_write(port, text.data(), int(text.size()));
    if (rc == RUVO_OK && (r.host32(kFlags) & kFlagWaitAnswer) && !expected.empty()) {
        const int32_t timeout = int32_t(r.host32(kTimeout));
        rc = awaitAnswer(port, expected, timeout > 0 ? timeout : 1000);
    }
    ruvo_serial_close(port);
    return rc == RUVO_OK ? RUVO_ERROR_NO_BLOCK_NOW : rc;
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Serial Port";
    k.description = "Send and receive serial data during marking";
    k.commandId = 11013;
    k.capabilities1 = STANDIN_CAP1_COMMAND;
    k.capabilities2 = STANDIN_CAP2_MOTION;
    k.version = 1;
    k.size = kSize;
    k.defaults = defaults;
    k.validate = validate;
    k.binValue = binValue;
    k.streamTarget = standinStreamToEveryHead;
    return k;
}
