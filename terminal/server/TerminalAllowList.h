#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace precivox {

// One key=value line of the settings file's [Terminais] section, as read.
struct TerminalSetting {
    std::string key;
    std::string value;
    bool cut = false; // longer than the reader keeps: its end is missing
};

// Which addresses may connect at all, and which terminal numbers only from one address.
// Nothing set lets every address in with every number. Addresses in network byte order,
// as connections and the terminals' table hold them.
class TerminalAllowList {
public:
    struct Parsed;

    // "Permitidos": IPv4 addresses and CIDR networks, between blanks or commas; a terminal
    // number: the one address it may come from; "PorEndereco": how many terminals one
    // address may register. An entry that cannot be read is named in `problems` and never
    // lets more in: a "Permitidos" without one valid entry admits no address, a number
    // bound to an address that cannot be read is refused everywhere, a "PorEndereco" out
    // of 1 to 1022 leaves the default.
    static Parsed parse(const std::vector<TerminalSetting>& settings);
    static TerminalAllowList admittingNoAddress();

    bool admitsAddress(uint32_t networkAddress) const;
    bool admitsTerminal(int32_t terminal, uint32_t networkAddress) const;
    // The numbers bound to one address each (nothing: an address that could not be read).
    const std::map<int32_t, std::optional<uint32_t>>& bindings() const { return bindings_; }
    std::size_t terminalsPerAddress() const { return perAddress_; }

    static constexpr std::size_t kDefaultTerminalsPerAddress = 64;

private:
    void permit(const TerminalSetting& setting, std::vector<std::string>& problems);
    void bind(int32_t terminal, const TerminalSetting& setting, std::vector<std::string>& problems);
    void limitPerAddress(const TerminalSetting& setting, std::vector<std::string>& problems);

    struct Network {
        uint32_t address; // host byte order, host bits zero
        uint32_t mask;
    };

    std::optional<std::vector<Network>> networks_;        // nothing: any address
    std::map<int32_t, std::optional<uint32_t>> bindings_; // nothing: from no address
    std::size_t perAddress_ = kDefaultTerminalsPerAddress;
    bool perAddressGiven_ = false;
};

struct TerminalAllowList::Parsed {
    TerminalAllowList list;
    std::vector<std::string> problems;
};

} // namespace precivox
