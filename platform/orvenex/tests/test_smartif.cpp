/*
 * Drives the qv_if_* calls against a HermesPeer that plays the remote end on the loopback address,
 * and compares the text arriving on its socket with exact JSON lines. The first test needs its
 * order of listen, set endpoint, open and accept, because the reports are read from the accepted
 * connection. The second checks return codes only.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "hermes_peer.h"
#include "orvenex.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads one line from the accepted connection.
std::string readLine(HermesPeer &peer, std::string *buffer, int ms = 30000) {
    // One deadline covers the whole call, so a line that comes in several pieces shares the ms
    // budget instead of restarting it with each piece.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const size_t nl = buffer->find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer->substr(0, nl);
            // Bytes after the newline stay in *buffer for the next call, so the same buffer must
            // be passed for the whole connection.
            buffer->erase(0, nl + 1);
            return line;
        }
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) return std::string();
        pollfd p{peer.fd(), POLLIN, 0};
        if (poll(&p, 1, left) <= 0) return std::string();
        char b[1024];
        ssize_t n = recv(peer.fd(), b, sizeof b, 0);
        if (n <= 0) return std::string();
        buffer->append(b, size_t(n));
    }
}

TEST(OrvenexSmartInterface, ReportsAreJsonLinesWithTextsEscaped) {
    HermesPeer endpoint;
    const int port = endpoint.listenAny();
    qvIf *h = qv_if_create_instance("M1");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(qv_if_set_endpoint(h, "127.0.0.1", port), RUVO_OK);
    ASSERT_EQ(qv_if_open_connections(h), RUVO_OK);
    ASSERT_TRUE(endpoint.accept());
    std::string buffer;
    EXPECT_EQ(qv_if_set_state(h, 2), RUVO_OK);
    EXPECT_EQ(readLine(endpoint, &buffer), "{\"event\":\"state\",\"machine\":\"M1\",\"state\":2}");
    // The value holds a real newline; sent unescaped it would end the line early in readLine.
    qv_if_send_trace_data(h, "Serial \"A\"", "line1\nline2\\");
    EXPECT_EQ(readLine(endpoint, &buffer),
              "{\"event\":\"trace\",\"machine\":\"M1\",\"name\":\"Serial \\\"A\\\"\",\"value\":\"line1\\nline2\\\\\"}");
    qv_if_set_slices(h, 10, 3);
    EXPECT_EQ(readLine(endpoint, &buffer), "{\"event\":\"slices\",\"machine\":\"M1\",\"total\":10,\"done\":3}");
    qv_if_delete_instance(h);
}

TEST(OrvenexSmartInterface, AnAbsentEndpointNeitherBlocksNorFails) {
    // The peer lives only inside the lambda, so it is destroyed before the interface is pointed at
    // its port number.
    const int port = [] {
        HermesPeer p;
        return p.listenAny();
    }();
    qvIf *h = qv_if_create_instance("M1");
    qv_if_set_endpoint(h, "127.0.0.1", port);
    EXPECT_EQ(qv_if_open_connections(h), RUVO_ERROR_NO_CONNECTION);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(qv_if_set_parts(h, i), RUVO_ERROR_NO_CONNECTION);
    qv_if_delete_instance(h);
    EXPECT_EQ(qv_if_set_state(nullptr, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(qv_if_set_endpoint(nullptr, "x", 1), RUVO_ERROR_INVALID_INPUT);
}

}  // namespace
