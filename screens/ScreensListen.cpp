/*
 * Decides where the screens listener listens and the limits and rules it is opened with.
 */
#include "ScreensListen.h"

#include "SessionCore.h"
#include "WebListenRules.h"

namespace precivox {

std::optional<ListenAddress> resolveScreensListen(const std::optional<std::string>& option,
                                                  const char* variable) {
    // No default address is given, so without the option or the variable the listener stays off.
    return resolveListen({"--screens", kScreensListenVariable, std::nullopt}, option, variable);
}

WebListenerOptions screensListenerOptions(SessionCore& core) {
    WebListenerOptions options;
    options.limits.connections = 1024;
    options.limits.connectionsPerAddress = 64;
    options.rules.webSocketPath = kScreenSocketPath;
    // core is captured by reference and must outlive the listener that calls this at each accept.
    options.rules.admitsPeer = [&core](uint32_t address) { return core.admitsAddress(address); };
    options.rules.unacknowledgedOutput = SessionCore::kUnacknowledgedOutputLimit;
    options.rules.name = "screens";
    options.consoleOffLoopback = false;
    return options;
}

} // namespace precivox
