#pragma once

// The battle log's record in the engine context: its channel and whether the
// battle driver builds page snapshots.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <atomic>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"
#include "rozuz_ovezoz/records/services.hpp"

namespace rozuz_ovezoz::plugins::battle_log
{

struct BattleLogRecord
{
    tasks::channels::DriverChannel<BattleLogMsg> events{"battle log event"};
    // Mirrors the "battle_log" setting "enabled": the battle driver builds
    // page snapshots only while it is set.
    std::atomic<bool> battle_log_enabled{true};
};

} // namespace rozuz_ovezoz::plugins::battle_log
