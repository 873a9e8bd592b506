/*
 * Parses and formats 'ADDRESS:PORT' listen addresses. The four address bytes are kept in text
 * order, which is also network byte order. Formatting therefore copies them straight into a 32-bit
 * value for formatIpv4.
 */
#include "ListenAddress.h"

#include "IntegerText.h"

#include <cstring>

namespace precivox {

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    // The last colon splits off the port; an earlier colon stays in the host part and fails the
    // digit check.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto port = parseDecimal(text.substr(colon + 1), UINT16_MAX);
    // Port 0 is refused, as is anything above 65535.
    if (!port || *port == 0)
        return std::nullopt;

    ListenAddress result{{}, static_cast<uint16_t>(*port)};
    auto host = text.substr(0, colon);
    for (std::size_t i = 0; i < result.address.size(); ++i) {
        const auto dot = host.find('.');
        const bool last = i == result.address.size() - 1;
        // The first three parts must end in a dot and the last must not, so '1.2.3' and
        // '1.2.3.4.5' both fail.
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        const auto part = host.substr(0, dot);
        // "010" would be octal to some readers and decimal to others: refuse it.
        if (part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return std::nullopt;
        const auto value = parseDecimal(part, UINT8_MAX);
        if (!value)
            return std::nullopt;
        result.address[i] = static_cast<uint8_t>(*value);
        if (!last)
            host.remove_prefix(dot + 1);
    }
    return result;
}

std::string formatListenAddress(const ListenAddress& address) {
    uint32_t networkOrder;
    std::memcpy(&networkOrder, address.address.data(), sizeof networkOrder);
    return formatIpv4(networkOrder) + ':' + std::to_string(address.port);
}

std::string formatIpv4(uint32_t networkOrder) {
    uint8_t bytes[4];
    std::memcpy(bytes, &networkOrder, sizeof bytes);
    // The bytes are read in memory order, which for network order is the dotted order on any host.
    return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' +
           std::to_string(bytes[2]) + '.' + std::to_string(bytes[3]);
}

} // namespace precivox
