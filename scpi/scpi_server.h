// SPDX-License-Identifier: GPL-3.0-or-later
// The raw-socket server: one controlling connection at a time, whose bytes
// go to the parser and whose messages the instrument runs. A second client
// is refused with one line saying why, and closed. A client that goes
// away, or stays idle for longer than the idle time, loses the connection,
// and with it the output (which returns to zero) unless the output is kept.
#pragma once

#include <chrono>
#include <string>

#include "instrument.h"
#include "scpi_parser.h"

struct ServerOptions {
    std::string listen = "127.0.0.1";
    int port = 5025;  // 0: any free port
    bool keepOutput = false;
    std::chrono::seconds idle{600};  // 0: never dropped
    ScpiLimits limits;
};

class ScpiServer {
public:
    ScpiServer(Instrument &instrument, ServerOptions options);
    ~ScpiServer();
    ScpiServer(const ScpiServer &) = delete;
    ScpiServer &operator=(const ScpiServer &) = delete;

    // Binds and listens; false with error saying why.
    bool Listen(std::string &error);
    int Port() const { return m_port; }
    // Whether the address listened on is the loopback's.
    bool OnLoopback() const { return m_loopback; }
    // Serves until Stop(); then closes the client, stopping the output unless it is kept.
    void Run();
    // Safe from a signal handler and from any thread.
    void Stop();

private:
    void Accept();
    void Read();
    void Write();
    void Drop(const char *why);

    Instrument &m_instrument;
    ServerOptions m_options;
    ScpiParser m_parser;
    int m_listen = -1, m_client = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    bool m_loopback = true;
    std::string m_out;
    std::chrono::steady_clock::time_point m_lastHeard;
};
