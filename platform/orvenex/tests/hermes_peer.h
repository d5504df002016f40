// A neighbouring machine for the HERMES tests: raw TCP, whole messages in and out.
// The default limits of its waits only catch a hang; a check that nothing
// comes names its own short window.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

class HermesPeer {
  public:
    ~HermesPeer() {
        closeConnection();
        if (m_listen >= 0) close(m_listen);
    }
    // Listens on a free loopback port (as the previous machine).
    int listenAny() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        bind(m_listen, reinterpret_cast<sockaddr *>(&a), len);
        listen(m_listen, 4);
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        return ntohs(a.sin_port);
    }
    bool accept(int ms = 30000) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        closeConnection();
        m_fd = ::accept(m_listen, nullptr, nullptr);
        return m_fd >= 0;
    }
    // Connects as the next machine (or a configurator), from the given
    // loopback address when one is named.
    bool connectTo(int port, const char *from = nullptr) {
        closeConnection();
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in f{};
            f.sin_family = AF_INET;
            inet_pton(AF_INET, from, &f.sin_addr);
            if (bind(m_fd, reinterpret_cast<sockaddr *>(&f), sizeof f) != 0) return false;
        }
        sockaddr_in a = loopback(port);
        return ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    void closeConnection() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        m_in.clear();
    }
    bool sendRaw(const std::string &s) { return ::send(m_fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); }
    bool sendMessage(const std::string &inner) {
        return sendRaw("<Hermes Timestamp=\"2024-01-01T00:00:00\">" + inner + "</Hermes>");
    }
    // The next whole message ("" on a timeout or a closed connection).
    std::string receive(int ms = 30000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t end = m_in.find("</Hermes>");
            if (end != std::string::npos) {
                std::string m = m_in.substr(0, end + 9);
                m_in.erase(0, end + 9);
                return m;
            }
            int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count());
            if (left <= 0) return std::string();
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return std::string();
            char buf[4096];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                m_closed = true;
                return std::string();
            }
            m_in.append(buf, size_t(n));
        }
    }
    // The next message that is not a check-alive ping, within ms in all.
    std::string receiveNotPing(int ms = 30000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count());
            if (left <= 0) return std::string();
            std::string m = receive(left);
            if (m.find("<CheckAlive") == std::string::npos) return m;
        }
    }
    // True when the other side closed the connection within ms.
    bool waitClosed(int ms = 30000) {
        m_closed = false;
        while (!m_closed) {
            if (receive(ms).empty()) break;
        }
        return m_closed;
    }
    int fd() const { return m_fd; }

  private:
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        return a;
    }
    int m_listen = -1, m_fd = -1;
    bool m_closed = false;
    std::string m_in;
};
