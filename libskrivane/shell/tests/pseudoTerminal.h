// The far side of a pseudo terminal, standing in for the device at the end
// of a serial line: the serial-port element is given the near side's name
// as its port, and a test reads what the element sent and answers it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace skrvtest {

class pseudoTerminal {
  public:
    pseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) port_ = ptsname(master_);
    }
    ~pseudoTerminal() {
        if (master_ >= 0) close(master_);
    }
    pseudoTerminal(const pseudoTerminal &) = delete;
    pseudoTerminal &operator=(const pseudoTerminal &) = delete;

    // The near side's device name; empty when no terminal could be made.
    const std::string &port() const { return port_; }
    // Everything that has arrived so far.
    std::string received() {
        char buffer[256];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) seen_.append(buffer, size_t(n));
        return seen_;
    }
    void send(const std::string &text) { EXPECT_EQ(write(master_, text.data(), text.size()), ssize_t(text.size())); }
    // The settings of the near side as its last user left them (a pseudo
    // terminal keeps the rate and stop bits; it always runs 8 bits without
    // parity, whatever was asked).
    termios settings() const {
        termios t{};
        EXPECT_EQ(tcgetattr(master_, &t), 0);
        return t;
    }

  private:
    int master_ = -1;
    std::string port_, seen_;
};

}  // namespace skrvtest
