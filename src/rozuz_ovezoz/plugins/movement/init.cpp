// The movement plugin's wiring: the driver's ports over the engine context,
// the driver task, island mode's stand-in and the page callbacks.

#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/movement.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/client_notices.hpp"
#include "rozuz_ovezoz/engine/idle.hpp"
#include "rozuz_ovezoz/frame_reload.hpp"
#include "rozuz_ovezoz/movement_pages.hpp"
#include "rozuz_ovezoz/movement_sync.hpp"
#include "rozuz_ovezoz/plugins/movement/city_location.hpp"
#include "rozuz_ovezoz/plugins/movement/driver.hpp"
#include "rozuz_ovezoz/plugins/movement/map_store.hpp"
#include "rozuz_ovezoz/plugins/movement/reveal.hpp"
#include "rozuz_ovezoz/plugins/movement_island/channel.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace driver = movement::driver;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using ruzad_ived::page::PageKind;

// The player's own value wins, and the global one is read only when the player has none, so the
// result is empty just when both reads come back empty. The value is returned as raw JSON, which
// leaves the type check to the caller.
std::optional<nlohmann::json> setting(EngineContext& context, std::string_view section, std::string_view key)
{
    if (auto own = settings::read_player_setting(*context.player_settings, section, key))
    {
        return own;
    }
    return settings::read_global_setting(*context.settings_data, section, key);
}

