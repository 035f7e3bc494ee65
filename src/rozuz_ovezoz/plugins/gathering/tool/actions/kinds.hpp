#pragma once

// The action kinds of the gathering tool: each
// request with its one-shot reply and the outcomes it answers. The queue's
// variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::gathering::tool::kinds
{

using plugins::gathering::push_state::Profession;

struct ToolEquipped
{
    std::string name;
    bool operator==(const ToolEquipped&) const = default;
};

struct ToolNothingToEquip
{
    bool operator==(const ToolNothingToEquip&) const = default;
};

struct ToolBattle
{
    bool operator==(const ToolBattle&) const = default;
};

struct ToolFailed
{
    std::string text;
    bool operator==(const ToolFailed&) const = default;
};

using ToolEquipOutcome = std::variant<ToolEquipped, ToolNothingToEquip, ToolBattle, ToolFailed>;

// The gathering feature's tool latch and wear count, as the tool equip sees
// them. Each call takes the feature's own lock for its one read or write.
class GatheringToolPort
{
public:
    virtual ~GatheringToolPort() = default;
    // The profession's tool is known to be missing from the inventory.
    [[nodiscard]] virtual bool tool_missing(Profession profession) = 0;
    // The tool just put on, for the wear count.
    virtual void record_spent(Profession profession, std::string_view name, std::string_view uid) = 0;
    // Records a missing tool, a battle to retry after or a success, and
    // announces the latch.
    virtual void apply_tool_outcome(Profession profession, const ToolEquipOutcome& outcome) = 0;
};

// Takes the profession's gathering tool into the hand, the first of `names`
// the inventory holds.
struct EquipTool
{
    static constexpr action_queue::kinds::ActionKind KIND{"EquipTool", "Берём инструмент…", true};
    std::vector<std::string> names;
    rt::OneshotSender<ToolEquipOutcome> reply;
    Profession profession = Profession::Lumberjack;
};

void perform(action_queue::Performer& performer, EquipTool& action);

} // namespace rozuz_ovezoz::plugins::gathering::tool::kinds
