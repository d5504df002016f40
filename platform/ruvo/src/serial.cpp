/*
 * Opens, sets up, reads and writes serial ports through termios and poll, and finds the ports of
 * the machine through /sys/class/tty. One table of baud rates serves both the check in open and
 * the list handed to callers, so a new entry reaches both. A handle holds just the descriptor,
 * which open acquires and close gives up; no lock guards it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "ruvo_serial.h"

struct ruvoSerial {
    int fd;
};

namespace {

struct baudRate {
    int baud;
    speed_t speed;
};

const baudRate baudRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
                              {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
                              {230400, B230400}, {460800, B460800}, {921600, B921600}};
constexpr int baudRateCount = int(sizeof baudRates / sizeof *baudRates);

speed_t baudConstant(int baud) {
    for (const baudRate &r : baudRates)
        if (r.baud == baud) return r.speed;
    // 0 marks a rate that is not in the table, and ruvo_serial_open refuses it; this works because
    // no entry maps to B0.
    return 0;
}

// A port with hardware behind it: its class entry names a device, and a
// port of the legacy UART driver, which has entries whether a UART answers
// or not, reports a UART type (0 is none).
bool isHardwarePort(const std::string &entry) {
    struct stat st;
    if (::stat((entry + "/device").c_str(), &st) != 0) return false;
    std::ifstream type(entry + "/type");
    int uart = -1;
    // Only a type that reads as 0 rejects the port; when the file is absent or holds no number,
    // the extraction fails and the port is kept.
    return !(type >> uart) || uart != 0;
}

std::vector<std::string> serialPorts() {
    static const char classFolder[] = "/sys/class/tty";
    std::vector<std::string> ports;
    DIR *dir = ::opendir(classFolder);
    if (!dir) return ports;
    while (const dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || !isHardwarePort(std::string(classFolder) + "/" + name)) continue;
        // The class names a device in a subfolder of /dev with "!".
        std::replace(name.begin(), name.end(), '!', '/');
        const std::string path = "/dev/" + name;
        struct stat st;
        // A class entry counts only when its character device exists, since callers get the path
        // in order to open it.
        if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) ports.push_back(path);
    }
    ::closedir(dir);
    std::sort(ports.begin(), ports.end());
    return ports;
}

}  // namespace

int ruvo_serial_open(const char *device, int baud, int dataBits, int parity, int stopBits, ruvoSerial **port) {
    if (!port) return RUVO_ERROR_INVALID_INPUT;
    *port = nullptr;
    speed_t speed = baudConstant(baud);
    if (!device || !speed || dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 ||
        (stopBits != 1 && stopBits != 2))
        return RUVO_ERROR_INVALID_INPUT;
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process, and O_CLOEXEC
    // keeps the descriptor out of programs it starts.
    int fd = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return RUVO_ERROR_OPEN_FILE;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        // Not a terminal (a pipe or file in tests): use it as a byte stream.
    } else {
        cfmakeraw(&tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        // The old size, parity and stop bits must be cleared first, because the lines below only
        // add bits. With 7 data bits, sizes[7 - 5] then picks CS7.
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // CLOCAL ignores the modem control lines, and CREAD enables the receiver.
        tio.c_cflag |= sizes[dataBits - 5] | CLOCAL | CREAD;
        if (parity == RUVO_SERIAL_PARITY_ODD) tio.c_cflag |= PARENB | PARODD;
        if (parity == RUVO_SERIAL_PARITY_EVEN) tio.c_cflag |= PARENB;
        if (stopBits == 2) tio.c_cflag |= CSTOPB;
        // With both values 0 a read returns at once with whatever has arrived; the waiting is left
        // to poll in ruvo_serial_read.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            ::close(fd);
            return RUVO_ERROR_OPEN_FILE;
        }
    }
    *port = new (std::nothrow) ruvoSerial{fd};
    if (!*port) {
        ::close(fd);
        return RUVO_ERROR_NO_MEMORY;
    }
    return RUVO_OK;
}

int ruvo_serial_write(ruvoSerial *port, const void *data, int len) {
    if (!port || (!data && len) || len < 0) return RUVO_ERROR_INVALID_INPUT;
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        ssize_t n = ::write(port->fd, p, size_t(len));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return RUVO_ERROR_TRANSMIT;
        // A write may take only part of the data: if 4 of 10 bytes go out, the next round sends
        // the remaining 6.
        p += n;
        len -= int(n);
    }
    return RUVO_OK;
}

int ruvo_serial_read(ruvoSerial *port, void *data, int len, int timeoutMs, int *got) {
    if (got) *got = 0;
    if (!port || !data || len < 0) return RUVO_ERROR_INVALID_INPUT;
    if (len == 0) return RUVO_OK;
    pollfd pfd{port->fd, POLLIN, 0};
    int r;
    do {
        // Any negative timeout waits without limit. A signal restarts the wait with the full
        // timeout.
        r = ::poll(&pfd, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return RUVO_ERROR_RECEIVE;
    if (r == 0) return RUVO_OK;
    ssize_t n = ::read(port->fd, data, size_t(len));
    if (n < 0) return RUVO_ERROR_RECEIVE;
    if (got) *got = int(n);
    return RUVO_OK;
}

void ruvo_serial_close(ruvoSerial *port) {
    if (!port) return;
    ::close(port->fd);
    delete port;
}

const int *ruvo_serial_baud_rates(int *count) {
    // Built on the first call and kept until the program exits, so the returned pointer stays
    // valid and must not be freed.
    static const std::vector<int> rates = [] {
        std::vector<int> out;
        for (const baudRate &r : baudRates) out.push_back(r.baud);
        return out;
    }();
    if (count) *count = baudRateCount;
    return rates.data();
}

int ruvo_serial_list_ports(char *names, int size, int *needed) {
    if (needed) *needed = 0;
    if (size < 0 || (!names && size > 0)) return RUVO_ERROR_INVALID_INPUT;
    std::string list;
    for (const std::string &port : serialPorts()) list += port + "\n";
    // Set before the size check, so a call with NULL and size 0 learns the space to allocate. A
    // single "/dev/ttyUSB0" needs 14 bytes: 12 characters, the newline and the zero; no ports need
    // 1.
    if (needed) *needed = int(list.size() + 1);
    if (list.size() + 1 > size_t(size)) return RUVO_ERROR_OUT_OF_RANGE;
    std::memcpy(names, list.c_str(), list.size() + 1);
    return RUVO_OK;
}
