#pragma once

// The action kinds of treasure digging: each request with its one-shot reply
// and the outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::gathering::kinds
{

// What a dig answers: the game's message and wait, no shovel to dig with,
// or a failure text.
using DigOutcome = ruzad_ived::plugins::movement::driver::state::DigOutcome;

// Nothing to put back: no shovel went on.
struct RedressNotNeeded
{
    bool operator==(const RedressNotNeeded&) const = default;
};

struct RedressComplect
{
    std::string name;
    bool operator==(const RedressComplect&) const = default;
};

struct RedressWeapon
{
    std::string name;
    bool operator==(const RedressWeapon&) const = default;
};

// A shovel went on and the weapon it displaced is not known.
struct RedressStuck
{
    bool operator==(const RedressStuck&) const = default;
};

// What to put back on after a dig with a shovel.
using RedressPlan = std::variant<RedressNotNeeded, RedressComplect, RedressWeapon, RedressStuck>;

struct RedressDone
{
    std::string name;
    bool operator==(const RedressDone&) const = default;
};

struct RedressFailed
{
    std::string reason;
    bool operator==(const RedressFailed&) const = default;
};

// May work later; a retry takes `plan`.
struct RedressDeferred
{
    RedressPlan plan;
    std::string reason;
    bool operator==(const RedressDeferred&) const = default;
};

using RedressReply = std::variant<RedressDone, RedressFailed, RedressDeferred>;

// A shovel from the inventory, the dig button of the map, and the own gear
// (or `complect_after`) back on afterwards.
struct AutoDigg
{
    static constexpr action_queue::kinds::ActionKind KIND{"AutoDigg", "Копаем клад…", true};
    std::vector<std::string> shovels;
    std::optional<std::string> complect_after;
    rt::OneshotSender<DigOutcome> reply;
};

void perform(action_queue::Performer& performer, AutoDigg& action);

// The gear put back on after a dig; `fallback`, the weapon worn before the
// shovel, is tried once when the target cannot be put on.
struct AutoDigRedress
{
    static constexpr action_queue::kinds::ActionKind KIND{"AutoDigRedress", "Одеваемся после раскопок…", true};
    RedressPlan redress_target;
    std::optional<std::string> fallback;
    rt::OneshotSender<RedressReply> reply;
};

void perform(action_queue::Performer& performer, AutoDigRedress& action);

// A dig with whatever is in hand; `sm` goes out as one digit.
struct BareDig
{
    static constexpr action_queue::kinds::ActionKind KIND{"BareDig", "", false};
    std::string vcode;
    rt::OneshotSender<DigOutcome> reply;
    std::uint8_t sm = 0;
};

void perform(action_queue::Performer& performer, BareDig& action);

// A text report of what an automatic dig would do.
struct DigProbe
{
    static constexpr action_queue::kinds::ActionKind KIND{"DigProbe", "", true};
    rt::OneshotSender<std::string> reply;
};

void perform(action_queue::Performer& performer, DigProbe& action);

// The digs a walk asks for, as the movement driver's ports build them.
[[nodiscard]] inline action_queue::ActionBox auto_dig_request(
    ruzad_ived::plugins::movement::driver::state::effect::AutoDigg dig,
    rt::OneshotSender<DigOutcome> reply)
{
    return AutoDigg{
        .shovels = std::move(dig.shovels),
        .complect_after = std::move(dig.complect_after),
        .reply = std::move(reply)};
}

[[nodiscard]] inline action_queue::ActionBox bare_dig_request(
    ruzad_ived::plugins::movement::driver::state::effect::BareDig dig,
    rt::OneshotSender<DigOutcome> reply)
{
    return BareDig{
        .vcode = std::move(dig.vcode),
        .reply = std::move(reply),
        .sm = static_cast<std::uint8_t>(dig.sm ? 1 : 0)};
}

} // namespace rozuz_ovezoz::plugins::gathering::kinds
