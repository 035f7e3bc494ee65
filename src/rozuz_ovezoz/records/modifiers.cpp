/*
 * Keeps the shared modifier set current and tells subscribers what changed. A new set is compared
 * with the stored one under the state lock, and the resulting list of On and Off changes is then
 * logged and sent through the subscriber list. Readers work on a copy of the set, so they hold no
 * lock while they use it.
 */
#include "rozuz_ovezoz/records/modifiers.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"

namespace rozuz_ovezoz::records::modifiers
{

std::string_view modifier_debug(Modifier modifier)
{
    switch (modifier)
    {
        case Modifier::Captcha:
            return "Captcha";
    }
    return "Unknown";
}

std::string change_debug(const ModifierChange& change)
{
    return fmt::format(
        "{}({})",
        change.edge == ModifierChange::Edge::On ? "On" : "Off",
        modifier_debug(change.modifier));
}

void set_active_modifiers(const std::shared_ptr<ActiveModifiers>& modifiers, Modifiers next)
{
    std::vector<ModifierChange> changes;
    {
        // Comparing, listing and replacing happen under one lock, so each of two concurrent
        // callers sees its changes against the set the other left behind.
        auto now = locks::lock_named(modifiers->state, STATE_SLOT);
        if (*now == next)
        {
            return;
        }
        for (const Modifier modifier : next)
        {
            if (!now->contains(modifier))
            {
                changes.push_back({ModifierChange::Edge::On, modifier});
            }
        }
        // With Captcha stored and an empty next set, the first loop adds nothing and this one
        // yields the single change Off(Captcha).
        for (const Modifier modifier : *now)
        {
            if (!next.contains(modifier))
            {
                changes.push_back({ModifierChange::Edge::Off, modifier});
            }
        }
        *now = std::move(next);
    }
    for (const ModifierChange& change : changes)
    {
        common::log::info(LOG_TARGET, "modifier: {}", change_debug(change));
    }
    auto subs = locks::lock_named(modifiers->subscribers, SUBS_SLOT);
    std::erase_if(*subs, [&](const rt::Sender<ModifierChange>& sub) {
        for (const ModifierChange& change : changes)
        {
            if (!sub.send(change))
            {
                // The first refused send drops the subscriber, and its remaining changes are not
                // tried.
                return true;
            }
        }
        return false;
    });
}

Modifiers snapshot_active_modifiers(const std::shared_ptr<ActiveModifiers>& modifiers)
{
    // The temporary guard lives until the end of the full expression, so the copy is complete
    // before the lock is released.
    return *locks::lock_named(modifiers->state, STATE_SLOT);
}

bool is_captcha_active(const std::shared_ptr<ActiveModifiers>& modifiers)
{
    return snapshot_active_modifiers(modifiers).contains(Modifier::Captcha);
}

rt::Receiver<ModifierChange> subscribe_active_modifiers(const std::shared_ptr<ActiveModifiers>& modifiers)
{
    auto [sender, receiver] = rt::unbounded_channel<ModifierChange>();
    // The current set is not sent: a subscriber that joins while a captcha is active hears no On
    // for it and has to take a snapshot.
    locks::lock_named(modifiers->subscribers, SUBS_SLOT)->push_back(std::move(sender));
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(receiver);
}

} // namespace rozuz_ovezoz::records::modifiers
