// SPDX-License-Identifier: GPL-3.0-or-later
#include "scpi_options.h"

#include <utility>

#include "command_line.h"

namespace {

// Describes the server's options in one table, used both to parse the command line and to print
// the help. Its entries write through references, so the variables passed in must outlive the
// table's use. Numbers are parsed as long long within the bounds given here, and
// ParseScpiOptions() then copies them to their fields.
std::vector<Option> ScpiOptionTable(ScpiOptions &o, long long &port, long long &channel, long long &idle)
{
    std::vector<Option> table = {
        {"--device", "NAME", "the board: QAN000 (simulated), or comedi0 and so on", Text(o.device)},
        {"--listen", "ADDRESS",
            "the address to listen on (default 127.0.0.1); SCPI has no login: another lets the network drive it",
            Text(o.server.listen, &o.listenGiven)},
        {"--port", "N", "the TCP port (default 5025; 0 takes a free one, named at start)",
            Whole(port, 0, 65535, "a port number")},
        {"--channel", "C", "the board's output channel (default 0)", Whole(channel, 0, 63, "a channel number")},
        {"--keep-output", nullptr, "a lost client or a stop of the server leaves the output running",
            Flag(o.server.keepOutput)},
        {"--idle-timeout", "SECONDS", "drops a client that sends nothing for that long (default 600; 0: never)",
            Whole(idle, 0, 86400, "whole seconds")},
    };
    return WithHelpAndVersion(std::move(table), o.help, o.version);
}

}  // namespace

std::string ScpiUsage()
{
    // Nothing is parsed here: these only give the table something to refer to, and the defaults
    // shown come from its texts.
    ScpiOptions o;
    long long port = 0, channel = 0, idle = 0;
    return "Usage: tandrel-scpi --device QAN000|comediN [--listen ADDRESS] [--port 5025] [--channel C]\n"
           "                    [--keep-output] [--idle-timeout SECONDS]\n"
           "Serves one board as an SCPI instrument on a raw TCP socket.\n\n" +
        OptionHelp(ScpiOptionTable(o, port, channel, idle));
}

bool ParseScpiOptions(const std::vector<std::string> &args, ScpiOptions &options, std::string &error)
{
    // Starting from the current settings keeps the default of an option that is not given.
    long long port = options.server.port, channel = options.channel, idle = options.server.idle.count();
    std::vector<std::string> operands;
    if (!ParseCommandLine(args, ScpiOptionTable(options, port, channel, idle), operands, error))
        return false;
    // The table's bounds, 65535 and 63, let both values fit an int.
    options.server.port = static_cast<int>(port);
    options.channel = static_cast<int>(channel);
    options.server.idle = std::chrono::seconds(idle);
    if (!operands.empty()) {
        error = "takes no operand, and was given " + operands[0];
        return false;
    }
    // Help and version need no board, so they pass without a device; a stray operand is refused
    // even with them.
    if (options.device.empty() && !options.help && !options.version) {
        error = "--device names the board to serve, such as QAN000 or comedi0";
        return false;
    }
    return true;
}
