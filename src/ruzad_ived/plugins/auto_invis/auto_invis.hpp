#pragma once

// The auto-invisibility driver's choice of the next invisibility item: the
// first configured item not ruled out, with a fresh attempt number. Pure;
// the driver owns the state and its other effects.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace ruzad_ived::plugins::auto_invis
{

inline constexpr std::uint8_t IDLE = 1;
inline constexpr std::uint8_t PENDING = 2;

struct InvisChoiceState
{
    // Consumables catalog ids, in the configured order.
    std::vector<std::string> candidates{};
    // Ids ruled out (refused or missing), compared as bytes.
    std::set<std::string> excluded{};
    std::uint8_t state = IDLE;
    std::uint8_t flag = 0;
    std::uint32_t attempts = 0;
    std::uint32_t pending_attempt = 0;
    std::optional<std::string> pending{};
};

struct UseItem
{
    std::string item;
    std::uint32_t attempt = 0;
    bool operator==(const UseItem&) const = default;
};

// The step's only effect; the driver's other effects are its own.
using InvisEffect = std::variant<UseItem>;

// Zero effects (state idle) when every candidate is excluded; else one
// `UseItem` with the attempt counter raised.
[[nodiscard]] std::vector<InvisEffect> pick_invis_item(InvisChoiceState& state, std::uint8_t flag);

} // namespace ruzad_ived::plugins::auto_invis