// A value that is missing or not a JSON boolean yields the fallback. The player's value is picked
// before the type check, so a player value of 1 over a global false, with a fallback of true,
// gives true.
bool switch_setting(EngineContext& context, std::string_view section, std::string_view key, bool fallback)
{
    auto value = setting(context, section, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::optional<PageKind> current_page(EngineContext& context)
{
    return *util::lock_named(context.proxy_state->current_page, proxy_state::slot::CURRENT_PAGE);
}

// Builds the driver's inputs afresh on each call. The slots are read one after another and not
// under one common lock, so two fields can come from slightly different moments.
driver::Snapshot snapshot(EngineContext& context)
{
    driver::Snapshot out;
    ms::MovementInputs& inputs = out.inputs;
    auto graph = movement::map_store::movement_map_snapshot(context.movement->map);
    // The inputs carry a bare pointer, so the owner has to travel with them in out.keep. The
    // pointer is taken first because the move below hands the ownership away.
    inputs.graph = graph.get();
    out.keep = std::move(graph);
    inputs.map_page = movement_pages::last_map_page(movement_pages::page_ports(context));
    inputs.captcha = engine::records::is_captcha_active(*context.modifiers);
    const auto page = current_page(context);
    // No page seen yet reads as an unknown one.
    const PageKind::Variant kind = page ? page->variant : PageKind::Variant::Unknown;
    inputs.on_map = kind == PageKind::Variant::Map;
    // On other pages the field keeps its default, so a location recorded on an earlier city page
    // does not reach the driver's decisions.
    if (kind == PageKind::Variant::City)
    {
        inputs.city_location = movement::map_store::current_city_location(context.movement->city_location);
    }
    const bool underground = *util::lock_named(context.proxy_state->underground, proxy_state::slot::UNDERGROUND);
    // The page's way back is looked up only above ground, because a false left side ends the test.
    inputs.has_way_out =
        !underground && movement::map_store::read_current_page_escape(*context.proxy_state).has_value();
    // This rules out bad pages instead of listing good ones. Unknown passes, so before the first
    // page the map counts as reachable as long as there is no captcha and the player is above
    // ground.
    inputs.map_reachable = !inputs.captcha && !underground && kind != PageKind::Variant::Login &&
                           kind != PageKind::Variant::Battle && kind != PageKind::Variant::Mine &&
                           kind != PageKind::Variant::Labyrinth;
    inputs.automation_busy = engine::idle::automation_is_busy(*context.craft, *context.fishing, *context.mine);
    const auto player = proxy_state::snapshot_player_state(*context.proxy_state);
    inputs.tiredness_known = player.fatigue_known;
    inputs.tiredness = player.fatigue;
    // The test of page itself matters: with no page seen, kind is Unknown too and would otherwise
    // let the town and building through.
    if (page && (kind == PageKind::Variant::Shop || kind == PageKind::Variant::SouvenirShop ||
                 kind == PageKind::Variant::CityHall || kind == PageKind::Variant::Unknown))
    {
        inputs.current_town = player.town;
        inputs.current_building = player.building;
    }
    const std::uint64_t now_ms = proxy_state::request_window::unix_now_ms();
    // The same now_ms goes into the cooldown check and the subtraction below, so both judge the
    // deadline against one moment.
    if (const auto deadline = engine::records::map_cooldown_active(*context.movement, now_ms))
    {
        inputs.cooldown_active = true;
        // Rounds up to whole seconds, so 1 ms left gives 1 and 1500 ms gives (1500 + 999) / 1000 =
        // 2. The cap comes before the cast, since 70000 seconds would otherwise wrap to 4464 in 16
        // bits.
        inputs.cooldown_secs =
            static_cast<std::uint16_t>(std::min<std::uint64_t>((*deadline - now_ms + 999) / 1000, 65535));
    }
    // An empty array still takes this branch, so a player who cleared the list gets no shovels and
    // not the default names.
    if (auto shovels = setting(context, "digging", "shovels"); shovels && shovels->is_array())
    {
        for (const auto& shovel : *shovels)
        {
            // Entries of another type are skipped, so a list of one name and one number yields
            // just the name.
            if (shovel.is_string())
            {
                inputs.shovels.push_back(shovel.get<std::string>());
            }
        }
    }
    else
    {
        inputs.shovels = {"Лопата", "Походная лопатка", "Лопата археолога", "Лопата кладоискателя"};
    }
    // An empty text counts as unset and leaves complect_after at its default.
    if (auto after = setting(context, "digging", "complectAfter");
        after && after->is_string() && !after->get<std::string>().empty())
    {
        inputs.complect_after = after->get<std::string>();
    }
    inputs.pause_on_dig = switch_setting(context, "digging", "pauseOnDig", false);
    // The flag is optional, and an unset one reads as false, so a dig is held back only after the
    // flag was set to true. It then outweighs the autoDig setting below.
    const bool dig_absent = util::lock_named(context.movement->dig.flag, context.movement->dig.name)->value_or(false);
    inputs.auto_dig = !dig_absent && switch_setting(context, "digging", "autoDig", false);
    inputs.route_options.teleports = switch_setting(context, "movement", "useTeleports", true);
    inputs.route_options.cities = switch_setting(context, "movement", "useCities", true);
    inputs.route_options.planar = switch_setting(context, "movement", "usePlanar", true);
    return out;
}

driver::DriverPorts driver_ports(EngineContext& context)
{
    driver::DriverPorts ports;
    // The ports capture the context by value, so they do not depend on the reference passed to
    // driver_ports staying alive after the driver task takes them over.
    ports.snapshot = [context](const ms::MovementState&) mutable {
        return snapshot(context);
    };
    ports.publish = [context](const ms::MovementState& state) mutable {
        // Busy is judged from the stored state, so the old answer has to be read before the new
        // state overwrites it.
        const bool was_busy = engine::idle::movement_is_busy(*context.movement);
        *util::write_named(context.movement->state, engine::records::MOVEMENT_STATE_SLOT) = state;
        context.sink->emit(driver::STATE_EVENT, ms::serialize_movement_state(state));
        // Fires on the step from busy to not busy. A change between two busy states, or between
        // two idle ones, sends nothing to island mode.
        if (was_busy && !engine::idle::movement_is_busy(*context.movement))
        {
            movement_sync::send_island_page_event(context, "driver-settled");
        }
    };
    ports.enqueue = [context](action_queue::QueuedAction action) {
        return action_queue::enqueue_action(*context.action_queue, std::move(action));
    };
    ports.send_event = [context](ms::MovementEvent event) mutable {
        movement_pages::send_movement_event(movement_pages::page_ports(context), std::move(event));
    };
    ports.dep_url = [context]() mutable {
        return movement_pages::map_object_url(
            movement_pages::page_ports(context),
            ruzad_ived::page::button::PageButtonKind::Variant::Dep);
    };
    ports.emit_timeout = [context](std::optional<std::uint8_t> kind, std::uint64_t secs) {
        movement_pages::emit_movement_timeout(*context.sink, kind, secs);
    };
    // Captures just the chat hooks, as the line needs nothing else from the context.
    ports.post_chat_line = [hooks = context.chat_hooks](std::string_view line) {
        client_notices::post_client_chat_line(hooks, line);
    };
    ports.notify = [context](std::string_view title, std::string_view body) mutable {
        client_notices::dispatch_notification(context.notifier, title, body);
    };
    ports.return_to_map = [context](bool press_page_return) mutable {
        // The fetch runs as its own task, so the driver goes on handling events while the page
        // loads.
        context.runtime->spawn("movement-return-to-map", [context, press_page_return]() mutable {
            std::string path = "main.php";
            if (press_page_return)
            {
                // The way back is read when the task runs and not when the port was called, so it
                // belongs to the page current at that moment. A link that fails safe_page_link is
                // dropped without a fetch.
                auto escape = movement::map_store::read_current_page_escape(*context.proxy_state);
                if (!escape || !action_queue::executors::movement::safe_page_link(escape->link))
                {
                    common::log::warn(
                        driver::LOG_TARGET,
                        "movement: the page's way back is missing or not on the game");
                    return;
                }
                path = escape->link;
                // Removes every leading slash, so "/main.php" and "//main.php" both become
                // "main.php", the same relative form as the default path.
                while (path.starts_with('/'))
                {
                    path.erase(0, 1);
                }
            }
            (void)proxy::self_fetch::fetch_page_via_proxy_lenient(context, std::move(path), "movement-return-to-map");
        });
    };
    ports.refresh_frame = [context]() mutable {
        context.runtime->spawn("movement-refresh-recover", [context]() mutable {
            proxy::self_fetch::fetch_main_page(context, "movement-refresh-recover");
        });
    };
    ports.frame_reload = [context](std::string_view source) {
        proxy_state::ProxyState& state = *context.proxy_state;
        frame_reload::request_frame_reload(
            frame_reload::FrameReloadPorts{*context.sink, state.frame_link, state.page_load_epoch},
            source,
            frame_reload::FrameReloadKind::Fresh);
    };
    // Both parts must hold: a claim on island 2 answers false for island 3, and a released claim
    // answers false even if its number still matches.
    ports.island_claimed = [context](std::uint8_t island) {
        const auto claim = movement_island::channel::read_island_claim(context.movement->island_claim);
        return claim.held && claim.island == island;
    };
    ports.current_page_label = [context]() mutable {
        return std::string(action_queue::util::page_kind_label(current_page(context), "unknown"));
    };
    ports.note_reveal = [context](const ms::RevealOutcome& outcome) {
        return movement::reveal::note_reveal_outcome(context.push_state->reveal_scroll_absent, outcome);
    };
    ports.auto_reveal = [context] {
        return movement::reveal::read_auto_reveal_setting(*context.player_settings, *context.settings_data);
    };
    return ports;
}

// Takes the channel's receiver and drains it until its feature is built, so
// senders never see it closed.
template <class T>
void drain(
    EngineContext& context,
    engine::channels::DriverChannel<T>& channel,
    std::string_view task,
    std::string_view taken)
{
    // The receiver is taken here and not inside the task, so it is already claimed when this
    // function returns.
    auto receiver = engine::channels::take_receiver(channel, taken);
    context.runtime->spawn(
        std::string(task),
        [receiver = std::move(receiver), stop = engine::context::stop_token_of(context)]() mutable {
            // Received values are dropped. The loop ends when recv gives back nothing, with the
            // stop token passed in so that shutdown can end the wait.
            while (receiver.recv(stop))
            {}
        });
}

} // namespace

void movement_init(EngineContext& context)
{
    constexpr std::string_view taken = "movement init runs once";
    // Takes and spawns alternate: the movement driver runs before the mine receiver is taken.
    auto events = engine::channels::take_receiver(context.movement->events, taken);
    context.runtime->spawn(
        "movement-driver",
        [ports = driver_ports(context),
         events = std::move(events),
         stop = engine::context::stop_token_of(context)]() mutable {
            driver::run_movement_driver(std::move(ports), std::move(events), stop);
        });
    start_mine_driver(context);
    drain(context, context.movement->island, "island-mode", taken);

    registry::ParserRegistry& parsers = *context.parser_registry;
    const movement_pages::PagePorts pages = movement_pages::page_ports(context);
    registry::register_map_parser(parsers, [pages](std::string_view body) {
        movement_pages::on_map_page(pages, body);
    });
    // The callback holds a raw pointer into the movement record, so that record must outlive the
    // registered callbacks. The location is stored before on_other_page runs, so whatever that
    // call sets off finds the new city place.
    registry::register_page_callback(
        parsers,
        registry::Slot::city,
        [pages, location = &context.movement->city_location](std::string_view body) {
            (void)movement::map_store::read_city_location(*location, body);
            movement_pages::on_other_page(pages);
        });
    // These pages matter to movement only as a sign that the map was left, so their body is
    // ignored.
    for (const auto slot :
         {registry::Slot::battle,
          registry::Slot::inventory,
          registry::Slot::info,
          registry::Slot::login,
          registry::Slot::mine})
    {
        registry::register_page_callback(parsers, slot, [pages](std::string_view) {
            movement_pages::on_other_page(pages);
        });
    }
}

} // namespace rozuz_ovezoz::plugins
