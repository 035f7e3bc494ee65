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

#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"

namespace rozuz_ovezoz::action_queue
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
    static constexpr std::size_t INDEX = 39;
    BlissChoice choice;
    rt::OneshotSender<BlissOutcome> reply;
};

// The automatic drink's answer: 0-2 the item drunk, 3 none carried, 4
// refused, 5 failed, 6 no drink was due.
using BlissDrinkReply = std::uint8_t;

// The bliss feature's own drink; decides from the settings and the live
// tiredness whether one is due.
struct BlissDrink
{
    static constexpr std::size_t INDEX = 40;
    rt::OneshotSender<BlissDrinkReply> reply;
};

} // namespace rozuz_ovezoz::action_queue
