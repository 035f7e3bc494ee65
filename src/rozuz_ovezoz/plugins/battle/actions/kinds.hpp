#pragma once

// The action kinds of the battle: each request with its one-shot reply and the
// outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"

namespace rozuz_ovezoz::plugins::battle::kinds
{

// Every battle action answers the driver's outcome: nothing, the end
// submit's `EndBattleOutcome`, or an error text.
using BattleReply = rt::OneshotSender<ruzad_ived::plugins::battle::ActionOutcomeResult>;

// Posts the turn form with the turn's hits, block and further actions.
struct BattleTurn
{
    static constexpr action_queue::kinds::ActionKind KIND{"BattleTurn", "", false};
    ruzad_ived::plugins::battle::TurnForm form;
    std::string inu;
    std::string inb;
    std::string ina;
    BattleReply reply;
};

void perform(action_queue::Performer& performer, BattleTurn& action);

// Posts the turn form with "giveup" = "1".
struct BattleGiveUp
{
    static constexpr action_queue::kinds::ActionKind KIND{"BattleGiveUp", "", false};
    ruzad_ived::plugins::battle::TurnForm form;
    BattleReply reply;
};

void perform(action_queue::Performer& performer, BattleGiveUp& action);

// Submits the end-of-fight form; `code` answers its captcha (battle
// automation never gives one).
struct EndBattle
{
    static constexpr action_queue::kinds::ActionKind KIND{"EndBattle", "", false};
    ruzad_ived::plugins::battle::EndForm form;
    std::optional<std::string> code;
    BattleReply reply;
};

void perform(action_queue::Performer& performer, EndBattle& action);

struct ClaimTimeoutVictory
{
    static constexpr action_queue::kinds::ActionKind KIND{"ClaimTimeoutVictory", "", false};
    std::string vcode;
    std::string gr;
    BattleReply reply;
};

void perform(action_queue::Performer& performer, ClaimTimeoutVictory& action);

struct ClaimDraw
{
    static constexpr action_queue::kinds::ActionKind KIND{"ClaimDraw", "", false};
    std::string vcode;
    std::string gr;
    BattleReply reply;
};

void perform(action_queue::Performer& performer, ClaimDraw& action);

struct FinalizeBattle
{
    static constexpr action_queue::kinds::ActionKind KIND{"FinalizeBattle", "", false};
    std::string vcode;
    std::uint8_t st = 0;
    BattleReply reply;
};

void perform(action_queue::Performer& performer, FinalizeBattle& action);

// Carves a killed animal with its carve form.
struct Carve
{
    static constexpr action_queue::kinds::ActionKind KIND{"Carve", "", false};
    ruzad_ived::plugins::battle::CarveForm form;
    BattleReply reply;
};

void perform(action_queue::Performer& performer, Carve& action);

} // namespace rozuz_ovezoz::plugins::battle::kinds
