/*
 * Words a fight's result as a Russian sentence and follows one fight from page to page with a
 * small state machine. In `fight_tracker_step` a live page moves Armed to Tracking, and a live
 * page of another fight moves Tracking to Idle, which that function never leaves. The tracker is
 * changed in place, so pages must be passed in the order they arrive.
 */
#include "ruzad_ived/plugins/battle/page/summary.hpp"

#include <fmt/format.h>

namespace ruzad_ived::plugins::battle::page::summary
{

namespace
{

using parser::BattlePage;
using parser::Settled;
using parser::SettleKind;

bool is_waiting(const Settled& page) noexcept
{
    return page.kind.variant == SettleKind::Variant::waiting_or_timeout ||
           page.kind.variant == SettleKind::Variant::waiting_end;
}

// An in-progress page or a waiting one: the fight is still on.
bool is_live(const BattlePage& page) noexcept
{
    const auto* settled = std::get_if<Settled>(&page);
    return settled == nullptr || is_waiting(*settled);
}

} // namespace

std::string battle_summary_text(const BattleSummary& summary, const std::optional<ExpShare>& exp)
{
    std::string out;
    switch (summary.outcome)
    {
        case 0:
            out = "Бой завершен";
            break;
        case 1:
            out = "Бой проигран";
            break;
        default:
            out = "Ничья";
            break;
    }
    if (summary.opponents != 0)
    {
        out += fmt::format(", противников {}", summary.opponents);
    }
    out += fmt::format(", травматичность {}%", summary.trauma_pct);
    // Tests presence, not size, so a known damage of 0 is still printed.
    if (summary.damage)
    {
        out += fmt::format(", нанесено урона {}", *summary.damage);
    }
    if (exp)
    {
        out += fmt::format(", получено опыта {}", exp->received);
        // The cap appears only when it was not reached: 50 of 80 prints "50 из 80", while 80 of 80
        // prints just "80".
        if (exp->received < exp->cap)
        {
            out += fmt::format(" из {}", exp->cap);
        }
    }
    return out;
}

std::uint8_t fight_tracker_step(FightTracker& tracker, const BattlePage* page)
{
    if (page == nullptr)
    {
        return TRACKER_UNCHANGED;
    }
    const std::string& id = parser::fight_id(*page);
    switch (tracker.state)
    {
        case FightTracker::State::Tracking:
            if (id != tracker.fight_id)
            {
                // A settled page of another fight doesn't disturb the tracking.
                if (!is_live(*page))
                {
                    return TRACKER_UNCHANGED;
                }
                tracker = FightTracker{};
                return static_cast<std::uint8_t>(FightTracker::State::Idle);
            }
            // Set anew for each page of the tracked fight, so a later live page clears the flag
            // again.
            tracker.closed = !is_live(*page);
            return TRACKER_UNCHANGED;
        case FightTracker::State::Armed:
            if (!is_live(*page))
            {
                return TRACKER_UNCHANGED;
            }
            tracker = FightTracker{FightTracker::State::Tracking, id, false};
            return static_cast<std::uint8_t>(FightTracker::State::Tracking);
        case FightTracker::State::Idle:
            return TRACKER_UNCHANGED;
    }
    return TRACKER_UNCHANGED;
}

} // namespace ruzad_ived::plugins::battle::page::summary
