// The fishing plugin's wiring: the driver's ports over the engine context,
// the driver task, the statistics store and the map page poke.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/fishing/driver.hpp"
#include "rozuz_ovezoz/plugins/fishing/stats_store.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/stores/tiredness.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace fd = fishing;
namespace button = ruzad_ived::page::button;
using nlohmann::json;
using ruzad_ived::page::PageKind;

constexpr std::chrono::seconds TIREDNESS_WAIT{5};

// The character's own value wins over the global one. The test is on the optional, not on the JSON
// inside it, so a character's stored false or 0 still hides the global value.
std::optional<json> setting(EngineContext& context, std::string_view section, std::string_view key)
{
    if (auto own = settings::read_player_setting(*context.player_settings, section, key))
    {
        return own;
    }
    return settings::read_global_setting(*context.settings_data, section, key);
}

// The section's members of `keys` as an object (the character's over the global ones).
json section_of(EngineContext& context, std::string_view section, std::initializer_list<std::string_view> keys)
{
    // Starts as an object, so a section with nothing set comes out as {} and not as null. Keys set
    // in neither place are left out, and their defaults are up to the reader of the object.
    json out = json::object();
    for (const std::string_view key : keys)
    {
        if (auto value = setting(context, section, key))
        {
            out[std::string(key)] = std::move(*value);
        }
    }
    return out;
}

// Returns the first button of that kind, or null when the page has none. The pointer goes into
// page.mapbt, so the page must outlive it.
const button::PageButton* map_button(const ruzad_ived::page::MapPage& page, button::PageButtonKind::Variant kind)
{
    for (const auto& b : page.mapbt)
    {
        if (b.kind.variant() == kind)
        {
            return &b;
        }
    }
    return nullptr;
}

// Gathers what the driver decides from in one value. Each source is read on its own, with no lock
// held over the whole, so the fields can come from slightly different moments.
fd::step::FishingSnapshot snapshot(EngineContext& context)
{
    namespace step = fd::step;
    step::FishingSnapshot out;
    // The lock guard is a temporary: the page is copied out and the lock is released at the end of
    // this statement, so none of the later reads runs under it.
    const auto page = *locks::lock_named(context.proxy_state->current_page, proxy_state::slot::CURRENT_PAGE);
    if (page)
    {
        out.page = page->variant;
    }
    const json bliss = section_of(context, "bliss", {"waterEnabled", "waterTillZero", "waterThreshold"});
    // Must be read before the map buttons below, because the drink button is reported only when
    // out.water.on is already set.
    out.water = step::read_water_upkeep(&bliss);
    if (const auto map =
            rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(context)))
    {
        // Set for a parsed map with or without a fishing button. The two flags together tell "no
        // map page known" from "a map where fishing is not offered".
        out.map_page_parsed = true;
        out.fishing_button = map_button(*map, button::PageButtonKind::Variant::Fis) != nullptr;
        const auto* drink = map_button(*map, button::PageButtonKind::Variant::Dri);
        if (drink != nullptr && out.water.on)
        {
            // The code comes from the button but the flag comes from the page, so both have to be
            // taken while this map is at hand.
            out.drink_button = step::DrinkButton{.code = drink->vcode, .flag = map->flag};
        }
    }
    const std::uint64_t now = proxy_state::request_window::unix_now_ms();
    out.map_cooldown = plugins::movement::map_cooldown_active(*context.movement, now).has_value();
    out.movement_active = plugins::movement::busy::movement_walk_active(*context.movement);
    out.captcha = rozuz_ovezoz::records::services::is_captcha_active(*context.modifiers);
    const auto player = proxy_state::snapshot_player_state(*context.proxy_state);
    // With the fatigue unknown, out.tiredness keeps its default, so a number that was not really
    // read is not passed on as a reading.
    if (player.fatigue_known)
    {
        out.tiredness = player.fatigue;
    }
    // Unlike the bliss section, the two layers are not merged here. Both objects go to
    // read_overweight_buffer_kg, which receives the character's and the global value apart; a
    // value that is not set leaves its object empty.
    json own_inventory = json::object();
    if (auto value = settings::read_player_setting(*context.player_settings, "inventory", "overweightBufferKg"))
    {
        own_inventory["overweightBufferKg"] = std::move(*value);
    }
    json global_inventory = json::object();
    if (auto value = settings::read_global_setting(*context.settings_data, "inventory", "overweightBufferKg"))
    {
        global_inventory["overweightBufferKg"] = std::move(*value);
    }
    out.overweight_buffer_kg = step::read_overweight_buffer_kg(&own_inventory, &global_inventory);
    return out;
}

