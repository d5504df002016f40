#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "ruvo_serial.h"

struct ruvoSerial {
    int fd;
};

namespace {

speed_t baudConstant(int baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

}  // namespace

int ruvo_serial_open(const char *device, int baud, int dataBits, int parity, int stopBits, ruvoSerial **port) {
    if (!port) return RUVO_ERROR_INVALID_INPUT;
    *port = nullptr;
    speed_t speed = baudConstant(baud);
    if (!device || !speed || dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 ||
        (stopBits != 1 && stopBits != 2))
        return RUVO_ERROR_INVALID_INPUT;
    int fd = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return RUVO_ERROR_OPEN_FILE;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        // Not a terminal (a pipe or file in tests): use it as a byte stream.
    } else {
        cfmakeraw(&tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        tio.c_cflag |= sizes[dataBits - 5] | CLOCAL | CREAD;
        if (parity == RUVO_SERIAL_PARITY_ODD) tio.c_cflag |= PARENB | PARODD;
        if (parity == RUVO_SERIAL_PARITY_EVEN) tio.c_cflag |= PARENB;
        if (stopBits == 2) tio.c_cflag |= CSTOPB;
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
