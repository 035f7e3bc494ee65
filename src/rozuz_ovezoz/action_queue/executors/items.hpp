#pragma once

// Charging a consumable just used to the activity the character is busy
// with, for the activity statistics: the mine, fishing, the hunt, or a
// gathering profession cut within the last ten minutes.
//
// Thread: the caller's (the dispatcher's task).

#include <cstdint>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executors::items
{

inline constexpr std::uint64_t CUT_FRESH_MS = 600'000;

enum class Profession
{
    Lumberjack,
    Herbalist,
};

enum class SpendActivity
{
    Mine,
    Fishing,
    Hunt,
    Lumberjack,
    Herbalist,
};

struct SpendInputs
{
    bool underground = false;
    bool fishing_enabled = false;
    bool hunt_running = false;
    std::optional<Profession> last_cut{};
    std::uint64_t last_cut_ms = 0;
    std::uint64_t now_ms = 0;
};

// First match: underground, fishing, a hunt, a fresh cut; none otherwise.
[[nodiscard]] std::optional<SpendActivity> choose_spend_activity(const SpendInputs& inputs);

// The bliss items count everywhere; the two named elixirs everywhere but in
// gathering; names are compared byte for byte.
[[nodiscard]] bool spend_counts(SpendActivity activity, std::string_view item_name);

// Reads the state each under its own lock, then hands a counted spend to
// the activity's store. Never fails.
void record_consumable_spent(engine::context::EngineContext& context, std::string_view item_name);

} // namespace rozuz_ovezoz::action_queue::executors::items
