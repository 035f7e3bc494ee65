#pragma once

// The action kinds of the bliss drink: the drink a choice asks for and the
// feature's own automatic drink, each with its one-shot reply and the
// outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"

namespace rozuz_ovezoz::plugins::bliss::kinds
{

using BlissChoice = ruzad_ived::plugins::bliss::items::BlissDrink;
using ruzad_ived::plugins::bliss::items::BlissItem;

struct BlissDrank
{
    BlissItem item = BlissItem::Zelye;
    bool operator==(const BlissDrank&) const = default;
};

// None of the choice's items is carried, and the game refused none.
struct BlissMissing
{
    bool operator==(const BlissMissing&) const = default;
};

// The game refused the last item tried; its message.
struct BlissRefused
{
    std::string text;
    bool operator==(const BlissRefused&) const = default;
};

struct BlissFailed
{
    std::string text;
    bool operator==(const BlissFailed&) const = default;
};

using BlissOutcome = std::variant<BlissDrank, BlissMissing, BlissRefused, BlissFailed>;

// Drinks a bliss item against tiredness on request.
struct UseBliss
{
    static constexpr action_queue::kinds::ActionKind KIND{"UseBliss", "Убираем усталость…", true};
    BlissChoice choice;
    rt::OneshotSender<BlissOutcome> reply;
};

void perform(action_queue::Performer& performer, UseBliss& action);

// The automatic drink's answer: 0-2 the item drunk, 3 none carried, 4
// refused, 5 failed, 6 no drink was due.
using BlissDrinkReply = std::uint8_t;

// The bliss feature's own drink; decides from the settings and the live
// tiredness whether one is due.
struct BlissDrink
{
    static constexpr action_queue::kinds::ActionKind KIND{"BlissDrink", "Убираем усталость…", true};
    rt::OneshotSender<BlissDrinkReply> reply;
};

void perform(action_queue::Performer& performer, BlissDrink& action);

} // namespace rozuz_ovezoz::plugins::bliss::kinds
