#pragma once

// The action kinds of the slot machine: each request with its one-shot reply
// and the outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::slot_machine::kinds
{

struct SpinOutcome
{
    std::array<std::uint8_t, 3> reels{};
    std::string text;
    std::uint64_t amount_milli = 0;
    // 0 nothing; 1, 2 and 3 the kinds of prize.
    std::uint8_t prize_class = 0;
    std::string note;
    bool enabled = false;
    bool operator==(const SpinOutcome&) const = default;
};

using SpinReply = std::expected<SpinOutcome, std::string>;

// One spin: the free one, or a paid one (`paid`).
struct SlotSpin
{
    static constexpr action_queue::kinds::ActionKind KIND{"SlotSpin", "", false};
    std::string vcode;
    rt::OneshotSender<SpinReply> reply;
    bool paid = false;
};

void perform(action_queue::Performer& performer, SlotSpin& action);

} // namespace rozuz_ovezoz::plugins::slot_machine::kinds
