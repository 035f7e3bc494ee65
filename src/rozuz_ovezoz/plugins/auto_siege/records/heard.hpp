#pragma once

// "auto_siege.heard": the last siege announcement the chat line pipeline
// heard, by siege target and the instant it came. The announcement wait of
// a sequence reads it once a second.
//
// Thread: any; the lock is held only to copy or replace the record.

#include <cstdint>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::plugins::auto_siege
{

inline constexpr std::string_view HEARD_SLOT = "auto_siege.heard";
// How far an announcement may lie from the siege's start and still be its own.
inline constexpr std::uint64_t ANNOUNCEMENT_WINDOW_MS = 300000;

struct SiegeHeard
{
    std::uint8_t target = 0;
    // Unix ms, wall clock.
    std::uint64_t heard_at_ms = 0;
    bool operator==(const SiegeHeard&) const = default;
};

using SiegeHeardSlot = locks::Mutex<std::optional<SiegeHeard>>;

void note_siege_heard(SiegeHeardSlot& slot, std::uint8_t target, std::uint64_t heard_at_ms);
[[nodiscard]] std::optional<SiegeHeard> last_siege_heard(SiegeHeardSlot& slot);

// Whether `heard` announces the siege of `target` that starts at `siege_at`:
// heard at most 300000 ms before or after it.
[[nodiscard]] bool announces(const std::optional<SiegeHeard>& heard, std::uint8_t target, std::uint64_t siege_at);

} // namespace rozuz_ovezoz::plugins::auto_siege
