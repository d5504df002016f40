/* The network guard of the test suite, preloaded (LD_PRELOAD) into every
 * test program and every process a test starts. Tests may reach only this
 * machine: a connection, datagram or name look-up that could leave it ends
 * the process at once with a message naming the address, before anything is
 * sent. A test that meets it has a link pointed at an outside address (a
 * default from the settings, say) and must point it at loopback.
 *
 * Allowed: 127.0.0.0/8, ::1, IPv4-mapped loopback, the unspecified addresses
 * (the kernel routes them to this host), every family other than IPv4 and
 * IPv6 (local sockets, netlink), and look-ups of numeric addresses, of
 * "localhost" names and of this host's own name. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#define GUARD_API __attribute__((visibility("default")))

/* Present while the guard is loaded: a test checks it before it tries an
 * outside address, so that no packet ever leaves when the guard is missing. */
GUARD_API int skrv_netguard_active = 1;

static void refuse(const char *what, const char *address) {
    char line[512];
    const int n = snprintf(line, sizeof line,
                           "skrv network guard: %s %s refused: tests may reach only loopback "
                           "(127.0.0.0/8, ::1); point the link at a loopback address\n",
                           what, address);
    if (n > 0) {
        ssize_t ignored = write(2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
        (void)ignored;
    }
    abort();
}

/* Describes addr as "a.b.c.d:port" or "[v6]:port" into out. */
static void describe(const struct sockaddr *addr, char *out, size_t size) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (addr->sa_family == AF_INET) {
        const struct sockaddr_in *a = (const struct sockaddr_in *)addr;
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        snprintf(out, size, "%s:%u", text, (unsigned)ntohs(a->sin_port));
    } else {
        const struct sockaddr_in6 *a = (const struct sockaddr_in6 *)addr;
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        snprintf(out, size, "[%s]:%u", text, (unsigned)ntohs(a->sin6_port));
    }
}

static int localIpv4(uint32_t hostOrder) { return (hostOrder >> 24) == 127 || hostOrder == 0; }

static int isLocal(const struct sockaddr *addr, socklen_t len) {
    if (!addr) return 1;
    if (addr->sa_family == AF_INET && len >= (socklen_t)sizeof(struct sockaddr_in))
        return localIpv4(ntohl(((const struct sockaddr_in *)addr)->sin_addr.s_addr));
    /* The kernel takes an IPv6 address without its scope id (24 bytes). */
    if (addr->sa_family == AF_INET6 &&
        len >= (socklen_t)(offsetof(struct sockaddr_in6, sin6_addr) + sizeof(struct in6_addr))) {
        const struct in6_addr *a = &((const struct sockaddr_in6 *)addr)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(a) || IN6_IS_ADDR_UNSPECIFIED(a)) return 1;
        if (IN6_IS_ADDR_V4MAPPED(a)) {
            uint32_t v4;
            memcpy(&v4, &a->s6_addr[12], 4);
            return localIpv4(ntohl(v4));
        }
        return 0;
    }
    /* Local sockets, netlink ..., and internet addresses too short for the
     * kernel to take. */
    return 1;
}

static void check(const char *what, const struct sockaddr *addr, socklen_t len) {
    if (isLocal(addr, len)) return;
    char text[INET6_ADDRSTRLEN + 16];
    describe(addr, text, sizeof text);
    refuse(what, text);
}

