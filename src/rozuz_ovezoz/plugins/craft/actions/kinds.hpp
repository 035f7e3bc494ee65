#pragma once

// The action kinds of the workshop and the dwarf shop: each request with its
// one-shot reply and the outcomes it answers. The queue's variant lists the
// requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"
#include "ruzad_ived/plugins/craft/recipes.hpp"

namespace rozuz_ovezoz::plugins::craft::kinds
{

// The workshop page shows no resource form; its recipe rows (none: the rack
// is empty).
struct CraftProcessed
{
    std::vector<ruzad_ived::plugins::craft::page::craft::RecipeRow> rows;
    bool operator==(const CraftProcessed&) const = default;
};

// The dwarf shop's recipes, in the order of the reply.
struct CraftRecipes
{
    std::vector<ruzad_ived::plugins::craft::recipes::Recipe> recipes;
    bool operator==(const CraftRecipes&) const = default;
};

// A craft is cooking (workshop) or the building cools down (dwarf shop).
struct CraftWaiting
{
    std::uint32_t seconds = 0;
    bool operator==(const CraftWaiting&) const = default;
};

struct CraftCaptcha
{
    bool operator==(const CraftCaptcha&) const = default;
};

// The workshop bounced the step back to the resource page every time.
struct CraftUnconfirmed
{
    bool operator==(const CraftUnconfirmed&) const = default;
};

struct CraftFailed
{
    std::string text;
    // The game answered that it ended the session.
    bool session_ended = false;
    bool operator==(const CraftFailed&) const = default;
};

using CraftPageReply =
    std::variant<CraftProcessed, CraftRecipes, CraftWaiting, CraftCaptcha, CraftUnconfirmed, CraftFailed>;

struct CraftCrafted
{
    std::string message;
    std::uint32_t cooldown = 0;
    bool operator==(const CraftCrafted&) const = default;
};

// The dwarf shop answered without a result: a stale or raced access code.
struct CraftRejected
{
    bool operator==(const CraftRejected&) const = default;
};

// The apply went through but used none of the recipe's sources.
struct CraftNothingConsumed
{
    bool operator==(const CraftNothingConsumed&) const = default;
};

struct CraftApplied
{
    bool operator==(const CraftApplied&) const = default;
};

using CraftStepReply =
    std::variant<CraftCrafted, CraftCaptcha, CraftFailed, CraftRejected, CraftNothingConsumed, CraftApplied>;

// One "process" step of a workshop run: `url` is the start request path.
struct CraftProcess
{
    static constexpr action_queue::kinds::ActionKind KIND{"CraftProcess", "", false};
    std::string url;
    rt::OneshotSender<CraftPageReply> reply;
    bool show_result = false;
};

void perform(action_queue::Performer& performer, CraftProcess& action);

// A recipe applied to the rack; `sources` are the recipe's resource ids.
struct CraftApply
{
    static constexpr action_queue::kinds::ActionKind KIND{"CraftApply", "", false};
    std::string url;
    std::vector<std::uint32_t> sources;
    rt::OneshotSender<CraftStepReply> reply;
};

void perform(action_queue::Performer& performer, CraftApply& action);

struct DwarfGetRecipes
{
    static constexpr action_queue::kinds::ActionKind KIND{"DwarfGetRecipes", "", false};
    rt::OneshotSender<CraftPageReply> reply;
    std::uint32_t category = 0;
};

void perform(action_queue::Performer& performer, DwarfGetRecipes& action);

struct DwarfCraft
{
    static constexpr action_queue::kinds::ActionKind KIND{"DwarfCraft", "", false};
    std::uint64_t recipe_id = 0;
    rt::OneshotSender<CraftStepReply> reply;
};

void perform(action_queue::Performer& performer, DwarfCraft& action);

} // namespace rozuz_ovezoz::plugins::craft::kinds
