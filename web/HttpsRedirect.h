#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace precivox {

// What the TLS listener answers a plain HTTP request, from the bytes received so far:
// nothing while the request's head is incomplete; otherwise a redirect (301) to the same
// target over https, at the host and port the request named in Host (`listener`, HOST:PORT,
// when it named none that can be put in a URL). A head over `headLimit` gets 431, one that is
// no HTTP request 400. Every answer asks for the connection to close.
std::optional<std::string> httpsRedirectAnswer(std::string_view received, std::string_view listener,
                                               std::size_t headLimit);

} // namespace precivox
