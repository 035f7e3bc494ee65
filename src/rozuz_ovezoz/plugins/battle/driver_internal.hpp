#pragma once

// The phase checks the battle driver's files share: which phases wait for an
// action's reply and which settle a fight.
//
// Thread: any; pure.

#include <variant>

#include "ruzad_ived/plugins/battle/battle.hpp"

namespace rozuz_ovezoz::plugins::battle::driver::detail
{

namespace vocab = ruzad_ived::plugins::battle;

template <class T>
[[nodiscard]] bool is(const vocab::BattlePhase& phase)
{
    return std::holds_alternative<T>(phase);
}

[[nodiscard]] inline bool waits_for_action(const vocab::BattlePhase& p)
{
    namespace ph = vocab::phase;
    return is<ph::Submitting>(p) || is<ph::SubmittingSingle>(p) || is<ph::Surrendering>(p) || is<ph::EndingBattle>(p) ||
           is<ph::ClaimingTimeout>(p) || is<ph::Finalizing>(p) || is<ph::Butchering>(p);
}

[[nodiscard]] inline bool settling(const vocab::BattlePhase& p)
{
    namespace ph = vocab::phase;
    return is<ph::EndingBattle>(p) || is<ph::ClaimingTimeout>(p) || is<ph::Finalizing>(p);
}

} // namespace rozuz_ovezoz::plugins::battle::driver::detail
