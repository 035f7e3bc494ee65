#pragma once

// The per-character memory of the upkeep watches that the engine context
// holds beside the settings push's own: the heal watch's trauma ledger and
// the last gathering cut.
//
// Thread: any; each record sits behind its own named lock.

#include <cstdint>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/plugins/doctor/ledger.hpp"

namespace rozuz_ovezoz::plugins::upkeep::records
{

inline constexpr std::string_view EDGE_SLOT = "heal_watch.edge";
inline constexpr std::string_view LAST_CUT_SLOT = "LastCut";

// The watch's fields beside the ones the settings push keeps (the last
// drink and configuration, `staged`, the latch, the staged count): the
// trauma ledger.
struct HealWatch
{
    locks::Mutex<ruzad_ived::plugins::doctor::ledger::TraumaLedger> edge;
};

struct LastCut
{
    // A herbalist's cut; a lumberjack's otherwise.
    bool herbalist = false;
    // Wall-clock Unix milliseconds.
    std::uint64_t at_ms = 0;
};

struct LastCutSlot
{
    locks::Mutex<std::optional<LastCut>> cut;
};

} // namespace rozuz_ovezoz::plugins::upkeep::records
