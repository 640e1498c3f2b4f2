// SPDX-License-Identifier: GPL-3.0-or-later
#include "scpi_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

bool WholeNumber(const std::string &text, long least, long most, long &value)
{
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= least && value <= most;
}

}  // namespace

const char *ScpiUsage()
{
    return "Usage: tandrel-scpi --device QAN000|comediN [--listen ADDRESS] [--port 5025] [--channel C]\n"
           "                    [--keep-output] [--idle-timeout SECONDS]\n"
           "Serves one board as an SCPI instrument on a raw TCP socket.\n"
           "  --device NAME          the board: QAN000 (simulated) or comedi0 and so on\n"
           "  --listen ADDRESS       the address to listen on (default 127.0.0.1, the loopback);\n"
           "                         SCPI has no login: any other lets the network drive the board\n"
           "  --port N               the TCP port (default 5025; 0 takes a free one, shown at start)\n"
           "  --channel C            the board's output channel (default 0)\n"
           "  --keep-output          a lost client or a stop of the server leaves the output running\n"
           "  --idle-timeout SECONDS drops a client that sends nothing for that long (default 600; 0: never)\n"
           "  --help, --version\n";
}

// The house's one option parser replaces this function's loop once it lands.
bool ParseScpiOptions(const std::vector<std::string> &args, ScpiOptions &options, std::string &error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::optional<std::string> joined;  // the value of --name=value
        if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != a.npos) {
            joined = a.substr(eq + 1);
            a.resize(eq);
        }
        if (a == "--help" || a == "--version" || a == "--keep-output") {
            if (joined) {
                error = a + " takes no value";
                return false;
            }
            (a == "--help" ? options.help : a == "--version" ? options.version : options.server.keepOutput) = true;
            continue;
        }
        if (a != "--device" && a != "--listen" && a != "--port" && a != "--channel" && a != "--idle-timeout") {
            error = "unknown option " + a;
            return false;
        }
        if (!joined && i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        const std::string v = joined ? *joined : args[++i];
        long n = 0;
        if (a == "--device") {
            options.device = v;
        } else if (a == "--listen") {
            options.server.listen = v;
            options.listenGiven = true;
        } else if (a == "--port") {
            if (!WholeNumber(v, 0, 65535, n)) {
                error = "--port takes a port number from 0 to 65535, not " + v;
                return false;
            }
            options.server.port = static_cast<int>(n);
        } else if (a == "--channel") {
            if (!WholeNumber(v, 0, 63, n)) {
                error = "--channel takes a channel number from 0 to 63, not " + v;
                return false;
            }
            options.channel = static_cast<int>(n);
        } else {
            if (!WholeNumber(v, 0, 86400, n)) {
                error = "--idle-timeout takes whole seconds from 0 to 86400, not " + v;
                return false;
            }
            options.server.idle = std::chrono::seconds(n);
        }
    }
    if (options.device.empty() && !options.help && !options.version) {
        error = "--device names the board to serve, such as QAN000 or comedi0";
        return false;
    }
    return true;
}
