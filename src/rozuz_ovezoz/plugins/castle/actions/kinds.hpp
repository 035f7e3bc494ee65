#pragma once

// The action kind of the castle's mage tower: the purchase with its one-shot
// reply and the outcomes it answers. The queue's variant lists the request.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::castle::kinds
{

// What the mage tower sold.
struct CastlePurchase
{
    std::vector<std::uint32_t> bought;
    // Wanted but not on offer.
    std::vector<std::uint32_t> skipped;
    std::uint32_t cost = 0;
    std::string message;
    bool operator==(const CastlePurchase&) const = default;
};

struct CastleNoOffer
{
    std::string message;
    bool operator==(const CastleNoOffer&) const = default;
};

struct CastleFailed
{
    std::string text;
    // The tower's own error, when the refusal came from the game.
    std::optional<std::string> server_error{};
    // Wanted but not on offer, once the purchase was planned.
    std::vector<std::uint32_t> skipped{};
    bool operator==(const CastleFailed&) const = default;
};

using CastleBuffReply = std::variant<CastlePurchase, CastleNoOffer, CastleFailed>;

// Buys `effects` (in the order wanted) in the castle's mage tower.
struct CastleBuff
{
    static constexpr action_queue::kinds::ActionKind KIND{"CastleBuff", "", false};
    std::vector<std::uint32_t> effects;
    std::optional<std::string> mtower_vcode;
    rt::OneshotSender<CastleBuffReply> reply;
};

void perform(action_queue::Performer& performer, CastleBuff& action);

} // namespace rozuz_ovezoz::plugins::castle::kinds
