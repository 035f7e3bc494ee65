#pragma once

// The process-wide fishing statistics store the driver and the commands share.

#include "rozuz_ovezoz/plugins/fishing/stats_store.hpp"

namespace rozuz_ovezoz::plugins::fishing
{

[[nodiscard]] stats_store::FishingStatsStore& fishing_stats_store();

} // namespace rozuz_ovezoz::plugins::fishing
