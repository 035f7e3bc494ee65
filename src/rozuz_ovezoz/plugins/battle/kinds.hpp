#pragma once

// The action kinds of the battle: each request with its one-shot reply and the
// outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"

namespace rozuz_ovezoz::action_queue
{

// Every battle action answers the driver's outcome: nothing, the end
// submit's `EndBattleOutcome`, or an error text.
using BattleReply = rt::OneshotSender<ruzad_ived::plugins::battle::ActionOutcomeResult>;

// Posts the turn form with the turn's hits, block and further actions.
struct BattleTurn
{
    static constexpr std::size_t INDEX = 3;
    ruzad_ived::plugins::battle::TurnForm form;
    std::string inu;
    std::string inb;
    std::string ina;
    BattleReply reply;
};

// Posts the turn form with "giveup" = "1".
struct BattleGiveUp
{
    static constexpr std::size_t INDEX = 4;
    ruzad_ived::plugins::battle::TurnForm form;
    BattleReply reply;
};

// Submits the end-of-fight form; `code` answers its captcha (battle
// automation never gives one).
struct EndBattle
{
    static constexpr std::size_t INDEX = 5;
    ruzad_ived::plugins::battle::EndForm form;
    std::optional<std::string> code;
    BattleReply reply;
};

struct ClaimTimeoutVictory
{
    static constexpr std::size_t INDEX = 6;
    std::string vcode;
    std::string gr;
    BattleReply reply;
};

struct ClaimDraw
{
    static constexpr std::size_t INDEX = 7;
    std::string vcode;
    std::string gr;
    BattleReply reply;
};

struct FinalizeBattle
{
    static constexpr std::size_t INDEX = 8;
    std::string vcode;
    std::uint8_t st = 0;
    BattleReply reply;
};

// Carves a killed animal with its carve form.
struct Carve
{
    static constexpr std::size_t INDEX = 9;
    ruzad_ived::plugins::battle::CarveForm form;
    BattleReply reply;
};

} // namespace rozuz_ovezoz::action_queue
