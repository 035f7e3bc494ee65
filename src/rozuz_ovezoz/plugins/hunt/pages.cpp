/*
 * Turns battle pages into driver events, stock changes, journal entries and a tally per fight, and
 * runs the count of holdings that may follow. A battle body equal to the last one stops early;
 * otherwise new carves are booked under the tally lock, while journal, chat and scan wait until it
 * is released. A page of another kind closes the tally, posts its summary and asks for a recheck.
 * A carve that meets a stock without figures is what makes the battle page ask for a scan.
 */
#include "rozuz_ovezoz/plugins/hunt/pages.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "common/log.hpp"
#include "common/siphash.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/hunt/hunt.hpp"

namespace rozuz_ovezoz::plugins::hunt
{

namespace
{

namespace rh = ruzad_ived::plugins::hunt;

constexpr std::string_view INVENTORY_TARGET = "rozuz_ovezoz::plugins::inventory";

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b)
{
    // Compared by subtraction because `a + b` would wrap: with a = 4294967290 and b = 10 the room
    // left is 5, so the result is 4294967295.
    return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

void feed(const PagePorts& ports, std::string_view what, const HuntEvent& event)
{
    // Without a feed port the empty result counts as sent, and nothing is logged.
    auto sent = ports.feed ? ports.feed(event) : std::expected<void, std::string>{};
    if (!sent)
    {
        common::log::error(LOG_TARGET, "hunt: feeding {} failed: {}", what, sent.error());
    }
}

void post_summary(const PagePorts& ports, const std::optional<std::string>& summary)
{
    // The switch is read only now, after the tally was emptied, so a summary taken while results
    // are off is dropped and not kept for later.
    if (summary && ports.state->show_results.load() && ports.post_line)
    {
        ports.post_line(*summary);
    }
}

bool master_knife_worn(const std::vector<std::string>& worn)
{
    return std::ranges::any_of(worn, [](const std::string& name) {
        return ruzad_ived::page::names::names_match(name, rh::MASTER_KNIFE);
    });
}

// Forgets what was counted of other fights once a new fight shows.
void follow_fight(CarveTally& tally, const std::string& fight_id)
{
    // `seen_fight` is kept apart from `fight_id`, which `take_carve_summary` clears. Leaving the
    // battle page and coming back to the same fight therefore finds the old counts and books
    // nothing twice. A page without a fight id leaves the counts alone.
    if (!fight_id.empty() && fight_id != tally.seen_fight)
    {
        tally.seen_fight = fight_id;
        tally.seen.clear();
    }
}

} // namespace

std::uint64_t battle_body_hash(std::string_view body)
{
    std::string length;
    const auto size = static_cast<std::uint64_t>(body.size());
    for (int i = 0; i < 8; ++i)
    {
        // Lowest byte first: a body of 258 bytes gives 2, 1 and six zero bytes. The size was
        // widened to 64 bits so that the last shift, by 56, is defined on every platform.
        length.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
    }
    common::SipHash13 hash;
    hash.write(length);
    hash.write(body);
    return hash.finish();
}

event::CarveAnswer carve_answer(std::string_view body)
{
    // Only the parser gets decoded text; the hash is taken over the raw bytes, as in
    // `on_hunt_battle_page`, so one body gives one number in both places.
    auto page = rh::read_hunt_battle_page(ruzad_ived::page::text::decode_cp1251(body));
    // An answer that shows no worn items (the map, once the fight closed)
    // says nothing of the knife.
    return {
        .hash = battle_body_hash(body),
        .worn = page.worn_shown ? std::optional(std::move(page.worn)) : std::nullopt,
    };
}

StockAdd add_carve_to_stock(
    inventory::InventoryRecord& record,
    events::event_sink::EventSink& sink,
    std::uint32_t item_id,
    const std::string& item_name,
    std::uint32_t qty,
    std::uint64_t now_ms)
{
    // Filled under the stock lock but emitted after the block, so the sink is not called with that
    // lock held.
    inventory::ResourceSnapshot snapshot;
    std::uint32_t after = 0;
    {
        auto stock = locks::write_named(record.stock, inventory::RESOURCE_STOCK_SLOT);
        // A row that already exists takes the add whether or not `scanned_at` is set.
        if (auto it = stock->items.find(item_id); it != stock->items.end())
        {
            it->second.qty = add_saturating(it->second.qty, qty);
            after = it->second.qty;
        }
        else if (!stock->scanned_at)
        {
            // A new row here would hold just this carve and read as the whole holding. The early
            // return also skips `observed_at` and the event, since nothing changed.
            return {.known = false, .qty = qty};
        }
        else
        {
            // After a scan, a missing row is taken as none held, so the carve is the full
            // quantity.
            stock->items.emplace(item_id, inventory::ResourceRow{.id = item_id, .name = item_name, .qty = qty});
            after = qty;
        }
        stock->observed_at = now_ms;
        snapshot = inventory::snapshot_resource_stock(*stock);
    }
    inventory::emit_inventory_resources(sink, snapshot);
    return {.known = true, .qty = after};
}

// Callers hold the tally's lock and post the line after releasing it. Rows with an unknown stock
// pass no held figure, only what was gained.
std::optional<std::string> take_carve_summary(CarveTally& tally)
{
    std::vector<rh::ButcherItem> items;
    items.reserve(tally.rows.size());
    for (const auto& row : tally.rows)
    {
        items.push_back({
            .name = row.item_name,
            .held = row.stock_known ? std::optional(row.stock_qty) : std::nullopt,
            .gained = row.carved_qty,
        });
    }
    tally.fight_id.clear();
    tally.rows.clear();
    return rh::butcher_summary_text(items);
}

void on_hunt_battle_page(const PagePorts& ports, std::string_view body)
{
    HuntState& state = *ports.state;
    // Set ahead of the duplicate check, because a repeated body must still mark the battle page as
    // current after another page cleared the flag.
    state.on_battle_page.store(true);
    const std::uint64_t hash = battle_body_hash(body);
    {
        // Comparing and storing happen under one write lock, so of two threads bringing the same
        // body only one goes on. The lock ends before the parsing.
        auto last = locks::write_named(state.last_body, LAST_BODY_SLOT);
        if (*last == hash)
        {
            return;
        }
        *last = hash;
    }
    const rh::HuntBattlePage page = rh::read_hunt_battle_page(ruzad_ived::page::text::decode_cp1251(body));
    // With the master's knife the multiplier is 2: stock and tally get 200 thousandths per carve,
    // while the journal entry's `qty` is 2. The knife worn on this page decides for all carves
    // booked from it.
    const std::uint32_t multiplier = master_knife_worn(page.worn) ? 2 : 1;
    const std::uint32_t per_carve = CARVE_QTY * multiplier;
    feed(ports, "WornObserved", event::WornObserved{page.worn});
    // Goes out once per changed page that lists carves, even when all of them were counted before.
    if (!page.carves.empty())
    {
        feed(ports, "Carved", event::Carved{});
    }
    const std::uint64_t now_ms = ports.now_ms ? ports.now_ms() : 0;
    std::optional<std::string> summary;
    bool unknown_stock = false;
    std::vector<journal::HuntJournalEntry> entries;
    {
        auto tally = locks::lock_named(state.carves, CARVES_SLOT);
        // A new fight id closes the previous fight's rows. It also differs when
        // `on_hunt_other_page` has cleared the id; then there are no rows left and no summary
        // comes of it. A page without an id goes on with the current tally.
        if (!page.fight_id.empty() && page.fight_id != tally->fight_id)
        {
            summary = take_carve_summary(*tally);
            tally->fight_id = page.fight_id;
        }
        follow_fight(*tally, page.fight_id);
        // The carves of each key on this page so far: only those past what an
        // earlier page showed are new.
        std::map<CarveKey, std::uint32_t> on_page;
        for (const auto& carve : page.carves)
        {
            CarveKey key{page.fight_id, carve.line, carve.item_id};
            // Equal keys are told apart by their number on the page. If one page shows a key once,
            // 1 is above 0 and it is booked; if the next shows it twice, the first is skipped (1
            // <= 1) and the second is booked (2 > 1), leaving 2 as the count.
            const std::uint32_t shown = ++on_page[key];
            auto counted = tally->seen.find(key);
            if (counted == tally->seen.end())
            {
                // Bounds the memory. The clear comes before the insertion, so the entry being
                // counted stays and `counted` points to it.
                if (tally->seen.size() >= SEEN_CARVES_LIMIT)
                {
                    tally->seen.clear();
                }
                counted = tally->seen.emplace(std::move(key), 0).first;
            }
            if (shown <= counted->second)
            {
                continue;
            }
            counted->second = shown;
            const StockAdd added =
                add_carve_to_stock(*ports.inventory, *ports.sink, carve.item_id, carve.item_name, per_carve, now_ms);
            unknown_stock = unknown_stock || !added.known;
            auto row = std::ranges::find(tally->rows, carve.item_id, &CarveRow::item_id);
            if (row != tally->rows.end())
            {
                // The stock figures are replaced by the latest, while the carved quantity adds up:
                // two carves of 100 on a stock of 300 end as stock 500, carved 200.
                row->stock_known = added.known;
                row->stock_qty = added.qty;
                row->carved_qty = add_saturating(row->carved_qty, per_carve);
            }
            else
            {
                tally->rows.push_back({
                    .item_name = carve.item_name,
                    .stock_known = added.known,
                    .stock_qty = added.qty,
                    .item_id = carve.item_id,
                    .carved_qty = per_carve,
                });
            }
            common::log::info(LOG_TARGET, "hunt: butchered «{}»", carve.item_name);
            entries.push_back({
                .ts_ms = now_ms,
                .event =
                    journal::event::Butchered{
                        .item = carve.item_name,
                        .item_id = carve.item_id,
                        .qty = multiplier,
                        .time = carve.time,
                    },
            });
        }
    }
    // The journal takes its own locks; none of the hunt's is held for it.
    if (ports.journal)
    {
        for (const auto& entry : entries)
        {
            ports.journal(entry);
        }
    }
    post_summary(ports, summary);
    if (unknown_stock && state.show_results.load() && ports.start_scan)
    {
        bool due = false;
        {
            // Looked up again because the stock may have been scanned since the carves were
            // booked, or an automatic scan may have failed. The answer is copied out so that
            // `start_scan` runs without the stock lock.
            auto stock = locks::read_named(ports.inventory->stock, inventory::RESOURCE_STOCK_SLOT);
            due = !stock->scanned_at && !stock->auto_scan_failed;
        }
        if (due)
        {
            ports.start_scan();
        }
    }
}

void on_hunt_other_page(const PagePorts& ports, std::string_view)
{
    HuntState& state = *ports.state;
    state.on_battle_page.store(false);
    std::optional<std::string> summary;
    {
        auto tally = locks::lock_named(state.carves, CARVES_SLOT);
        summary = take_carve_summary(*tally);
    }
    post_summary(ports, summary);
    // Sent for each page of this kind, also when the tally had no rows and no line was posted.
    feed(ports, "Recheck", event::Recheck{});
}

bool scan_holdings(const ScanPorts& ports, std::string_view label, ScanMode mode)
{
    {
        // The lock covers only this check; it is not held during the wait for the reply.
        auto stock = locks::read_named(ports.inventory->stock, inventory::RESOURCE_STOCK_SLOT);
        if (stock->scanned_at || stock->auto_scan_failed)
        {
            return false;
        }
    }

    struct NotRun
    {
        std::string reason;
    };

    struct Failed
    {
        std::string text;
    };

    // The number of rows counted, a scan that did not take place, or one that failed. Only
    // `Failed` sets `auto_scan_failed`, so after `NotRun` a later call may try again.
    std::variant<std::size_t, NotRun, Failed> outcome = NotRun{};
    std::optional<inventory::PermitHold> permit;
    bool stopped = false;
    // An early return leaves only the lambda, so each way out still reaches the permit reset
    // below.
    [&] {
        if (mode == ScanMode::Direct)
        {
            if (!ports.inventory->scan_permit.try_take())
            {
                outcome = NotRun{"Ресурсы уже пересчитываются."};
                return;
            }
            // The hold is made only once the permit was taken, and lives outside the lambda to
            // last through the wait. In `Staged` mode it stays empty.
            permit.emplace(ports.inventory->scan_permit);
        }
        auto [sender, receiver] = rt::oneshot<plugins::inventory::kinds::ScanReply>();
        plugins::inventory::kinds::ScanResources action{.reply = std::move(sender), .scan_mode = 1};
        if (mode == ScanMode::Staged)
        {
            (void)action_queue::deferred::enqueue_deferred(
                action_queue::deferred::queue_of(*ports.deferred),
                std::move(action));
        }
        else if (auto queued = action_queue::enqueue_action(*ports.actions, std::move(action)); !queued)
        {
            outcome = NotRun{"kb-scan: failed to enqueue action: " + queued.error()};
            return;
        }
        auto got = receiver.recv(ports.stop);
        if (!got)
        {
            // A stop ends the call without a log line and without marking the scan as failed.
            if (got.error() == rt::RecvError::Stopped)
            {
                stopped = true;
                return;
            }
            outcome = NotRun{
                mode == ScanMode::Staged ? "kb-scan: staged action dropped un-run"
                                         : "kb-scan: dispatcher dropped the reply"};
            return;
        }
        if (std::holds_alternative<plugins::inventory::kinds::ScanDone>(*got))
        {
            // The count comes from the stock slot after the scan, not from the reply.
            outcome = inventory::read_resource_stock_slot(*ports.inventory).rows.size();
        }
        else if (std::holds_alternative<plugins::inventory::kinds::NoSession>(*got))
        {
            outcome = NotRun{"Вы не в игре."};
        }
        else
        {
            outcome = Failed{std::get<plugins::inventory::kinds::InventoryFailed>(*got).text};
        }
    }();
    permit.reset();
    if (stopped)
    {
        return false;
    }
    if (const auto* counted = std::get_if<std::size_t>(&outcome))
    {
        common::log::info(INVENTORY_TARGET, "{}: counted {} resource row(s)", label, *counted);
        return true;
    }
    if (const auto* not_run = std::get_if<NotRun>(&outcome))
    {
        common::log::info(INVENTORY_TARGET, "{}: holdings scan not run ({})", label, not_run->reason);
        return false;
    }
    // A failed count is not tried again until the character changes.
    locks::write_named(ports.inventory->stock, inventory::RESOURCE_STOCK_SLOT)->auto_scan_failed = true;
    common::log::warn(
        INVENTORY_TARGET,
        "{}: holdings scan failed ({}); not retrying this session",
        label,
        std::get<Failed>(outcome).text);
    return true;
}

void observe_hunt_page(const events::event_sender::EventSender<nlohmann::json>& driver, std::string_view body)
{
    // Sent as the "CarveAnswer" object that `read_hunt_event` can read back, with a null "worn"
    // when the answer showed no items.
    events::event_sender::send_event(driver, "hunt: feeding WornObserved failed", hunt_event_json(carve_answer(body)));
}

} // namespace rozuz_ovezoz::plugins::hunt
