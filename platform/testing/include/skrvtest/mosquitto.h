// A private MQTT broker for tests: a real mosquitto on a free loopback
// port, started for the test and stopped with it.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

namespace skrvtest {

class MosquittoBroker {
  public:
    // The broker program the tests start.
    static const char *program();
    // Whether the broker program is installed.
    static bool available();

    MosquittoBroker() = default;
    // Stops the broker and removes its files.
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Starts the broker on a free 127.0.0.1 port (anonymous clients
    // allowed) and waits until it accepts connections. A broker that ends
    // is reported at once; the default limit only catches one that hangs.
    // False with *why (may be null) set when it does not come up.
    bool start(std::string *why = nullptr, int timeoutMs = 30000);
    // Serve TLS only, with this server certificate and key (PEM), from the
    // next start on; empty paths go back to plain TCP.
    void setTls(const std::string &certFile, const std::string &keyFile) {
        m_certFile = certFile;
        m_keyFile = keyFile;
    }
    // From the next start on: only clients that log in are let in, and as
    // there are no accounts, every login is refused.
    void refuseLogins(bool refuse) { m_refuseLogins = refuse; }
    // From the next start on: sessions of clients that connect without a
    // clean session, with their subscriptions and the messages queued for
    // them, outlive a stop and come back with resume.
    void keepSessions(bool keep) { m_keepSessions = keep; }
    // Stops the broker and starts it again on the same port (clients see
    // their broker go away and come back).
    bool restart(std::string *why = nullptr, int timeoutMs = 30000);
    // Stops the broker (SIGTERM, then SIGKILL after a second) and reaps it.
    void stop();
    // Starts a stopped broker again on the port it had (an outage ends).
    bool resume(std::string *why = nullptr, int timeoutMs = 30000);

    bool running() const { return m_pid > 0; }
    const char *host() const { return "127.0.0.1"; }
    int port() const { return m_port; }

  private:
    bool startOnce(std::string *why, int timeoutMs, int port);
    std::string readLog() const;
    pid_t m_pid = -1;
    int m_port = 0, m_lastPort = 0;
    std::string m_dir, m_sessionDir;
    bool m_refuseLogins = false, m_keepSessions = false;
    std::string m_certFile, m_keyFile;
};

// Fixture for tests that talk to a broker: skips the test when mosquitto is
// not installed and fails it when the broker does not start.
class MosquittoTest : public ::testing::Test {
  protected:
    void SetUp() override;
    MosquittoBroker broker;
};

}  // namespace skrvtest
