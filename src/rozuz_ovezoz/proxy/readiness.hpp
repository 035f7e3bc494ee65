#pragma once

// The one check that manual game actions (timers' run-now, hotkeys, ability
// and consumable-set use, the castle trip) make before they are sent: not
// while a fight, a captcha, a walk or a map cooldown holds the character.
// A snapshot; each input is read under its own lock, one after the other.
//
// Thread: any.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"

namespace rozuz_ovezoz::proxy::readiness
{

// True when a captcha is active, or, on a page without the inventory, when
// no page was seen or it is a login or battle page.
[[nodiscard]] bool page_blocks_action(
    proxy_state::ProxyState& state,
    rozuz_ovezoz::records::services::ActiveModifiers& modifiers);

struct FreeBlocked
{
    std::string text;
    bool operator==(const FreeBlocked&) const = default;
};

struct FreeMoving
{
    std::string text;
    bool operator==(const FreeMoving&) const = default;
};

struct Free
{
    bool operator==(const Free&) const = default;
};

// A fight, a lock or a captcha holds the character (`FreeBlocked`), the map
// cooldown or a movement runs (`FreeMoving`, not looked at when
// `skip_movement`), or neither. The refusal texts are logged.
using FreeToAct = std::variant<FreeBlocked, FreeMoving, Free>;

// The page, the modifiers and the movement the check reads, and the refusal
// texts (each logs what held the character).
struct ReadinessPorts
{
    proxy_state::SharedProxyState state;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    // Whether the map cooldown runs now.
    std::function<bool()> map_cooldown_running;
    // Whether the movement driver is mid-walk now.
    std::function<bool()> movement_busy;
    std::function<std::string(std::string_view label)> blocked_text;
    std::function<std::string(std::string_view label)> moving_text;
};

[[nodiscard]] FreeToAct classify_free_to_act(const ReadinessPorts& ports, bool skip_movement, std::string_view label);

// None when the action may go; otherwise the Russian refusal text (logged).
[[nodiscard]] std::optional<std::string> ensure_free_to_act(const ReadinessPorts& ports, std::string_view label);

} // namespace rozuz_ovezoz::proxy::readiness