static void *next(const char *name) {
    void *fn = dlsym(RTLD_NEXT, name);
    if (!fn) {
        char line[128];
        const int n = snprintf(line, sizeof line, "skrv network guard: %s not found\n", name);
        if (n > 0) {
            ssize_t ignored = write(2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
            (void)ignored;
        }
        abort();
    }
    return fn;
}

GUARD_API int connect(int fd, const struct sockaddr *addr, socklen_t len) {
    static int (*real)(int, const struct sockaddr *, socklen_t);
    if (!real) real = (int (*)(int, const struct sockaddr *, socklen_t))next("connect");
    check("connection to", addr, len);
    return real(fd, addr, len);
}

GUARD_API ssize_t sendto(int fd, const void *buf, size_t n, int flags, const struct sockaddr *addr, socklen_t len) {
    static ssize_t (*real)(int, const void *, size_t, int, const struct sockaddr *, socklen_t);
    if (!real) real = (ssize_t(*)(int, const void *, size_t, int, const struct sockaddr *, socklen_t))next("sendto");
    check("datagram to", addr, len);
    return real(fd, buf, n, flags, addr, len);
}

GUARD_API ssize_t sendmsg(int fd, const struct msghdr *msg, int flags) {
    static ssize_t (*real)(int, const struct msghdr *, int);
    if (!real) real = (ssize_t(*)(int, const struct msghdr *, int))next("sendmsg");
    if (msg) check("datagram to", (const struct sockaddr *)msg->msg_name, msg->msg_namelen);
    return real(fd, msg, flags);
}

GUARD_API int sendmmsg(int fd, struct mmsghdr *msgs, unsigned int count, int flags) {
    static int (*real)(int, struct mmsghdr *, unsigned int, int);
    if (!real) real = (int (*)(int, struct mmsghdr *, unsigned int, int))next("sendmmsg");
    for (unsigned int i = 0; msgs && i < count; ++i)
        check("datagram to", (const struct sockaddr *)msgs[i].msg_hdr.msg_name, msgs[i].msg_hdr.msg_namelen);
    return real(fd, msgs, count, flags);
}

/* A look-up of a name that is neither numeric nor this host's would ask a
 * name server, which is traffic off the machine (and the libraries' own
 * queries bypass the calls above). */
static int localName(const char *node) {
    struct in_addr v4;
    struct in6_addr v6;
    char plain[256];
    if (!node || !*node) return 1;
    if (inet_aton(node, &v4) || inet_pton(AF_INET6, node, &v6) == 1) return 1;
    /* "fe80::1%eth0": a scoped numeric address. */
    const char *scope = strchr(node, '%');
    if (scope && (size_t)(scope - node) < sizeof plain) {
        memcpy(plain, node, (size_t)(scope - node));
        plain[scope - node] = 0;
        if (inet_pton(AF_INET6, plain, &v6) == 1) return 1;
    }
    const size_t len = strlen(node);
    if (strcasecmp(node, "localhost") == 0 || strcasecmp(node, "localhost.localdomain") == 0 ||
        strcasecmp(node, "ip6-localhost") == 0 || strcasecmp(node, "ip6-loopback") == 0 ||
        (len > 10 && strcasecmp(node + len - 10, ".localhost") == 0))
        return 1;
    char self[256];
    if (gethostname(self, sizeof self) == 0) {
        self[sizeof self - 1] = 0;
        if (strcasecmp(node, self) == 0) return 1;
    }
    return 0;
}

GUARD_API int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res) {
    static int (*real)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    if (!real)
        real = (int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **))next("getaddrinfo");
    const int numericOnly = hints && (hints->ai_flags & AI_NUMERICHOST);
    if (!numericOnly && !localName(node)) refuse("name look-up of", node);
    return real(node, service, hints, res);
}

GUARD_API struct hostent *gethostbyname(const char *name) {
    static struct hostent *(*real)(const char *);
    if (!real) real = (struct hostent * (*)(const char *)) next("gethostbyname");
    if (!localName(name)) refuse("name look-up of", name);
    return real(name);
}

GUARD_API int gethostbyname_r(const char *name, struct hostent *ret, char *buf, size_t buflen, struct hostent **result,
                              int *h_errnop) {
    static int (*real)(const char *, struct hostent *, char *, size_t, struct hostent **, int *);
    if (!real)
        real =
            (int (*)(const char *, struct hostent *, char *, size_t, struct hostent **, int *))next("gethostbyname_r");
    if (!localName(name)) refuse("name look-up of", name);
    return real(name, ret, buf, buflen, result, h_errnop);
}
