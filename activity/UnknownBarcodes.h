#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace precivox {

// The barcodes answered NOTFOUND since start, with how often, from which terminals and
// when: what customers look for that the store does not know. Bounded: a barcode is kept
// to its first `kBytesKept` bytes (longer ones that share them are counted together), past
// `capacity` distinct barcodes the least recently seen goes, and each keeps the terminals
// that scanned it most recently, up to `terminalsKept`. Kept in the order it is read in,
// so that a page of it costs its own rows, not a sort of them all.
class UnknownBarcodes {
public:
    using WallClock = std::chrono::system_clock;
    static constexpr std::size_t kBytesKept = 64;

    struct Entry {
        std::string barcode; // as the terminal sent it (Latin-1), its first kBytesKept bytes
        bool cut = false;    // some of those counted were longer
        std::uint64_t count = 0;
        std::vector<int32_t> terminals; // most recent last
        WallClock::time_point firstSeen, lastSeen;
    };

    explicit UnknownBarcodes(std::size_t capacity = 10000, std::size_t terminalsKept = 64);
    UnknownBarcodes(const UnknownBarcodes&) = delete;
    UnknownBarcodes& operator=(const UnknownBarcodes&) = delete;

    // `terminal`: none for a price asked by address for no terminal.
    void notFound(std::string_view barcode, std::optional<int32_t> terminal,
                  WallClock::time_point at);

    std::size_t size() const { return byBarcode_.size(); }
    // At most `count` entries from the `first`, most scanned first; among equals, the most
    // recently seen first.
    std::vector<Entry>
    mostScanned(std::size_t first = 0,
                std::size_t count = std::numeric_limits<std::size_t>::max()) const;

private:
    struct Kept {
        Entry entry;
        std::uint64_t sighting = 0; // of all sightings, the number of its last
        std::list<Kept*>::iterator recency;
    };
    struct MostScannedFirst {
        bool operator()(const Kept* a, const Kept* b) const {
            if (a->entry.count != b->entry.count)
                return a->entry.count > b->entry.count;
            return a->sighting > b->sighting;
        }
    };

    Kept& keep(const std::string& barcode, WallClock::time_point at);
    void forgetLeastRecent();

    std::size_t capacity_;
    std::size_t terminalsKept_;
    std::uint64_t sightings_ = 0;
    std::unordered_map<std::string, Kept> byBarcode_;
    std::list<Kept*> recency_; // most recently seen first
    std::set<Kept*, MostScannedFirst> ranking_;
};

} // namespace precivox
