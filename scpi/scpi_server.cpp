// SPDX-License-Identifier: GPL-3.0-or-later
#include "scpi_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Serves one TCP client at a time from a single poll loop: received bytes go through the parser to
// the instrument, and its answers collect in m_out until the socket takes them. Listen has to
// succeed before Run can accept a client. Run calls Accept, Read and Write as poll reports events.
// Read and Write may end the connection through Drop, which sets m_client to -1, so Run tests it
// again before each use. Stop merely writes to a pipe that wakes the loop.
constexpr size_t kReadChunk = 1 << 16;
constexpr size_t kMostUnsent = 1 << 20;  // answers a client has not read: it is not read from until it has
constexpr int kPollMs = 20;              // how often the board's notifications are looked at while all is quiet

void Say(const std::string &line)
{
    std::fprintf(stderr, "tandrel-scpi: %s\n", line.c_str());
}

// An address of another family comes out as "?:0".
std::string PeerName(const sockaddr_storage &a)
{
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (a.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&a);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(&a);
        inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
        port = ntohs(in->sin6_port);
    }
    return std::string(host) + ":" + std::to_string(port);
}

bool IsLoopback(const sockaddr *a)
{
    if (a->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(a)->sin_addr.s_addr) >> 24) == 127;
    if (a->sa_family == AF_INET6) {
        const in6_addr &in = reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&in);
    }
    return false;
}

}  // namespace

ScpiServer::ScpiServer(Instrument &instrument, ServerOptions options)
    : m_instrument(instrument), m_options(std::move(options)), m_parser(m_options.limits)
{
    // A non-blocking pipe keeps Stop from hanging in write should the pipe ever be full.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

ScpiServer::~ScpiServer()
{
    for (int fd : {m_client, m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            close(fd);
}

// Tries the addresses the name resolves to in turn and keeps the first that can be bound and
// listened on.
bool ScpiServer::Listen(std::string &error)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    std::string port = std::to_string(m_options.port);
    if (int e = getaddrinfo(m_options.listen.c_str(), port.c_str(), &hints, &found)) {
        error = "cannot listen on " + m_options.listen + ": " + gai_strerror(e);
        return false;
    }
    // Filled in beforehand so that each failed address can add its reason. It stays filled after a
    // success too, so the return value is what counts.
    error = "cannot listen on " + m_options.listen + " port " + port;
    for (addrinfo *a = found; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int on = 1;
        // Lets a restarted server bind while connections of the one before are still in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 4) != 0) {
            error += std::string(": ") + std::strerror(errno);
            close(fd);
            continue;
        }
        m_loopback = IsLoopback(a->ai_addr);
        sockaddr_storage bound = {};
        socklen_t length = sizeof bound;
        // Reads the port back from the socket, since with port 0 the system has picked one.
        getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
        m_port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                                             : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
        m_listen = fd;
        break;
    }
    freeaddrinfo(found);
    return m_listen >= 0;
}

// The byte is never read, so the pipe stays readable: a Stop that comes before Run still ends it
// in the first round.
void ScpiServer::Stop()
{
    char byte = 1;
    if (m_wake[1] >= 0)
        (void)!write(m_wake[1], &byte, 1);
}

void ScpiServer::Run()
{
    for (;;) {
        pollfd fds[3] = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}, {m_client, 0, 0}};
        // POLLOUT is asked for just while answers wait. An idle socket is nearly always writable,
        // and poll would otherwise return at once and spin.
        if (m_client >= 0)
            fds[2].events =
                static_cast<short>((m_out.size() < kMostUnsent ? POLLIN : 0) | (m_out.empty() ? 0 : POLLOUT));
        int timeout = kPollMs;
        // Being interrupted by a signal is no failure; another error ends the loop.
        if (poll(fds, m_client >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        m_instrument.Refresh();
        // A client accepted here was not in this round's poll, so its revents are still 0 and it
        // is first read in the next round.
        if (fds[1].revents & POLLIN)
            Accept();
        if (m_client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
            Read();
        if (m_client >= 0 && (fds[2].revents & POLLOUT))
            Write();
        // m_lastHeard moves when bytes arrive, not when answers are sent, so a client that just
        // listens counts as idle.
        if (m_client >= 0 && m_options.idle.count() && Clock::now() - m_lastHeard > m_options.idle)
            Drop("was idle for longer than the idle time");
    }
    // Drop sees to the output when a client is connected; without one it has to be stopped here.
    if (m_client >= 0)
        Drop("is closed: the server stops");
    else if (!m_options.keepOutput)
        m_instrument.StopOutput();
}

void ScpiServer::Accept()
{
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    // The client's socket is non-blocking, so a slow client cannot hold up the loop in send or
    // recv.
    int fd = accept4(m_listen, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    if (m_client >= 0) {
        // One controlling connection: the second hears why and is closed.
        static const char kRefusal[] = "tandrel-scpi serves one client at a time, and another is connected\n";
        (void)!send(fd, kRefusal, sizeof kRefusal - 1, MSG_NOSIGNAL);
        close(fd);
        Say("refused " + PeerName(peer) + ": another client is connected");
        return;
    }
    int on = 1;
    // Sends short answers at once instead of holding them back to be joined with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_client = fd;
    m_parser.Reset();
    m_out.clear();
    m_lastHeard = Clock::now();
    Say("client " + PeerName(peer) + " connected");
}

// Makes one recv of at most 64 KiB a round. What is left makes poll report the socket again, and a
// message cut off at the end waits in the parser.
void ScpiServer::Read()
{
    std::vector<char> buffer(kReadChunk);
    ssize_t n = recv(m_client, buffer.data(), buffer.size(), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        Drop("went away");
        return;
    }
    if (n < 0)
        return;
    m_lastHeard = Clock::now();
    std::vector<ScpiMessage> messages;
    m_parser.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)), messages);
    for (const ScpiMessage &m : messages)
        m_out += m_instrument.Execute(m);
    // Tries to send now instead of waiting for the next round's POLLOUT.
    if (!m_out.empty())
        Write();
}

void ScpiServer::Write()
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // would end the process. A partial send leaves the rest in m_out for a later round.
    ssize_t n = send(m_client, m_out.data(), m_out.size(), MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        Drop("went away");
        return;
    }
    if (n > 0)
        m_out.erase(0, static_cast<size_t>(n));
}

// why completes the sentence "the client ...".
void ScpiServer::Drop(const char *why)
{
    // The output is stopped before the client sees the connection close.
    std::string said = std::string("the client ") + why;
    if (m_options.keepOutput) {
        said += "; the output goes on (--keep-output)";
    } else {
        // Asked before the output is stopped, so that the line mentions a stop just when something
        // was playing.
        bool was = m_instrument.Playing();
        m_instrument.StopOutput();
        if (was)
            said += "; output stopped, the board is at zero";
    }
    Say(said);
    close(m_client);
    m_client = -1;
    m_parser.Reset();
    m_out.clear();
}