// Loads `page` through the proxy as a game page in its own task, then releases the flag
// and pokes the driver.
void reload_page_then_poke(EngineContext& context, std::string page, std::string_view label, fd::CompletionFlag done)
{
    // The caller gets control back before the page is loaded. The label arrives as a view, so the
    // task takes its own string; the page text and the flag are moved in for the same reason, as
    // the task can outlive the call.
    context.runtime->spawn(
        std::string(label),
        [context, page = std::move(page), label = std::string(label), done = std::move(done)]() mutable {
            // A stop seen here skips the load but not the release of the flag below.
            const bool stopping = engine::context::stop_token_of(context).stop_requested();
            if (!stopping)
            {
                (void)proxy::self_fetch::fetch_page_via_proxy(engine::self_fetch_ports(context), page, label);
            }
            // Released after a good load, a failed one and a skipped one alike, since whoever
            // waits on the flag would otherwise wait for good. It is set before the poke, so a
            // driver woken by that poke already finds it true.
            if (done)
            {
                done->store(true);
            }
            // Asked a second time because the load can take a while and the stop may have come
            // during it. No poke is sent to a driver that is being stopped.
            if (engine::context::stop_token_of(context).stop_requested())
            {
                return;
            }
            auto sent =
                rozuz_ovezoz::events::event_sender::try_send_event(context.fishing->events.sender, json("Poke"));
            if (!sent)
            {
                common::log::error(fd::LOG_TARGET, "fishing: post-reload poke failed ({}): {}", label, sent.error());
            }
        });
}

// Adds the record ports and the current time to a finished cast. The store ignores the call when
// there is neither a result nor a used-up rod.
void record_catch(
    EngineContext& context,
    const std::optional<ruzad_ived::plugins::fishing::FishingCatch>& result,
    const std::optional<std::string>& bait,
    const std::optional<std::string>& rod)
{
    fd::stats_store::record_fishing(
        engine::record_ports(context),
        result,
        bait,
        rod,
        proxy_state::request_window::unix_now_ms());
}

void add_catch_weight(EngineContext& context, double kg)
{
    // Without an inventory record the estimate is dropped: there is no weight to add it to.
    if (context.inventory)
    {
        inventory::add_estimated_weight(*context.inventory, *context.sink, kg);
    }
}

