#pragma once

// The action kinds of equipping items and complects: each request with its one-
// shot reply and the outcomes it answers. The queue's variant lists the
// requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::inventory::kinds_complects
{

struct EquipWorn
{
    std::string name;
    bool operator==(const EquipWorn&) const = default;
};

struct EquipPutOn
{
    std::string name;
    std::optional<std::string> uid;
    bool operator==(const EquipPutOn&) const = default;
};

struct EquipNoneCarried
{
    bool operator==(const EquipNoneCarried&) const = default;
};

struct EquipBattle
{
    bool operator==(const EquipBattle&) const = default;
};

struct EquipError
{
    std::string text;
    bool operator==(const EquipError&) const = default;
};

using EquipReply = std::variant<EquipWorn, EquipPutOn, EquipNoneCarried, EquipBattle, EquipError>;

// Puts on the first carried of `names` unless one of them is worn.
struct Equip
{
    static constexpr action_queue::kinds::ActionKind KIND{"Equip", "Надеваем предмет…", true};
    std::vector<std::string> names;
    rt::OneshotSender<EquipReply> reply;
};

void perform(action_queue::Performer& performer, Equip& action);

struct ComplectEquipped
{
    bool operator==(const ComplectEquipped&) const = default;
};

struct ComplectNotFound
{
    bool operator==(const ComplectNotFound&) const = default;
};

// The inventory may not be opened now.
struct ComplectUnavailable
{
    std::string reason;
    bool operator==(const ComplectUnavailable&) const = default;
};

struct ComplectFailed
{
    std::string reason;
    bool operator==(const ComplectFailed&) const = default;
};

using ComplectOutcome = std::variant<ComplectEquipped, ComplectNotFound, ComplectUnavailable, ComplectFailed>;

// Puts on a saved equipment set by its name.
struct EquipComplect
{
    static constexpr action_queue::kinds::ActionKind KIND{"EquipComplect", "Надеваем комплект…", true};
    std::string name;
    bool reload_after = true;
    rt::OneshotSender<ComplectOutcome> reply;
};

void perform(action_queue::Performer& performer, EquipComplect& action);

} // namespace rozuz_ovezoz::plugins::inventory::kinds_complects
