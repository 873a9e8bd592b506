#pragma once

#include <cstdint>

namespace precivox {

class ConsoleAccess;
class ConsoleOperations;
class WebRequest;

// Raise HttpError with the answer the contract gives a request that may not go on.

// 401 without a session, where a password is set.
void requireSession(ConsoleAccess& access, const WebRequest& request);
// Also for a request that changes something, or reads the database: 403 without its
// session's token, 503 with Retry-After: 1 while a tick runs (also under a box it opened).
void requireChange(ConsoleAccess& access, const ConsoleOperations& form, const WebRequest& request);
void requireIdle(const ConsoleOperations& form);
// The terminal number of the path ({n}); 404 for one that is no number.
int32_t terminalOf(const WebRequest& request);

} // namespace precivox
