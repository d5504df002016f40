// The network guard every test runs with: outside addresses end the process
// before anything is sent, loopback and local sockets pass, and the programs
// a test starts carry the guard too.
//
// Every outside attempt below first makes sure that the guard is loaded:
// without it the packet would really leave.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "skrvtest/paths.h"

namespace {

bool guardLoaded() { return dlsym(RTLD_DEFAULT, "skrv_netguard_active") != nullptr; }

#define REQUIRE_GUARD() ASSERT_TRUE(guardLoaded()) << "the network guard is not preloaded: run this test through ctest"

sockaddr_in v4(const char *address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

sockaddr_in6 v6(const char *address, int port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(uint16_t(port));
    inet_pton(AF_INET6, address, &a.sin6_addr);
    return a;
}

template <class A>
int connectTo(int family, int type, const A &a) {
    const int fd = socket(family, type | SOCK_CLOEXEC, 0);
    const int rc = connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    const int error = errno;
    close(fd);
    return rc == 0 ? 0 : error;
}

// The attempts the guard must stop, each in a process of its own. Each one
// checks the guard first in the process that makes it (a death test runs it
// in a child), so nothing can leave when the guard is missing there.
void guardOrQuit() {
    if (!guardLoaded()) _exit(3);
}
void tcpToDocumentationNet() {
    guardOrQuit();
    connectTo(AF_INET, SOCK_STREAM, v4("192.0.2.1", 1883));
}
void udpToDocumentationNet() {
    guardOrQuit();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = v4("192.0.2.1", 9);
    sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr *>(&a), sizeof a);
}
void messageToDocumentationNet() {
    guardOrQuit();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = v4("192.0.2.7", 9);
    char byte = 'x';
    iovec io{&byte, 1};
    msghdr msg{};
    msg.msg_name = &a;
    msg.msg_namelen = sizeof a;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    sendmsg(fd, &msg, 0);
}
void tcpToIpv6DocumentationNet() {
    guardOrQuit();
    connectTo(AF_INET6, SOCK_STREAM, v6("2001:db8::1", 50101));
}
// The older, shorter form of an IPv6 address, without the scope id.
void tcpToIpv6WithoutScope() {
    guardOrQuit();
    const sockaddr_in6 a = v6("2001:db8::2", 50101);
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<const sockaddr *>(&a), 24);
}
void udpConnectToPrivateNet() {
    guardOrQuit();
    connectTo(AF_INET, SOCK_DGRAM, v4("192.168.100.1", 1883));
}
void lookUpOutsideName() {
    guardOrQuit();
    addrinfo *res = nullptr;
    getaddrinfo("broker.invalid", "1883", nullptr, &res);
}

// As the child of ProgramsStartedByATestCarryTheGuard, the program only
// tries the outside connection, before any test runs.
struct childRole {
    childRole() {
        if (!std::getenv("SKRV_NETGUARD_CHILD")) return;
        tcpToDocumentationNet();
        _exit(4);  // the guard let it through
    }
} asChild;

class NetGuardDeathTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NetGuardDeathTest, OutsideAddressesEndTheProcessNamingTheAddress) {
    REQUIRE_GUARD();
    EXPECT_DEATH(tcpToDocumentationNet(), "connection to 192\\.0\\.2\\.1:1883 refused");
    EXPECT_DEATH(udpToDocumentationNet(), "datagram to 192\\.0\\.2\\.1:9 refused");
    EXPECT_DEATH(messageToDocumentationNet(), "datagram to 192\\.0\\.2\\.7:9 refused");
    EXPECT_DEATH(tcpToIpv6DocumentationNet(), "connection to \\[2001:db8::1\\]:50101 refused");
    EXPECT_DEATH(tcpToIpv6WithoutScope(), "connection to \\[2001:db8::2\\]:50101 refused");
    EXPECT_DEATH(udpConnectToPrivateNet(), "connection to 192\\.168\\.100\\.1:1883 refused");
    EXPECT_DEATH(lookUpOutsideName(), "name look-up of broker\\.invalid refused");
}

TEST(NetGuard, LoopbackLocalSocketsAndLocalNamesPass) {
    REQUIRE_GUARD();
    // Closed loopback ports: refused by the kernel, not by the guard.
    EXPECT_EQ(connectTo(AF_INET, SOCK_STREAM, v4("127.0.0.1", 1)), ECONNREFUSED);
    EXPECT_EQ(connectTo(AF_INET, SOCK_STREAM, v4("127.3.4.5", 1)), ECONNREFUSED);
    const int v6fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (v6fd >= 0) {
        close(v6fd);
        const int rc = connectTo(AF_INET6, SOCK_STREAM, v6("::1", 1));
        EXPECT_TRUE(rc == ECONNREFUSED || rc == EADDRNOTAVAIL || rc == ENETUNREACH) << rc;
    }
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    std::strcpy(local.sun_path, "/nonexistent/skrv-netguard.sock");
    EXPECT_EQ(connectTo(AF_UNIX, SOCK_STREAM, local), ENOENT);

    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in lo = v4("127.0.0.1", 9);
    EXPECT_EQ(sendto(udp, "x", 1, 0, reinterpret_cast<const sockaddr *>(&lo), sizeof lo), 1);
    close(udp);

    for (const char *name : {"localhost", "127.0.0.1", "::1"}) {
        addrinfo *res = nullptr;
        EXPECT_EQ(getaddrinfo(name, "1883", nullptr, &res), 0) << name;
        if (res) freeaddrinfo(res);
    }
}

// A program started by a test inherits the guard: this test program runs
// itself once more with a request to connect outside.
TEST(NetGuard, ProgramsStartedByATestCarryTheGuard) {
    REQUIRE_GUARD();
    const std::string err = skrvtest::outDir("netguard") + "/child.err";
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(n, 0);
    self.resize(size_t(n));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char *argv[] = {self.data(), nullptr};
    setenv("SKRV_NETGUARD_CHILD", "1", 1);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ), 0);
    unsetenv("SKRV_NETGUARD_CHILD");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("connection to 192.0.2.1:1883 refused"), std::string::npos) << text.str();
}

}  // namespace
