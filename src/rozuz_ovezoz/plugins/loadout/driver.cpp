/*
 * Decides when the belt and pocket need a refill and queues it, judging by the settings and the
 * latest occupancy. One loop waits for messages, replies and the poll tick and passes each to a
 * handler; handlers that change the picture end in maybe_fill, which holds the conditions for
 * sending. At most one occupancy request and one fill are in flight. Two latches keep a fruitless
 * fill from being repeated on the same slots: the failed latch lasts until the next tick, the
 * nothing latch until slots or settings change. The state is used from that loop alone, so it has
 * no locks.
 */
#include "rozuz_ovezoz/plugins/loadout/driver.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"
#include "runtime/random_start_wait.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/page/names.hpp"

namespace rozuz_ovezoz::plugins::loadout
{

namespace
{

using nlohmann::json;

// A message's name fields are bounded; the game's item names are short.
constexpr std::size_t MAX_NAME_BYTES = 200;
// Caps the potions and the scroll names separately; entries beyond it are skipped, and the rest of
// the message still counts.
constexpr std::size_t MAX_LIST = 64;

// The limit is in bytes, so Cyrillic text in UTF-8 reaches it at about 100 letters. A longer name
// gives nothing: a belt slot then reads as empty, and a settings entry is dropped.
std::optional<std::string> slot_name(const json& value)
{
    if (value.is_string() && value.get_ref<const std::string&>().size() <= MAX_NAME_BYTES)
    {
        return value.get<std::string>();
    }
    return std::nullopt;
}

// The slot names are normalized here, but `wanted` must arrive normalized already or nothing will
// match.
std::uint8_t belt_count(const kinds::SlotOccupancy& occupancy, const std::string& wanted)
{
    return static_cast<std::uint8_t>(std::ranges::count_if(occupancy.belt, [&](const std::optional<std::string>& slot) {
        return slot && ruzad_ived::page::names::normalize_name(*slot) == wanted;
    }));
}

} // namespace

// Empty slots are written as null, which parse_occupancy reads back as empty, so the two functions
// must keep the same keys.
json occupancy_json(const kinds::SlotOccupancy& occupancy)
{
    json belt = json::array();
    for (const auto& slot : occupancy.belt)
    {
        belt.push_back(slot ? json(*slot) : json(nullptr));
    }
    return json{
        {"belt", std::move(belt)},
        {"pocket", occupancy.pocket ? json(*occupancy.pocket) : json(nullptr)},
        {"belt_worn", occupancy.belt_worn}};
}

// The belt must have exactly three entries. A missing `belt_worn` reads as false, and with potions
// configured that makes maybe_fill switch the feature off.
std::optional<kinds::SlotOccupancy> parse_occupancy(const json& value)
{
    if (!value.is_object() || !value.contains("belt") || !value["belt"].is_array() || value["belt"].size() != 3)
    {
        return std::nullopt;
    }
    kinds::SlotOccupancy out;
    for (std::size_t i = 0; i < 3; ++i)
    {
        out.belt[i] = slot_name(value["belt"][i]);
    }
    out.pocket = value.contains("pocket") ? slot_name(value["pocket"]) : std::nullopt;
    out.belt_worn = value.value("belt_worn", false);
    return out;
}

// Missing fields have different defaults: `enabled` is off, but a scroll object without its own
// `enabled` is on. Without a scroll object, the scroll part keeps the defaults of LoadoutSettings.
std::optional<LoadoutSettings> parse_settings(const json& value)
{
    if (!value.is_object())
    {
        return std::nullopt;
    }
    LoadoutSettings out;
    out.enabled = value.value("enabled", false);
    if (value.contains("potions") && value["potions"].is_array())
    {
        for (const json& entry : value["potions"])
        {
            if (out.potions.size() >= MAX_LIST || !entry.is_object() || !entry.contains("name"))
            {
                continue;
            }
            if (auto name = slot_name(entry["name"]))
            {
                const auto count = entry.value("count", 1);
                // A count of 0 becomes 1 and a count of 7 becomes 3, the number of belt slots.
                out.potions.push_back({std::move(*name), static_cast<std::uint8_t>(std::clamp(count, 1, 3))});
            }
        }
    }
    if (value.contains("scroll") && value["scroll"].is_object())
    {
        const json& scroll = value["scroll"];
        out.scroll.enabled = scroll.value("enabled", true);
        // Cleared before the names are looked for, so a scroll object without a name list means no
        // scrolls rather than the default ones.
        out.scroll.names.clear();
        if (scroll.contains("names") && scroll["names"].is_array())
        {
            for (const json& name : scroll["names"])
            {
                if (auto text = slot_name(name); text && out.scroll.names.size() < MAX_LIST)
                {
                    out.scroll.names.push_back(std::move(*text));
                }
            }
        }
    }
    return out;
}

// Two potions on a worn belt with an empty pocket give "pocket=—, belt 2/3"; an empty belt that is
// not worn gives "belt 0/0".
std::string occupancy_summary(const kinds::SlotOccupancy& occupancy)
{
    const auto occupied =
        std::ranges::count_if(occupancy.belt, [](const std::optional<std::string>& slot) { return slot.has_value(); });
    return fmt::format(
        "pocket={}, belt {}/{}",
        occupancy.pocket ? *occupancy.pocket : std::string("—"),
        occupied,
        occupancy.belt_worn ? occupancy.belt.size() : 0);
}

// Potions count as missing just when one could go in. If two of a potion are wanted and one is
// worn, a free slot gives true, while a belt filled up with other potions does not. The pocket is
// judged by being empty, not by which scroll it holds.
bool something_missing(const LoadoutSettings& settings, const kinds::SlotOccupancy& occupancy)
{
    const bool free_slot = std::ranges::any_of(occupancy.belt, [](const auto& slot) { return !slot.has_value(); });
    if (occupancy.belt_worn && free_slot)
    {
        for (const auto& potion : settings.potions)
        {
            if (belt_count(occupancy, ruzad_ived::page::names::normalize_name(potion.name)) < potion.count)
            {
                return true;
            }
        }
    }
    if (!settings.scroll.enabled || settings.scroll.names.empty())
    {
        return false;
    }
    return !occupancy.pocket.has_value();
}

std::string refill_line(const std::vector<std::string>& names)
{
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (const auto& name : names)
    {
        quoted.push_back(fmt::format("«{}»", name));
    }
    return fmt::format("Боевой набор пополнен: {}.", fmt::join(quoted, ", "));
}

void LoadoutDriver::on_message(const json& message)
{
    // Settings come as an object whose single key is Config. If its value is not an object, the
    // message falls through to the debug line at the end.
    if (message.is_object() && message.size() == 1 && message.contains("Config"))
    {
        if (auto settings = parse_settings(message["Config"]))
        {
            on_settings(std::move(*settings));
            return;
        }
    }
    const std::string kind = message.is_object() ? message.value("kind", std::string()) : std::string();
    if (kind == "page_poke")
    {
        // A poke brings no data; it tries again with the known occupancy, which helps when ready()
        // was what held the last fill back.
        maybe_fill();
        return;
    }
    if (kind == "occupancy" && message.contains("occupancy"))
    {
        if (auto occupancy = parse_occupancy(message["occupancy"]))
        {
            on_occupancy(*occupancy);
            return;
        }
    }
    common::log::debug(LOG_TARGET, "loadout: ignored message {}", message.dump());
}

void LoadoutDriver::on_settings(LoadoutSettings settings)
{
    const bool was_on = settings_.enabled;
    settings_ = std::move(settings);
    // New settings may make possible what failed under the old ones, so both latches and the
    // scroll streak start afresh.
    nothing_latch_.reset();
    failed_latch_.reset();
    scroll_streak_.reset();
    common::log::trace(
        LOG_TARGET,
        "loadout: settings — enabled={} potions={} scroll={}",
        settings_.enabled,
        settings_.potions.size(),
        settings_.scroll.enabled);
    if (!was_on && settings_.enabled)
    {
        request_occupancy();
    }
    maybe_fill();
}

void LoadoutDriver::on_occupancy(const kinds::SlotOccupancy& occupancy)
{
    // The latches are compared with the new reading before it is stored. The generation rises even
    // if nothing changed, because on_filled needs to know that a reading arrived at all.
    note_occupancy(occupancy);
    current_ = occupancy;
    ++occupancy_generation_;
    maybe_fill();
}

void LoadoutDriver::on_tick()
{
    // Lifting this latch here makes the poll period the retry pace after a failed fill. The fill
    // itself waits for the occupancy reply or the next message.
    failed_latch_.reset();
    if (settings_.enabled)
    {
        request_occupancy();
    }
}

// The outer optional is empty when the reply was lost, the inner one when nothing could be read.
// Either way the pending slot is freed first, so the next tick can ask again.
void LoadoutDriver::on_occupancy_reply(std::optional<std::optional<kinds::SlotOccupancy>> reply)
{
    occupancy_pending_.reset();
    if (reply && *reply)
    {
        on_occupancy(**reply);
    }
}

void LoadoutDriver::on_fill_reply(std::optional<kinds::LoadoutReply> reply)
{
    // Must be called with a fill pending. The snapshot is moved out and the slot freed first,
    // since maybe_fill below sends nothing while a fill is pending.
    auto snapshot = std::move(*pending_fill_);
    pending_fill_.reset();
    if (!reply)
    {
        // A lost reply sets no latch and skips maybe_fill, so the next attempt waits for another
        // event instead of following at once.
        return;
    }
    if (const auto* failed = std::get_if<kinds::LoadoutFailed>(&*reply))
    {
        common::log::warn(LOG_TARGET, "loadout: ensure failed: {}", failed->text);
        // Latches the slots as they were when the fill was sent, so the maybe_fill below does not
        // repeat it on the same slots.
        failed_latch_ = snapshot.occupancy;
    }
    else if (std::holds_alternative<kinds::LoadoutNoDoll>(*reply))
    {
        stop_for_missing_belt();
    }
    else
    {
        on_filled(std::get<kinds::LoadoutFilled>(*reply), snapshot);
    }
    maybe_fill();
}

void LoadoutDriver::request_occupancy()
{
    if (occupancy_pending_)
    {
        return;
    }
    auto [reply, answer] = rt::oneshot<std::optional<kinds::SlotOccupancy>>();
    constexpr std::string_view label = "loadout: FetchSlotOccupancy";
    if (auto queued = ports_.enqueue(kinds::FetchSlotOccupancy{std::move(reply)}); !queued)
    {
        common::log::error(QUEUE_TARGET, "{}: enqueue failed: {}", label, queued.error());
        return;
    }
    // Stored after the queue accepted the request; a refused one leaves the slot free for the next
    // tick.
    occupancy_pending_.emplace(std::move(answer));
}

void LoadoutDriver::note_occupancy(const kinds::SlotOccupancy& occupancy)
{
    if (nothing_latch_ && *nothing_latch_ != occupancy)
    {
        common::log::debug(LOG_TARGET, "loadout: slots changed ({}) — latch lifted", occupancy_summary(occupancy));
        nothing_latch_.reset();
    }
    if (scroll_streak_ && scroll_streak_->first != occupancy)
    {
        scroll_streak_.reset();
    }
}

void LoadoutDriver::maybe_fill()
{
    if (!settings_.enabled || pending_fill_ || !current_)
    {
        return;
    }
    const kinds::SlotOccupancy occupancy = *current_;
    // Tested before ready(), so a missing belt stops the feature even while fills cannot be sent.
    // Settings without potions pass, since the pocket needs no belt.
    if (!settings_.potions.empty() && !occupancy.belt_worn)
    {
        stop_for_missing_belt();
        return;
    }
    if (!ports_.ready() || !something_missing(settings_, occupancy))
    {
        return;
    }
    // An empty latch never equals an occupancy, so just a latch set for exactly these slots blocks
    // the fill.
    if (nothing_latch_ == occupancy || failed_latch_ == occupancy)
    {
        return;
    }
    auto [reply, answer] = rt::oneshot<kinds::LoadoutReply>();
    constexpr std::string_view label = "loadout: LoadoutEnsure";
    if (auto queued = ports_.enqueue(kinds::LoadoutEnsure{.settings = settings_, .reply = std::move(reply)}); !queued)
    {
        common::log::error(QUEUE_TARGET, "{}: enqueue failed: {}", label, queued.error());
        return;
    }
    // Keeps the occupancy and generation of the moment of sending; on_filled uses them to see
    // whether newer readings came in during the fill.
    pending_fill_.emplace(PendingFill{occupancy, occupancy_generation_, std::move(answer)});
}

// Reports what was put on, then decides whether the fill's last reading can be used and how soon
// another fill may follow. Slots still lacking something lead to a latch; complete slots, or
// settings switched off meanwhile, clear the streak and the nothing latch.
void LoadoutDriver::on_filled(const kinds::LoadoutFilled& filled, const PendingFill& snapshot)
{
    if (!filled.put_on.empty())
    {
        ports_.post_line(refill_line(filled.put_on), false);
    }
    // If the fill was sent at generation 4 and a reading came in meanwhile, the counter is 5 and
    // the fill's own reading may be the older one.
    const bool no_reading_since = occupancy_generation_ == snapshot.generation;
    if (no_reading_since || !filled.occupancy)
    {
        if (!filled.occupancy)
        {
            common::log::debug(LOG_TARGET, "loadout: fill read no paper doll — retry on the poll");
            failed_latch_ = snapshot.occupancy;
            return;
        }
    }
    else if (!current_ || *current_ != *filled.occupancy)
    {
        // A separate reading came during the fill and differs from the fill's last one. The
        // separate one stays in current_, and on_fill_reply judges it anew through maybe_fill.
        common::log::debug(LOG_TARGET, "loadout: slots changed mid-fill — its final read is stale");
        scroll_streak_.reset();
        nothing_latch_.reset();
        return;
    }
    const kinds::SlotOccupancy& final_read = *filled.occupancy;
    if (settings_.enabled && something_missing(settings_, final_read))
    {
        if (!filled.scroll_tried)
        {
            common::log::debug(
                LOG_TARGET,
                "loadout: fill confirmed nothing to put on — latched {}",
                occupancy_summary(final_read));
            // No scroll was sent, so waiting alone would not help; this latch outlasts ticks and
            // goes when the slots or settings change.
            nothing_latch_ = final_read;
        }
        else
        {
            // Counts fills, not single equips, that ended on the same occupancy. The first gives
            // 1, the next with equal slots 2, and different slots start again at 1.
            const std::uint8_t n =
                scroll_streak_ && scroll_streak_->first == final_read ? scroll_streak_->second + 1 : 1;
            if (n >= SCROLL_ATTEMPTS)
            {
                common::log::debug(
                    LOG_TARGET,
                    "loadout: scroll equip unconfirmed {}× in a row — latched {}",
                    n,
                    occupancy_summary(final_read));
                scroll_streak_.reset();
                ports_.post_line(
                    fmt::format(
                        "Пояс+Карман: свиток не встаёт в карман ({} попытки подряд) — повторю, когда слоты изменятся "
                        "или изменятся настройки «Пояс+Карман»",
                        n),
                    true);
                nothing_latch_ = final_read;
            }
            else
            {
                common::log::debug(
                    LOG_TARGET,
                    "loadout: scroll equip unconfirmed ({}/{}), pocket still empty — retry on the poll",
                    n,
                    SCROLL_ATTEMPTS);
                scroll_streak_ = std::pair{final_read, n};
                // Holds back the next fill until on_tick lifts the latch, which spreads the streak
                // over polls rather than running it in quick succession.
                failed_latch_ = final_read;
                nothing_latch_.reset();
            }
        }
    }
    else
    {
        scroll_streak_.reset();
        nothing_latch_.reset();
    }
    if (no_reading_since)
    {
        // The latches above hold final_read, so current_ must equal it, or the maybe_fill that
        // follows would not match them and would send again at once. If a reading came during the
        // fill, current_ already matches.
        current_ = final_read;
    }
}

void LoadoutDriver::stop_for_missing_belt()
{
    // Switching off in memory makes maybe_fill return at its first check, so the notices are not
    // repeated until new settings enable the feature again.
    settings_.enabled = false;
    ports_.save_disabled();
    ports_.post_line(std::string(NO_BELT_LINE), true);
    ports_.notify_stop(std::string(NO_BELT_NOTICE));
}

// Handles one ready source per round and returns when a stop is seen. A closed message channel
// does not end it: the channel is left out of the wait, while ticks and replies go on.
void run_loadout_driver(LoadoutPorts ports, rt::Receiver<json> events, rt::StopToken stop)
{
    LoadoutDriver driver(std::move(ports));
    rt::Interval tick(POLL_PERIOD);
    // The first tick is due at once.
    driver.on_tick();
    tick.advance(rt::Clock::now());
    common::log::info(LOG_TARGET, "loadout driver started");
    bool channel_open = true;
    rt::RandomStartWait wait;
    while (!stop.stop_requested())
    {
        // Rebuilt each round because the handlers create and drop pending replies, so pointers
        // kept from an earlier round could dangle.
        std::vector<rt::Waitable*> sources;
        if (channel_open)
        {
            sources.push_back(&events.waitable());
        }
        if (auto* pending = driver.occupancy_pending())
        {
            sources.push_back(&pending->waitable());
        }
        if (auto* pending = driver.fill_pending())
        {
            sources.push_back(&pending->waitable());
        }
        const rt::WaitOutcome outcome = wait(sources, tick.next_deadline(), stop);
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return;
        }
        if (outcome.kind == rt::WaitOutcome::Kind::Deadline)
        {
            tick.advance(rt::Clock::now());
            driver.on_tick();
            continue;
        }
        rt::Waitable* ready = sources[outcome.index];
        if (channel_open && ready == &events.waitable())
        {
            auto got = events.try_recv();
            if (!got && got.error() == rt::TryRecvError::Closed)
            {
                channel_open = false;
            }
            else if (got)
            {
                driver.on_message(*got);
            }
            continue;
        }
        if (auto* pending = driver.occupancy_pending(); pending && ready == &pending->waitable())
        {
            auto got = pending->try_recv();
            // An empty receiver means the answer is not there yet, so the request stays pending.
            // Any other error goes on as a lost reply, which frees the slot.
            if (!got && got.error() == rt::TryRecvError::Empty)
            {
                continue;
            }
            driver.on_occupancy_reply(got ? std::optional(std::move(*got)) : std::nullopt);
            continue;
        }
        if (auto* pending = driver.fill_pending(); pending && ready == &pending->waitable())
        {
            auto got = pending->try_recv();
            if (!got && got.error() == rt::TryRecvError::Empty)
            {
                continue;
            }
            // As with the occupancy, a receiver that will yield no answer is passed on as an empty
            // optional, so that the driver can send another fill later.
            driver.on_fill_reply(got ? std::optional(std::move(*got)) : std::nullopt);
        }
    }
}

} // namespace rozuz_ovezoz::plugins::loadout
