#pragma once

// The castle's mage tower: opens its offer (again with the fresh access code
// while the offer comes back empty, at most four openings), plans the wanted
// effects against it and posts one purchase.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/castle/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::castle::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::castle";
inline constexpr std::uint32_t MAX_OPENINGS = 4;

struct PurchasePlan
{
    std::vector<std::uint32_t> planned;
    std::vector<std::uint32_t> skipped;
    // Saturates at the 32-bit maximum.
    std::uint32_t cost = 0;
    bool operator==(const PurchasePlan&) const = default;
};

// `wanted` in order, repeats skipped; each looked up in `offer` (effect,
// price), the first entry with the number counting.
[[nodiscard]] PurchasePlan plan_purchase(
    std::span<const std::uint32_t> wanted,
    std::span<const std::pair<std::uint32_t, std::uint32_t>> offer);

// The text in quotes after "mtower" and a colon on a decoded page.
[[nodiscard]] std::optional<std::string> mtower_code_on_page(std::string_view page);

// The purchase needs only the game's requests.
[[nodiscard]] kinds::CastleBuffReply castle_buff(
    const action_queue::util::GamePorts& game,
    const std::vector<std::uint32_t>& effects,
    const std::optional<std::string>& mtower_vcode);

} // namespace rozuz_ovezoz::plugins::castle::executor
