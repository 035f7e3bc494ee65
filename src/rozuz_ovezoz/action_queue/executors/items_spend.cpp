// What a consumable just used changes beyond its use: the activity it is
// charged to (the mine, fishing, the hunt, or a gathering cut within the
// last ten minutes) and the out-of-stock latches it lifts.

#include <array>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_internal.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/fishing/init.hpp"
#include "rozuz_ovezoz/plugins/gathering/spent.hpp"
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "rozuz_ovezoz/plugins/inventory/executor.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/records.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/totals_journal.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace rozuz_ovezoz::action_queue::executors::items
{

namespace
{

constexpr std::string_view HEAL_ELIXIR = "Эликсир Мгновенного Исцеления";

// Catalog ids, not names: is_bliss_item looks each one up and compares the name found there.
constexpr std::array<std::string_view, 3> BLISS_IDS = {"zelye_blazhenstva", "eliksir_blazhenstva", "rybnaya_pohlebka"};
// Compared with the item name exactly as written. The same two texts stand in HEAL_ELIXIR and
// detail::RESTORE_ELIXIR, which the latch code below compares, so a changed spelling has to be
// changed in both places.
constexpr std::array<std::string_view, 2> ELIXIRS = {"Эликсир Восстановления", "Эликсир Мгновенного Исцеления"};

// Resolves the name through the consumables catalog, so a row renamed there is followed without an
// edit here. An id the catalog does not know is skipped and matches nothing.
bool is_bliss_item(std::string_view name)
{
    for (std::string_view id : BLISS_IDS)
    {
        const auto* row = ruzad_ived::plugins::inventory::page::consumables::find_consumable(id);
        if (row != nullptr && row->name == name)
        {
            return true;
        }
    }
    return false;
}

} // namespace

// The order of the tests is the priority when several states hold at once: underground with
// fishing also enabled gives Mine. A gathering cut comes last, because it is a past event and not
// a running state.
std::optional<SpendActivity> choose_spend_activity(const SpendInputs& inputs)
{
    if (inputs.underground)
    {
        return SpendActivity::Mine;
    }
    if (inputs.fishing_enabled)
    {
        return SpendActivity::Fishing;
    }
    if (inputs.hunt_running)
    {
        return SpendActivity::Hunt;
    }
    if (inputs.last_cut)
    {
        // A clock behind the cut keeps it fresh.
        const std::uint64_t age = inputs.now_ms > inputs.last_cut_ms ? inputs.now_ms - inputs.last_cut_ms : 0;
        // The limit is inclusive. With a cut at 1,000,000 ms, a use at 1,600,000 has age 600,000
        // and still counts, while one at 1,600,001 falls through to none. A use at 900,000 gets
        // age 0; the plain unsigned difference would wrap to a huge age and drop it.
        if (age <= CUT_FRESH_MS)
        {
            return *inputs.last_cut == Profession::Lumberjack ? SpendActivity::Lumberjack : SpendActivity::Herbalist;
        }
    }
    return std::nullopt;
}

// Bliss items are tested first because they count for every activity, gathering included; the
// gathering test after them then turns away everything else, the two elixirs too.
bool spend_counts(SpendActivity activity, std::string_view item_name)
{
    if (is_bliss_item(item_name))
    {
        return true;
    }
    if (activity == SpendActivity::Lumberjack || activity == SpendActivity::Herbalist)
    {
        return false;
    }
    return item_name == ELIXIRS[0] || item_name == ELIXIRS[1];
}

// Writes one spend to the store of the chosen activity. It does no filtering of its own, so
// spend_counts must already have accepted the item. There is no default case: an activity added to
// the enum needs its own branch, or its spends vanish without a trace.
void charge_consumable_spend(
    const journal::RecordPorts& ports,
    SpendActivity activity,
    std::string_view item_name,
    std::uint64_t now_ms)
{
    switch (activity)
    {
        case SpendActivity::Mine:
            (void)journal::update_stats(
                plugins::mines::stats::mine_stats(),
                ports,
                [&](plugins::mines::stats::MineRecord& record) {
                    return plugins::mines::stats::note_mine_bliss_used(record, item_name, now_ms);
                });
            return;
        case SpendActivity::Lumberjack:
        case SpendActivity::Herbalist:
        {
            // Both gathering activities share one record; the profession passed along tells their
            // spends apart.
            const auto profession = activity == SpendActivity::Herbalist
                                        ? plugins::gathering::spent::GatheringProfession::Herbalist
                                        : plugins::gathering::spent::GatheringProfession::Lumberjack;
            (void)journal::update_stats(
                plugins::gathering::spent::gathering_spent(),
                ports,
                [&](plugins::gathering::spent::GatheringSpent& record) {
                    return plugins::gathering::spent::note_bliss_drunk(record, profession, item_name);
                });
            return;
        }
        case SpendActivity::Hunt:
            // The journal announces every entry, even one it has no file for.
            if (totals_journal::journal_path(plugins::hunt::journal::hunt_journal(), ports))
            {
                plugins::hunt::journal::append_hunt_journal(
                    plugins::hunt::journal::hunt_journal(),
                    ports,
                    {.ts_ms = now_ms, .event = plugins::hunt::journal::event::Drank{.item = std::string(item_name)}});
            }
            return;
        case SpendActivity::Fishing:
        {
            namespace store = plugins::fishing::stats_store;
            // Without a path for the record, the fishing branch ends with neither a stored change
            // nor an event.
            const auto path = journal::record_path(ports, store::STATS_FOLDER, journal::STATS_EXTENSION);
            if (!path)
            {
                return;
            }
            auto& stats = plugins::fishing::fishing_stats_store();
            auto after = stats.change(*path, [&](store::FishingStats& record) {
                ruzad_ived::plugins::fishing::stats::note_bliss_used(record, std::string(item_name), now_ms);
            });
            if (!after)
            {
                common::log::warn(store::LOG_TARGET, "{}", after.error());
            }
            // Sent whether or not the change succeeded. After a failure the payload is built from
            // what the store reads back for this path, so listeners do not see a spend that change
            // reported as failed.
            event_sink::emit_event(
                *ports.sink,
                store::STATS_EVENT,
                store::stats_payload(after ? *after : stats.read(*path)));
            return;
        }
    }
}

// Takes a snapshot of the activity states, picks the activity and charges the spend. The states
// are read one after another and not under a common lock, so they may belong to slightly different
// moments. The fishing, hunt and cut ports are optional; an absent one leaves its input at the
// default, which never selects that activity.
void record_consumable_spent(const ConsumablePorts& ports, std::string_view item_name)
{
    SpendInputs inputs;
    inputs.underground = *rozuz_ovezoz::util::lock_named(
        ports.inventory.session.game.state->underground,
        proxy_state::slot::UNDERGROUND);
    if (ports.fishing)
    {
        const auto fishing = rozuz_ovezoz::util::read_named(ports.fishing->state, engine::records::FISHING_STATE_SLOT);
        // A state that was never filled counts as disabled, the same as the status off.
        inputs.fishing_enabled =
            fishing->has_value() && (*fishing)->status != stores::driver_states::FishingStatus::off;
    }
    inputs.hunt_running =
        ports.hunt && rozuz_ovezoz::util::lock_named(ports.hunt->state, "HuntState.state")->has_value();
    if (ports.last_cut)
    {
        // The cut is copied out, so the lock is released before the body runs.
        if (const auto cut =
                *rozuz_ovezoz::util::lock_named(ports.last_cut->cut, plugins::upkeep::records::LAST_CUT_SLOT))
        {
            inputs.last_cut = cut->herbalist ? Profession::Herbalist : Profession::Lumberjack;
            inputs.last_cut_ms = cut->at_ms;
        }
    }
    // The clock is read after the cut, and this one value serves both the freshness test and the
    // time stamp of the mine, hunt and fishing entries.
    inputs.now_ms = proxy_state::request_window::unix_now_ms();
    const auto activity = choose_spend_activity(inputs);
    if (!activity || !spend_counts(*activity, item_name))
    {
        return;
    }
    charge_consumable_spend(ports.records, *activity, item_name, inputs.now_ms);
}

// ---- Out-of-stock latches ----

void lift_out_of_stock_latches(settings::push_state::PushState& push, const ConsumableDef& entry)
{
    if (entry.name == HEAL_ELIXIR)
    {
        plugins::upkeep::heal_watch::lift_heal_latch(push, "drunk by a timer/set");
    }
    else if (entry.name == detail::RESTORE_ELIXIR)
    {
        plugins::upkeep::elixir_watch::lift_restore_latch(push, "drunk by a timer/set");
    }
    else if (entry.id == "eliksir_blazhenstva" || entry.id == "zelye_blazhenstva")
    {
        // exchange returns the previous value, so the line is logged only when the latch was
        // really set, and of two simultaneous calls only one logs it.
        if (push.bliss_out_of_stock.exchange(false))
        {
            common::log::info("rozuz_ovezoz::plugins::bliss", "bliss: блаж drunk — out-of-stock notice re-armed");
        }
    }
}

} // namespace rozuz_ovezoz::action_queue::executors::items
