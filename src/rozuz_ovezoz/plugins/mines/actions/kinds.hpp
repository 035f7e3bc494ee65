#pragma once

// The action kinds of the mines: each request with its one-shot reply and the
// outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/mines/ajax.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace rozuz_ovezoz::plugins::mines::kinds
{

// A mine ajax reply read, or why the request or its reading failed.
using MineAjaxResult = std::expected<ruzad_ived::plugins::mines::ajax::MineAjaxOutcome, std::string>;

// One step in a mine; `pg_id` and `vcode` come from the mine page.
struct MineStep
{
    static constexpr action_queue::kinds::ActionKind KIND{"MineStep", "", false};
    ruzad_ived::plugins::mines::atlas::MineDir dir = ruzad_ived::plugins::mines::atlas::MineDir::Up;
    std::uint64_t pg_id = 0;
    std::string vcode;
    rt::OneshotSender<MineAjaxResult> reply;
};

void perform(action_queue::Performer& performer, MineStep& action);

// A lift ride one level up or down.
struct MineElevator
{
    static constexpr action_queue::kinds::ActionKind KIND{"MineElevator", "", false};
    bool up = false;
    std::uint64_t pg_id = 0;
    std::string vcode;
    rt::OneshotSender<MineAjaxResult> reply;
};

void perform(action_queue::Performer& performer, MineElevator& action);

struct MineDigg
{
    static constexpr action_queue::kinds::ActionKind KIND{"MineDigg", "", false};
    std::uint64_t pg_id = 0;
    std::string vcode;
    rt::OneshotSender<MineAjaxResult> reply;
};

void perform(action_queue::Performer& performer, MineDigg& action);

// In hand, and the game shows the mine again.
struct MineToolEquipped
{
    bool operator==(const MineToolEquipped&) const = default;
};

// A battle page came up while equipping.
struct MineToolInterrupted
{
    bool operator==(const MineToolInterrupted&) const = default;
};

// None of the named items is carried.
struct MineToolNotFound
{
    bool operator==(const MineToolNotFound&) const = default;
};

struct MineToolFailed
{
    std::string text;
    bool operator==(const MineToolFailed&) const = default;
};

using MineToolOutcome = std::variant<MineToolEquipped, MineToolInterrupted, MineToolNotFound, MineToolFailed>;

// Takes the first carried of `names` in hand and goes back to the mine.
struct EquipPickaxe
{
    static constexpr action_queue::kinds::ActionKind KIND{"EquipPickaxe", "Берём кирку…", true};
    std::vector<std::string> names;
    rt::OneshotSender<MineToolOutcome> reply;
};

void perform(action_queue::Performer& performer, EquipPickaxe& action);

struct EquipTorch
{
    static constexpr action_queue::kinds::ActionKind KIND{"EquipTorch", "Берём факел…", true};
    std::vector<std::string> names;
    rt::OneshotSender<MineToolOutcome> reply;
};

void perform(action_queue::Performer& performer, EquipTorch& action);

} // namespace rozuz_ovezoz::plugins::mines::kinds
