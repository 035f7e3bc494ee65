#include "rozuz_ovezoz/proxy/after_load.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy/overlays.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/replay.hpp"
#include "rozuz_ovezoz/proxy/scan.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "ruzad_ived/page/building.hpp"
#include "ruzad_ived/page/captcha.hpp"

namespace rozuz_ovezoz::proxy::after_load
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy";

using ruzad_ived::page::PageKind;
using Variant = PageKind::Variant;
namespace slot = proxy_state::slot;

std::string_view slug(const PageKind& kind)
{
    return proxy_state::page_kind_name(kind);
}

// The "go" target of an unknown main.php page: go, or go:pl.
std::optional<std::string> go_target(std::string_view path)
{
    const auto question = path.find('?');
    std::string_view route = path.substr(0, question);
    while (route.starts_with('/'))
    {
        route.remove_prefix(1);
    }
    if (route != "main.php" || question == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::optional<std::string> go;
    std::optional<std::string> pl;
    std::string_view query = path.substr(question + 1);
    for (;;)
    {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos)
        {
            const std::string_view key = pair.substr(0, equals);
            const std::string value(pair.substr(equals + 1));
            if (key == "go")
            {
                go = value;
            }
            else if (key == "pl")
            {
                pl = value;
            }
        }
        if (amp == std::string_view::npos)
        {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    if (!go)
    {
        return std::nullopt;
    }
    return pl ? *go + ":" + *pl : *go;
}

// Whether `path` asks one of the game's ajax scripts, which the game's pages
// call for parts of themselves.
bool asks_ajax_script(std::string_view path)
{
    std::string_view route = path.substr(0, path.find('?'));
    while (route.starts_with('/'))
    {
        route.remove_prefix(1);
    }
    return route.starts_with("gameplay/ajax/");
}

// A run of interrupted-session replies starts one relogin.
void note_expiry(const AfterLoadPorts& ports, proxy_state::ProxyState& state, bool expired)
{
    const bool was_expired =
        std::exchange(*locks::lock_named(state.last_session_expired, slot::LAST_SESSION_EXPIRED), expired);
    if (expired && !was_expired)
    {
        common::log::warn(LOG_TARGET, "session expired — emitting session:expired");
        *locks::lock_named(state.last_activity, slot::LAST_ACTIVITY) = std::nullopt;
        // What waits for the session learns of its return by the next login.
        proxy_state::set_session_watch(state, false);
        ports.sink->emit(SESSION_EXPIRED_EVENT, nlohmann::json());
        ports.start_relogin();
    }
}

// `holds_mark` is whether the body holds the building globals' mark.
void record_building(const AfterLoadPorts& ports, std::string_view body, bool holds_mark)
{
    const auto building = ruzad_ived::page::building::read_build_var(body, holds_mark);
    if (!building)
    {
        return;
    }
    stores::player_state::update_player_state(
        ports.state->player_state,
        *ports.sink,
        [&](stores::player_state::PlayerState& player) {
            // The catalog's name of the building in the character's town, else
            // the page's own names: its object's name, else the building's.
            std::optional<std::string> place;
            const auto* town = std::get_if<stores::player_state::InCityQuarter>(&player.place);
            if (building->code && town != nullptr && ports.catalog_building)
            {
                place = ports.catalog_building(town->town, *building->code);
            }
            player.building = place.value_or(building->object_name.value_or(building->name.value_or(std::string())));
            player.building_id = building->code.value_or(std::string());
        });
}

// The hook's own sends to drivers, each over the one channel it uses.

void refresh_chat_roster(const replay::ChatPositionChanged& chat, std::uint64_t now_ms)
{
    if (auto sent = chat(now_ms); !sent)
    {
        common::log::warn(LOG_TARGET, "chat: town roster refresh failed: {}", sent.error());
    }
}

void poke_loadout(const events::event_sender::EventSender<rozuz_ovezoz::records::services::DriverMessage>& loadout)
{
    events::event_sender::send_event(loadout, "loadout: poke", nlohmann::json{{"kind", "page_poke"}});
}

} // namespace

const common::LiteralSet& reply_marker_set()
{
    // A page that names the chat list does so in most of its rows.
    static const scan::NeedleSet texts(
        {
            "ch_list",
            std::string(SESSION_INTERRUPTED_CP1251),
            "clear.php",
            std::string(ruzad_ived::page::building::BUILD_VAR_MARK),
        },
        {.recurring = {"ch_list"}});
    return texts;
}

ReplyMarkers reply_markers_from(std::span<const std::size_t> first)
{
    // Positions found for another set of texts are never read.
    if (first.size() != reply_marker_set().size())
    {
        return {};
    }
    const auto has = [&](std::size_t index) {
        return first[index] != scan::NeedleSet::NPOS;
    };
    return {.chat_list = has(0), .expired_session = has(1) && has(2), .building = has(3)};
}

ReplyMarkers reply_markers(std::string_view body)
{
    return reply_markers_from(reply_marker_set().find_first(body));
}

overlays::OverlayInputs overlay_inputs(const AfterLoadPorts& ports, std::string_view local_origin)
{
    return overlays::OverlayInputs{
        .global = *ports.global,
        .player = *ports.player,
        .local_origin = local_origin,
        .slot_series = ports.slot_series.get(),
    };
}

bool shows_expired_session(std::string_view body)
{
    return reply_markers(body).expired_session;
}

PageKind on_page_loaded(
    const AfterLoadPorts& ports,
    std::string_view path,
    std::string_view body,
    std::string& served,
    int status)
{
    return on_page_loaded(ports, path, body, served, status, ruzad_ived::page::classify_page(path, body));
}

PageKind on_page_loaded(
    const AfterLoadPorts& ports,
    std::string_view path,
    std::string_view body,
    std::string& served,
    int status,
    const PageKind& kind,
    std::optional<ReplyMarkers> markers,
    std::span<const std::size_t> flag_marks)
{
    proxy_state::ProxyState& state = *ports.state;
    const Variant variant = kind.variant;
    const ReplyMarkers reply = markers ? *markers : reply_markers(body);

    if (const auto origin = service::origin_setup(*ports.proxy))
    {
        served = overlays::inject_overlays(std::move(served), kind, overlay_inputs(ports, origin->local_origin));
    }

    // An ajax reply that is no page of its own is a part of the page on
    // screen (a quest dialog over the map): that page stays the current one,
    // with its flags, and no page callback is offered the reply.
    if (variant == Variant::Unknown && asks_ajax_script(path))
    {
        records::modifiers::set_active_modifiers(ports.modifiers, ruzad_ived::page::parse_captcha(body, kind));
        note_expiry(ports, state, reply.expired_session);
        return kind;
    }

    *locks::lock_named(state.session_page, slot::SESSION_PAGE) = kind;
    if (variant != Variant::Battle && variant != Variant::Chat && variant != Variant::Unknown)
    {
        proxy_state::clear_auto_logout_mute(state);
    }

    std::optional<PageKind> previous;
    {
        auto current = locks::lock_named(state.current_page, slot::CURRENT_PAGE);
        previous = std::exchange(*current, kind);
    }
    const bool changed = !previous || previous->variant != variant;
    if (changed)
    {
        common::log::debug(
            LOG_TARGET,
            "page:changed {} -> {} from {}",
            previous ? slug(*previous) : std::string_view("none"),
            slug(kind),
            path);
        *locks::lock_named(state.last_go_target, slot::LAST_GO_TARGET) = std::nullopt;
        events::event_sink::emit_event(*ports.sink, PAGE_CHANGED_EVENT, nlohmann::json{{"kind", slug(kind)}});
    }
    if (variant == Variant::Map)
    {
        ports.island_map_page();
    }

    if (variant == Variant::Login)
    {
        *locks::lock_named(state.session_live, slot::SESSION_LIVE) = false;
        *locks::lock_named(state.underground, slot::UNDERGROUND) = false;
    }
    else if (variant != Variant::Chat && variant != Variant::Unknown)
    {
        *locks::lock_named(state.session_live, slot::SESSION_LIVE) = true;
        if (variant == Variant::Map || variant == Variant::Mine)
        {
            *locks::lock_named(state.underground, slot::UNDERGROUND) = variant == Variant::Mine;
        }
    }

    if (bookkeeping::is_game_page(kind))
    {
        *locks::lock_named(state.last_activity, slot::LAST_ACTIVITY) = rt::Clock::now();
        if (status == 200)
        {
            proxy_state::store_replay_main(state, served);
        }
    }
    const std::uint64_t now_ms = proxy_state::request_window::unix_now_ms();
    state.last_page_load_ms.store(now_ms);

    bool refresh_roster = reply.chat_list;
    if (variant == Variant::Unknown)
    {
        if (auto target = go_target(path); target && bookkeeping::set_last_go_target(state, std::move(*target)))
        {
            refresh_roster = true;
        }
    }
    if (refresh_roster)
    {
        refresh_chat_roster(ports.chat, now_ms);
    }

    records::modifiers::set_active_modifiers(ports.modifiers, ruzad_ived::page::parse_captcha(body, kind));

    plugins::registry::offer_page(*ports.registry, previous, kind, body);

    page_flags::update_page_flags(state, ports.proxy->inv_entry_url, kind, body, flag_marks);
    // A page counts as loaded once its readers have read it: what waits for a
    // reload reads the new page's codes, never the old one's.
    state.page_load_epoch.fetch_add(1);
    if (*locks::lock_named(state.current_page_has_inventory, slot::CURRENT_PAGE_HAS_INVENTORY))
    {
        poke_loadout(ports.loadout->sender);
    }

    if (variant == Variant::Shop || variant == Variant::SouvenirShop || variant == Variant::CityHall ||
        variant == Variant::Unknown)
    {
        record_building(ports, body, reply.building);
    }

    if (changed)
    {
        // A page change may have freed the character for the waiting deferred actions.
        ports.wake_deferred();
    }
    note_expiry(ports, state, reply.expired_session);
    return kind;
}

} // namespace rozuz_ovezoz::proxy::after_load
