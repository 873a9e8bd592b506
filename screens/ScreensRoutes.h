#pragma once

namespace precivox {

class CheckQueue;
class SessionCore;
class WebListener;

// What the screens' pages and prices stand on: the terminals' session core (its
// allow-list) and the prices asked by address.
struct ScreensSources {
    SessionCore& core;
    CheckQueue& checks;
};

// The screens listener's routes: the screen page, a price per address (/check, a page or
// JSON), the idle page. Its socket (/socket) is the listener's WebSocket.
void addScreensRoutes(WebListener& listener, const ScreensSources& sources);

} // namespace precivox