// Each lambda that needs the context keeps its own copy, so the ports stay usable on the driver's
// task after this function has returned. The modifier_changes port is not filled here;
// fishing_init sets it before the driver starts.
fd::FishingPorts fishing_ports(EngineContext& context)
{
    fd::FishingPorts ports;
    ports.snapshot = [context]() mutable {
        return snapshot(context);
    };
    ports.enqueue = [context](action_queue::ActionBox action) {
        return action_queue::enqueue_action(*context.action_queue, std::move(action));
    };
    ports.publish = [context](stores::driver_states::FishingStatePayload payload) {
        // Copied before the payload is moved into the slot on the next line; taken afterwards, the
        // event would carry a moved-from value.
        nlohmann::ordered_json value = payload.json;
        *locks::write_named(context.fishing->state, plugins::fishing::FISHING_STATE_SLOT) = std::move(payload);
        // Sent after the slot is written, so a listener that reads the state in answer to the
        // event finds the new one. The write lock was released with the statement above and is not
        // held while the event goes out.
        rozuz_ovezoz::events::event_sink::emit_event(*context.sink, fd::STATE_EVENT, std::move(value));
    };
    // Looks at the last map page again at the time of the call and does not rely on an earlier
    // snapshot. The code is returned as its own string, since the page copy ends with the call. No
    // map and no button both give nullopt.
    ports.fishing_button_code = [context]() -> std::optional<std::string> {
        const auto map =
            rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(context));
        const auto* fis = map ? map_button(*map, button::PageButtonKind::Variant::Fis) : nullptr;
        if (fis == nullptr)
        {
            return std::nullopt;
        }
        return fis->vcode;
    };
    ports.chat_line = [context](std::string text, bool alert) {
        chat::pipeline::ClientLine line;
        line.text = std::move(text);
        line.alert = alert;
        // Only an ordinary line is marked as a Fishing system line; an alert leaves sys at its
        // default.
        if (!alert)
        {
            line.sys = ruzad_ived::plugins::chat::message::SystemKind::Fishing;
        }
        chat::pipeline::post_client_chat_line(plugins::chat::init_ports::chat_pipeline_ports(context), std::move(line));
    };
    ports.notify_stop = [context](const ruzad_ived::plugins::fishing::FishingStopReason& reason) mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            context,
            ruzad_ived::plugins::notifications::fishing_stop_notice(reason));
    };
    // Fills two ports with one body: false goes to save_auto_fish_off and true to
    // save_auto_fish_on. The value is captured by copy, so each port keeps its own after the loop
    // has moved on.
    for (const bool on : {false, true})
    {
        (on ? ports.save_auto_fish_on : ports.save_auto_fish_off) = [context, on]() mutable {
            settings::feature_edits::save_settings_section(engine::publish_ports(context), "fishing", "autoFish", on);
        };
    }
    ports.reload_then_poke = [context](std::string page, std::string_view label, fd::CompletionFlag done) mutable {
        reload_page_then_poke(context, std::move(page), label, std::move(done));
    };
    ports.map_cooldown_end_ms = [context]() {
        return plugins::movement::map_cooldown_active(*context.movement, proxy_state::request_window::unix_now_ms());
    };
    ports.request_drain = [context]() {
        return action_queue::deferred::request_deferred_drain(*context.deferred, false);
    };
    ports.record_catch = [context](const auto& result, const auto& bait, const auto& rod) mutable {
        record_catch(context, result, bait, rod);
    };
    // The pair is current weight first, then the maximum, the same order update_weight takes: 40
    // of 100 gives {40, 100}. No inventory record and no reading yet both give nullopt, so an
    // unknown weight is not mistaken for zero.
    ports.known_weight = [context]() -> std::optional<std::pair<double, double>> {
        if (!context.inventory)
        {
            return std::nullopt;
        }
        const auto reading = inventory::read_weight_slot(*context.inventory);
        if (!reading)
        {
            return std::nullopt;
        }
        return std::pair{reading->current, reading->max};
    };
    ports.update_weight = [context](double mass, double mass_max) {
        if (context.inventory)
        {
            inventory::update_inventory_weight(*context.inventory, *context.sink, mass, mass_max);
        }
    };
    ports.add_catch_weight = [context](double kg) mutable {
        add_catch_weight(context, kg);
    };
    ports.wake_bliss = [context] {
        // The wake-up is dropped when the context holds no bliss record.
        if (context.bliss)
        {
            rozuz_ovezoz::events::event_sender::send_event(
                context.bliss->sender,
                "fishing-too-tired",
                rozuz_ovezoz::records::services::BlissMessage{2});
        }
    };
    // tiredness_ports is called once, while the ports are being built, and every later refresh
    // reuses that result. The driver passes no wait of its own; TIREDNESS_WAIT is fixed here.
    ports.refresh_tiredness = [tired = engine::tiredness_ports(context)] {
        stores::tiredness::refresh_tiredness(tired, "fishing driver", TIREDNESS_WAIT);
    };
    ports.return_facts = [context]() {
        ruzad_ived::plugins::fishing::upkeep::ReturnFacts facts;
        const auto page = *locks::lock_named(context.proxy_state->current_page, proxy_state::slot::CURRENT_PAGE);
        if (page)
        {
            facts.page = page->variant;
        }
        facts.battle_idle = plugins::battle::battle_is_idle(*context.battle);
        // The counter is 64 bits wide and the field 32, so it is clamped and not cut. A count of
        // 4294967296 becomes 4294967295; a plain cast would make it 0, which reads as no request
        // in flight.
        facts.requests_in_flight = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(context.proxy_state->requests_in_flight.load(), UINT32_MAX));
        return facts;
    };
    ports.map_return_url = [context]() -> std::optional<std::string> {
        // Copied out under the read lock, so the caller holds no lock while it uses the link.
        return *locks::read_named(context.proxy->map_return_url, proxy::service::MAP_RETURN_URL_SLOT);
    };
    ports.now_ms = [] {
        return proxy_state::request_window::unix_now_ms();
    };
    return ports;
}

} // namespace

// To be called once per context: the receiving end of the fishing channel is taken out and moved
// into the driver's task.
void fishing_init(EngineContext& context)
{
    auto events = tasks::channels::take_receiver(context.fishing->events, "fishing init runs once");
    auto ports = fishing_ports(context);
    // Subscribed before the driver's task is spawned. The ports are moved into that task, so a
    // port set after the spawn would not reach the driver.
    ports.modifier_changes = rozuz_ovezoz::records::modifiers::subscribe_active_modifiers(context.modifiers);
    context.runtime->spawn(
        "fishing-driver",
        [ports = std::move(ports),
         events = std::move(events),
         stop = engine::context::stop_token_of(context)]() mutable {
            fd::run_fishing_driver(std::move(ports), std::move(events), stop);
        });
    // Makes the driver look again when a map page is handed to the parsers. The page text itself
    // is ignored, since the driver reads the map through its snapshot port. Only the fishing
    // record is captured, not the whole context, and a failed poke is logged without disturbing
    // the page.
    registry::register_map_parser(*context.parser_registry, [fishing = context.fishing](std::string_view) {
        auto sent = rozuz_ovezoz::events::event_sender::try_send_event(fishing->events.sender, json("Poke"));
        if (!sent)
        {
            common::log::error(fd::LOG_TARGET, "fishing: feeding map Poke failed: {}", sent.error());
        }
    });
}

} // namespace rozuz_ovezoz::plugins
