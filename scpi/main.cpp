// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-scpi: one board as an SCPI instrument on the network.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "instrument.h"
#include "qandex.h"
#include "qandex_board.h"
#include "scpi_options.h"
#include "scpi_server.h"

namespace {

// Takes the server from command line to exit code: it parses the options, opens the board, builds
// an Instrument on it and a ScpiServer on that, then stays in Run() until the server stops. A step
// that fails prints a line to stderr and returns its exit code. A signal handler gets no context,
// so it finds the server through this pointer, which is set only around Run().
ScpiServer *g_server = nullptr;

void OnSignal(int)
{
    if (g_server)
        g_server->Stop();
}

// These match EX_USAGE, EX_UNAVAILABLE and EX_OSERR of sysexits.h.
constexpr int kExitUsage = 64, kExitUnavailable = 69, kExitOsError = 71;

}  // namespace

int main(int argc, char **argv)
{
    ScpiOptions options;
    std::string error;
    if (!ParseScpiOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fputs(UsageErrorLine("tandrel-scpi", error).c_str(), stderr);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(ScpiUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tandrel-scpi %s\n", TANDREL_SCPI_VERSION);
        return 0;
    }
    QandexBoard board;
    BoardFailure failure;
    if (!board.Open(options.device, options.channel, failure)) {
        char text[256] = {};
        QanGetErrorString(failure.status, text);
        std::fprintf(stderr, "tandrel-scpi: %s failed with status %d: %s\n", failure.function.c_str(),
            static_cast<int>(failure.status), text);
        // Open() can fail at the reset, after the library has already taken the board; when
        // QanInit itself failed, this does nothing.
        board.Close(false);
        return kExitUnavailable;
    }
    Instrument instrument(board, TANDREL_SCPI_VERSION);
    ScpiServer server(instrument, options.server);
    if (!server.Listen(error)) {
        std::fprintf(stderr, "tandrel-scpi: %s\n", error.c_str());
        board.Close(false);
        return kExitOsError;
    }
    if (!server.OnLoopback())
        std::fprintf(stderr,
            "tandrel-scpi: warning: listening on %s, beyond this computer: SCPI has no login, and anyone who "
            "reaches port %d can drive the board\n",
            options.server.listen.c_str(), server.Port());
    std::fprintf(stderr, "tandrel-scpi: %s listening on %s port %d\n", options.device.c_str(),
        options.server.listen.c_str(), server.Port());
    // Without this, writing to a connection the client has closed would end the process by
    // default, with the output still set.
    std::signal(SIGPIPE, SIG_IGN);
    g_server = &server;
    struct sigaction action = {};
    // Zeroed flags leave out SA_RESTART, so a signal can interrupt a blocking call instead of
    // having it resumed.
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    server.Run();
    g_server = nullptr;
    board.Close(options.server.keepOutput);
    std::fprintf(stderr, "tandrel-scpi: stopped\n");
    return 0;
}
