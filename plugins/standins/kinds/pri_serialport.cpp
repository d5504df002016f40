// Stand-in of the serial-port element plug-in: during the marking run the
// element sends a text to a serial port and may wait for an expected
// answer; it draws nothing.
//
// Record (2140 bytes, version 1): 4 port parameters as the host hands them
// over (110 bytes): 4 the device path (96 bytes, 8-bit; a serial device:
// "/dev/tty...", "/dev/pts/...", "/dev/serial/...", "/dev/rfcomm..."), 100 baud rate (f64, host order; 0 gives 9600,
// any other value is one of the rates the platform opens ports at),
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

// 0 (the default rate) or a rate the platform opens ports at.
bool isOfferedBaud(double baud) {
    if (baud == 0) return true;
    int count = 0;
    const int *rates = ruvo_serial_baud_rates(&count);
    for (int i = 0; i < count; ++i)
        if (baud == rates[i]) return true;
    return false;
}

int validate(const standinRecordView &r) {
    if (!isOfferedBaud(r.hostF64(kBaud))) return RUVO_ERROR_OUT_OF_RANGE;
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

// The element's page: the port (one the platform lists, or typed), its
// settings as the run opens it, the texts and the wait for the answer.
std::vector<std::string> listedPorts() {
    std::vector<std::string> ports;
    int needed = 0;
    ruvo_serial_list_ports(nullptr, 0, &needed);
    std::string names(size_t(needed > 0 ? needed : 1), '\0');
    if (ruvo_serial_list_ports(&names[0], int(names.size()), nullptr) != RUVO_OK) return ports;
    names.resize(std::strlen(names.c_str()));
    for (size_t start = 0, end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
        ports.push_back(names.substr(start, end - start));
    return ports;
}

void putHost(std::vector<uint8_t> &r, uint32_t offset, const void *value, size_t size) {
    if (offset <= r.size() && size <= r.size() - offset) std::memcpy(r.data() + offset, value, size);
}

void putFraming(std::vector<uint8_t> &r, int parity, int stopBits) {
    const uint16_t framing = uint16_t((parity & 0xFF) | (stopBits & 0xFF) << 8);
    putHost(r, kFraming, &framing, sizeof framing);
}

std::vector<standinField> pageFields() {
    standinField port{"Port", STANDIN_FIELD_UTF8, kDevice, kDeviceField};
    port.offers = listedPorts;

    standinField baud{"Baud rate", STANDIN_FIELD_CHOICE, kBaud};
    int count = 0;
    const int *rates = ruvo_serial_baud_rates(&count);
    for (int i = 0; i < count; ++i) baud.choices.push_back({std::to_string(rates[i]), rates[i]});
    baud.get = [](const standinRecordView &r) -> int64_t { return settingsOf(r).baud; };
    baud.put = [](std::vector<uint8_t> &r, int64_t value) {
        const double rate = double(value);
        putHost(r, kBaud, &rate, sizeof rate);
    };

    standinField dataBits{"Data bits", STANDIN_FIELD_CHOICE, kDataBits};
    dataBits.choices = {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}};
    dataBits.get = [](const standinRecordView &r) -> int64_t { return settingsOf(r).dataBits; };
    dataBits.put = [](std::vector<uint8_t> &r, int64_t value) {
        const int32_t bits = int32_t(value);
        putHost(r, kDataBits, &bits, sizeof bits);
    };

    standinField parity{"Parity", STANDIN_FIELD_CHOICE, kFraming};
    parity.choices = {{"None", RUVO_SERIAL_PARITY_NONE}, {"Odd", RUVO_SERIAL_PARITY_ODD}, {"Even", RUVO_SERIAL_PARITY_EVEN}};
    parity.get = [](const standinRecordView &r) -> int64_t { return settingsOf(r).parity; };
    parity.put = [](std::vector<uint8_t> &r, int64_t value) {
        putFraming(r, int(value), settingsOf(standinRecordView(r)).stopBits);
    };

    standinField stopBits{"Stop bits", STANDIN_FIELD_CHOICE, kFraming};
    stopBits.choices = {{"1", 1}, {"2", 2}};
    stopBits.get = [](const standinRecordView &r) -> int64_t { return settingsOf(r).stopBits; };
    stopBits.put = [](std::vector<uint8_t> &r, int64_t value) {
        putFraming(r, settingsOf(standinRecordView(r)).parity, int(value));
    };

    standinField wait{"Wait for the answer", STANDIN_FIELD_CHOICE, kFlags};
    wait.choices = {{"No", 0}, {"Yes", 1}};
    wait.get = [](const standinRecordView &r) -> int64_t { return (r.host32(kFlags) & kFlagWaitAnswer) ? 1 : 0; };
    wait.put = [](std::vector<uint8_t> &r, int64_t value) {
        uint32_t flags = standinRecordView(r).host32(kFlags);
        flags = value ? flags | kFlagWaitAnswer : flags & ~kFlagWaitAnswer;
        putHost(r, kFlags, &flags, sizeof flags);
    };

    standinField timeout{"Time-out", STANDIN_FIELD_HOST_I32, kTimeout};
    timeout.unit = "ms";
    return {port,
            baud,
            dataBits,
            parity,
            stopBits,
            {"Text to send", STANDIN_FIELD_UTF8, kText, kTextField},
            wait,
            {"Answer", STANDIN_FIELD_UTF8, kExpected, kTextField},
            timeout};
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
    k.fields = pageFields();
    return k;
}
