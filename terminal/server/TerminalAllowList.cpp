/*
 * Turns the [Terminais] settings into an allow-list and answers the admission questions asked of
 * it. parse() sends each setting by key to permit(), limitPerAddress() or bind(), and collects
 * every problem as a log-ready sentence; a setting it cannot use is reported and skipped, never
 * fatal. networks_ left empty-handed (no Permitidos) admits every address, while an engaged but
 * empty list admits none. Bindings tie a terminal number to one address, kept in network byte
 * order so they compare directly with what the transports pass in.
 */
#include "TerminalAllowList.h"

#include "LogText.h"
#include "TerminalTypes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <string_view>
#include <utility>

namespace precivox {

namespace {

constexpr std::string_view kPermittedKey = "Permitidos";
constexpr std::string_view kPerAddressKey = "PorEndereco";

bool sameName(std::string_view a, std::string_view b) {
    // Folds only ASCII letters, so key matching is case-insensitive for plain names alone.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Digits only, at most `max`; "0" but no other leading zero, which some readers take
// for octal.
std::optional<uint32_t> parseNumber(std::string_view text, uint32_t max) {
    // Ten digits at most keeps every accepted value inside uint64_t, so from_chars cannot overflow
    // and its result needs no check; the range test against `max` follows.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0') ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > max)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Dotted IPv4, in host byte order.
std::optional<uint32_t> parseAddress(std::string_view text) {
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const auto dot = text.find('.');
        // Exactly three dots are required: "1.2.3" fails on its third part for lacking one,
        // "1.2.3.4.5" on its fourth for having one.
        if ((part == 3) != (dot == std::string_view::npos))
            return std::nullopt;
        const auto byte = parseNumber(text.substr(0, dot), 255);
        if (!byte)
            return std::nullopt;
        address = address << 8 | *byte;
        text.remove_prefix(part == 3 ? text.size() : dot + 1);
    }
    return address;
}

// A terminal number as HELLO gives it: decimal, 1 to 2147483647.
std::optional<int32_t> parseTerminalNumber(std::string_view text) {
    // Leading zeros are stripped here, unlike in parseNumber, so a key "007" names terminal 7;
    // "0", "000" and the empty key have no nonzero digit and are no terminal number.
    const auto digits = text.find_first_not_of('0');
    if (digits == std::string_view::npos)
        return std::nullopt;
    const auto number = parseNumber(text.substr(digits), INT32_MAX);
    if (!number)
        return std::nullopt;
    return static_cast<int32_t>(*number);
}

std::vector<std::string_view> entriesOf(std::string_view list) {
    std::vector<std::string_view> entries;
    while (!list.empty()) {
        const auto end = list.find_first_of(" \t,");
        // A run of separators, as in "a, b", yields an empty piece at position 0 that is skipped,
        // giving just "a" and "b".
        if (end != 0)
            entries.push_back(list.substr(0, end));
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
    return entries;
}

std::string named(std::string_view text) {
    return quotedForLog(std::string(text));
}

} // namespace

TerminalAllowList::Parsed TerminalAllowList::parse(const std::vector<TerminalSetting>& settings) {
    Parsed parsed;
    for (const auto& setting : settings) {
        if (sameName(setting.key, kPermittedKey)) {
            // Only the first Permitidos counts; the engaged networks_ marks it as seen even when
            // none of its entries were valid.
            if (parsed.list.networks_)
                parsed.problems.push_back(std::string(kPermittedKey) +
                                          " given again; the first is used");
            else
                parsed.list.permit(setting, parsed.problems);
        } else if (sameName(setting.key, kPerAddressKey)) {
            parsed.list.limitPerAddress(setting, parsed.problems);
        } else if (const auto terminal = parseTerminalNumber(setting.key)) {
            parsed.list.bind(*terminal, setting, parsed.problems);
        } else {
            parsed.problems.push_back(
                named(setting.key) +
                " is neither Permitidos, PorEndereco nor a terminal number; ignored");
        }
    }
    return parsed;
}

void TerminalAllowList::permit(const TerminalSetting& setting, std::vector<std::string>& problems) {
    const std::string key(kPermittedKey);
    // Engaging the list before reading any entry means a Permitidos with nothing usable refuses
    // every connection instead of admitting all.
    auto& networks = networks_.emplace();
    auto entries = entriesOf(setting.value);
    // A cut value's last entry may be incomplete, so it is reported and dropped rather than
    // parsed.
    if (setting.cut && !entries.empty()) {
        problems.push_back(key + ": the list is too long; " + named(entries.back()) +
                           " and what follows are ignored");
        entries.pop_back();
    }
    for (const auto entry : entries) {
        const auto slash = entry.find('/');
        const auto address = parseAddress(entry.substr(0, slash));
        const auto prefix = slash == std::string_view::npos
                                ? std::optional<uint32_t>(32)
                                : parseNumber(entry.substr(slash + 1), 32);
        if (!address || !prefix) {
            problems.push_back(key + ": " + named(entry) +
                               " is not an IPv4 address or network (A.B.C.D or A.B.C.D/N); "
                               "ignored");
            continue;
        }
        // Prefix 0 is special-cased because shifting a 32-bit value by 32 is undefined; /8 gives
        // mask 0xFF000000.
        const uint32_t mask = *prefix == 0 ? 0 : ~uint32_t(0) << (32 - *prefix);
        if ((*address & ~mask) != 0) {
            problems.push_back(key + ": " + named(entry) +
                               " has bits set beyond its prefix length; ignored");
            continue;
        }
        networks.push_back({*address, mask});
    }
    if (networks.empty())
        problems.push_back(key + ": no valid address or network, so every connection is refused");
}

void TerminalAllowList::bind(int32_t terminal, const TerminalSetting& setting,
                             std::vector<std::string>& problems) {
    const auto address = setting.cut ? std::nullopt : parseAddress(setting.value);
    // A setting that is no single address binds the terminal to no address at all; since an empty
    // optional equals no address, admitsTerminal then refuses that number everywhere.
    const auto bound = address ? std::optional<uint32_t>(htonl(*address)) : std::nullopt;
    const std::string number = std::to_string(terminal);
    // try_emplace keeps the first binding of a number and reports later ones.
    if (!bindings_.try_emplace(terminal, bound).second)
        problems.push_back(named(setting.key) + ": terminal " + number +
                           " is bound already; ignored");
    else if (!address)
        problems.push_back(named(setting.key) + ": " + named(setting.value) +
                           " is not one IPv4 address, so terminal " + number +
                           " is refused from every address");
}

void TerminalAllowList::limitPerAddress(const TerminalSetting& setting,
                                        std::vector<std::string>& problems) {
    const std::string key(kPerAddressKey);
    // The flag is set before the value is checked, so an invalid first PorEndereco still makes
    // later ones ignored, leaving the default in force.
    if (std::exchange(perAddressGiven_, true)) {
        problems.push_back(key + " given again; the first is used");
        return;
    }
    const auto count = setting.cut ? std::nullopt : parseNumber(setting.value, kUsableSlots);
    if (!count || *count == 0) {
        problems.push_back(key + ": " + named(setting.value) + " is not a whole number from 1 to " +
                           std::to_string(kUsableSlots) + "; the default " +
                           std::to_string(kDefaultTerminalsPerAddress) + " holds");
        return;
    }
    perAddress_ = *count;
}

TerminalAllowList TerminalAllowList::admittingNoAddress() {
    TerminalAllowList list;
    list.networks_.emplace();
    return list;
}

// With no Permitidos at all, every address is admitted.
bool TerminalAllowList::admitsAddress(uint32_t networkAddress) const {
    if (!networks_)
        return true;
    // Networks are stored in host order, so the incoming address is converted before masking.
    const uint32_t address = ntohl(networkAddress);
    return std::any_of(networks_->begin(), networks_->end(), [&](const Network& network) {
        return (address & network.mask) == network.address;
    });
}

bool TerminalAllowList::admitsTerminal(int32_t terminal, uint32_t networkAddress) const {
    const auto binding = bindings_.find(terminal);
    // Numbers without a binding may come from any admitted address.
    return binding == bindings_.end() || binding->second == networkAddress;
}

} // namespace precivox
