#pragma once

namespace precivox {

class ServiceHealth;
class WebListener;

// The paths for machines, which need no session: /livez, /readyz and /metrics.
void addHealthRoutes(WebListener& listener, ServiceHealth& health);

} // namespace precivox
