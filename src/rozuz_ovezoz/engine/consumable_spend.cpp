/*
 * Routes a used consumable to the record of one activity, and gathers the facts about what the
 * character is doing. The two functions do not call each other: the caller passes the activity in,
 * and the inputs are a separate snapshot read from the context. Charging works through the record
 * ports alone and needs no context.
 */
#include "rozuz_ovezoz/engine/consumable_spend.hpp"

#include <string>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/fishing/records/record.hpp"
#include "rozuz_ovezoz/plugins/fishing/stats_store.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/spent.hpp"
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "rozuz_ovezoz/plugins/hunt/records/record.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/plugins/upkeep/records/records.hpp"
#include "rozuz_ovezoz/records/totals_journal.hpp"

namespace rozuz_ovezoz::engine::consumable_spend
{

// Exactly one store is touched per call, since each case returns. There is no default case, so a
// new activity needs its own case here or its spends go uncounted.
void charge_consumable_spend(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    items::SpendActivity activity,
    std::string_view item_name,
    std::uint64_t now_ms)
{
    switch (activity)
    {
        case items::SpendActivity::Mine:
            (void)rozuz_ovezoz::records::journal::update_stats(
                plugins::mines::stats::mine_stats(),
                ports,
                [&](plugins::mines::stats::MineRecord& record) {
                    return plugins::mines::stats::note_mine_bliss_used(record, item_name, now_ms);
                });
            return;
        case items::SpendActivity::Lumberjack:
        case items::SpendActivity::Herbalist:
        {
            // Both professions share one record, so the activity is turned into the profession
            // that selects the entry; the time of use is not passed on here.
            const auto profession = activity == items::SpendActivity::Herbalist
                                        ? plugins::gathering::spent::GatheringProfession::Herbalist
                                        : plugins::gathering::spent::GatheringProfession::Lumberjack;
            (void)rozuz_ovezoz::records::journal::update_stats(
                plugins::gathering::spent::gathering_spent(),
                ports,
                [&](plugins::gathering::spent::GatheringSpent& record) {
                    return plugins::gathering::spent::note_bliss_drunk(record, profession, item_name);
                });
            return;
        }
        case items::SpendActivity::Hunt:
            // The journal announces every entry, even one it has no file for.
            if (rozuz_ovezoz::records::totals_journal::journal_path(plugins::hunt::journal::hunt_journal(), ports))
            {
                // The name arrives as a view, so the entry takes its own copy of the text.
                plugins::hunt::journal::append_hunt_journal(
                    plugins::hunt::journal::hunt_journal(),
                    ports,
                    {.ts_ms = now_ms, .event = plugins::hunt::journal::event::Drank{.item = std::string(item_name)}});
            }
            return;
        case items::SpendActivity::Fishing:
            plugins::fishing::stats_store::record_fishing_bliss(ports, item_name, now_ms);
            return;
    }
}

// The three locks are taken one after another and never together, so the answers may stem from
// slightly different moments.
items::SpendInputs activity_inputs(const context::EngineContext& context)
{
    items::SpendInputs inputs;
    if (context.fishing)
    {
        const auto fishing =
            rozuz_ovezoz::locks::read_named(context.fishing->state, plugins::fishing::FISHING_STATE_SLOT);
        // The state is empty until something is stored, so its presence is tested before it is
        // read; an empty one counts as not enabled.
        inputs.fishing_enabled = fishing->has_value() && stores::driver_states::fishing_enabled(**fishing);
    }
    // The null test comes first and short-circuits, so no lock is taken without a hunt record. A
    // stored state is what counts as running, whatever it contains.
    inputs.hunt_running =
        context.hunt && rozuz_ovezoz::locks::lock_named(context.hunt->state, "HuntState.state")->has_value();
    if (context.last_cut)
    {
        // Copies the slot's value out; the lock ends with this initialisation, so the body works
        // on the copy.
        if (const auto cut =
                *rozuz_ovezoz::locks::lock_named(context.last_cut->cut, plugins::upkeep::records::LAST_CUT_SLOT))
        {
            // A cut with the herbalist flag set and a time of 5000 gives Herbalist and 5000; with
            // the flag clear it gives Lumberjack. An empty slot leaves both fields at their
            // defaults.
            inputs.last_cut = cut->herbalist ? items::Profession::Herbalist : items::Profession::Lumberjack;
            inputs.last_cut_ms = cut->at_ms;
        }
    }
    return inputs;
}

} // namespace rozuz_ovezoz::engine::consumable_spend
