// The transits through towns and gates: a city crossed from its entrance to
// the map, a town interior walked room by room into one of its buildings or
// out to the world, and the planar gate's jump to an island.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_transit.hpp"
#include "rozuz_ovezoz/plugins/movement/island/planar.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/building.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/city_location.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::plugins::movement::executor
{

namespace
{

namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace city = ruzad_ived::page::city;
namespace store = plugins::movement::map_store;
using ruzad_ived::page::PageKind;

// These two names go to `fetch_lenient` as the source of the request: this one for both tries at a
// building, the next for the exit to the world.
constexpr std::string_view TOWN_SOURCE = "town-interior";
constexpr std::string_view EXIT_SOURCE = "town-exit";
// Passed to `leave_page` when a transit ends with the character still at the gate.
constexpr std::string_view PLANAR_LABEL = "planar";

// The outcome of a failed request of either kind, with its text.
template <class Outcome>
std::optional<Outcome> request_failure(action_queue::util::GetOutcome& got)
{
    // The text is moved out of `got`, so a caller that gets a failure must return it and not read
    // `got` again. An empty result means the body is there, which is what lets the callers go
    // straight to `std::get<GetBody>`. `Outcome` needs the kinds `Unavailable` and `Failed` and a
    // `text` field. A transient fault keeps its own kind so that it can be told apart from a
    // rejection.
    if (auto* transient = std::get_if<action_queue::util::GetTransient>(&got))
    {
        return Outcome{.kind = Outcome::Kind::Unavailable, .text = std::move(transient->text)};
    }
    if (auto* rejected = std::get_if<action_queue::util::GetRejected>(&got))
    {
        return Outcome{.kind = Outcome::Kind::Failed, .text = std::move(rejected->text)};
    }
    return std::nullopt;
}

// The building's debug form: `Build("12")` or `Code("shop")`.
std::string target_text(const ms::BuildingEnter& enter)
{
    return fmt::format(
        "{}({})",
        enter.kind == ms::BuildingEnter::Kind::Build ? "Build" : "Code",
        common::debug_text::quoted(enter.text));
}

city::BuildingTarget room_target(const ms::BuildingEnter& enter)
{
    // The `build_links` and `go_links` of a room are separate sets, and this choice decides how
    // `building_entry_url` looks the target up. Any kind but `Build` is taken as a code.
    if (enter.kind == ms::BuildingEnter::Kind::Build)
    {
        return city::BuildingTarget{city::BuildingTarget::Build{enter.text}};
    }
    return city::BuildingTarget{city::BuildingTarget::Code{enter.text}};
}

ms::TownInteriorOutcome town_failed(std::string text)
{
    return ms::TownInteriorOutcome{.kind = ms::TownInteriorOutcome::Kind::Failed, .text = std::move(text)};
}

ms::TownInteriorOutcome link_missing(std::string go)
{
    // The text is the bare code of what was not found, not a sentence; a building given by number
    // comes as "build:12".
    return ms::TownInteriorOutcome{.kind = ms::TownInteriorOutcome::Kind::LinkMissing, .text = std::move(go)};
}

// Where the walk ended: the room, and the last page a hop returned (none
// for an empty plan).
struct WalkedRoom
{
    // For an empty plan this is the starting room, unchanged.
    city::CityLinks room;
    std::optional<std::string> last_page;
};

// Walks the planned links from the room; the last page's room, or the
// outcome that ended the walk.
std::variant<WalkedRoom, ms::TownInteriorOutcome> walk_interior_links(
    const MovementPorts& ports,
    city::CityLinks room,
    const std::vector<std::string>& plan)
{
    // Each link is looked up in the room the previous hop returned. With the plan {"a", "b"}, "a"
    // must be in the starting room and "b" in the page that "a" answered. An empty plan sends no
    // request and returns the starting room without a page.
    WalkedRoom walked{.room = std::move(room), .last_page = std::nullopt};
    for (const std::string& go : plan)
    {
        auto hop = interior_hop(ports, walked.room, go);
        if (auto* stale = std::get_if<HopStale>(&hop))
        {
            // The hops already made are not undone: the character stays in the last room reached,
            // and the caller learns only which link was missing.
            return link_missing(std::move(stale->go));
        }
        if (auto* failed = std::get_if<HopFailed>(&hop))
        {
            return town_failed(std::move(failed->text));
        }
        std::string& page = std::get<HopPage>(hop).bytes;
        // The links must be parsed before the bytes are moved into `last_page` on the next line.
        walked.room = city::parse_city_links(page);
        walked.last_page = std::move(page);
    }
    return walked;
}

// The cached town state when its room offers a link or a building.
std::optional<store::CityLocationState> cached_city_room(const MovementPorts& ports)
{
    // The walk works on this copy, while the shared cell can be read anew after a later fetch.
    auto held = store::clone_city_location(ports.movement->city_location);
    if (!held)
    {
        common::log::warn(LOG_TARGET, "town: interior-origin move with no city-interior room cached");
        return std::nullopt;
    }
    // One link of either kind is enough. A room with buildings but no ways on still serves a move
    // with an empty route.
    if (held->room.go_links.empty() && held->room.build_links.empty())
    {
        common::log::warn(LOG_TARGET, "town: cached city room has no navigable links");
        return std::nullopt;
    }
    return held;
}

std::optional<store::CityLocation> location_of(const store::CityLocationState& state)
{
    // Only the `Inside` kind yields a location; for the others the result is empty even though the
    // state itself exists.
    if (state.kind != store::CityLocationState::Kind::Inside)
    {
        return std::nullopt;
    }
    return state.location;
}

std::optional<store::CityLocation> location_of(std::string_view page)
{
    // The raw-page counterpart of the overload above, for pages that came from hops. The pair
    // found is town first, quarter second.
    auto found = ruzad_ived::page::city_location::find_city_location(page);
    if (!found)
    {
        return std::nullopt;
    }
    return store::CityLocation{.town = std::move(found->first), .quarter = std::move(found->second)};
}

// The warning that says where the refused exit left the character and
// what that room offers.
void log_exit_refusal(const MovementPorts& ports, const std::string& exit_link)
{
    // Read after the exit request, so this is the room as the refusal left it, not the one the
    // walk started from. Without a held room there is nothing to report and no line is logged.
    const auto held = store::clone_city_location(ports.movement->city_location);
    if (!held)
    {
        return;
    }
    const auto location = location_of(*held);
    const std::string label = location ? location->town + "/" + location->quarter : std::string("?");
    // Tells two cases apart in the log: the link is still in the room and was refused all the
    // same, or the room no longer has it.
    const std::string_view verdict = held->room.go_links.contains(exit_link) ? "still offered" : "NOT offered";
    std::vector<std::string> links;
    for (const auto& link : held->room.go_links)
    {
        links.push_back(link.first);
    }
    // The prefix keeps building numbers apart from link codes in the one list, so building 12
    // shows as "build:12".
    for (const auto& building : held->room.build_links)
    {
        links.push_back("build:" + building.first);
    }
    // Sorting makes the logged list independent of the order in which the containers yield their
    // entries.
    std::ranges::sort(links);
    common::log::warn(
        LOG_TARGET,
        "town: exit refused — {} re-served, `{}` {}; links: [{}]",
        label,
        exit_link,
        verdict,
        fmt::join(links, ", "));
}

// Enters the building from the room the plan ends in.
ms::TownInteriorOutcome enter_town_building(
    const MovementPorts& ports,
    city::CityLinks start,
    const std::vector<std::string>& plan,
    const ms::BuildingEnter& enter)
{
    // Shared by the transit from the map and the move within a town; they differ only in where
    // `start` comes from. A walk that ends early returns its own outcome, and no building request
    // is sent.
    auto walked = walk_interior_links(ports, std::move(start), plan);
    if (auto* ended = std::get_if<ms::TownInteriorOutcome>(&walked))
    {
        return std::move(*ended);
    }
    const auto& room = std::get<WalkedRoom>(walked).room;
    // The address is built from the room the walk ended in, not from `start`, because the entry
    // must use the codes of the page now shown. No value means that the room does not hold the
    // building.
    const auto path = city::building_entry_url(room_target(enter), room);
    if (!path)
    {
        std::string missing =
            enter.kind == ms::BuildingEnter::Kind::Build ? "build:" + enter.text : std::string(enter.text);
        common::log::warn(LOG_TARGET, "town: building `{}` is not on the current room — stale catalog", missing);
        return link_missing(std::move(missing));
    }
    common::log::debug(LOG_TARGET, "town: entering building {}", target_text(enter));
    // Unlike the hops, which use `game_get` and return bytes, this request yields only the kind of
    // page that came back. What the new room offers must therefore be read from the stored state.
    auto kind = ports.fetch_lenient(*path, TOWN_SOURCE);
    if (kind && kind->variant == PageKind::Variant::City)
    {
        // The game served the room again; its fresh codes may let the entry through once.
        const auto held = store::clone_city_location(ports.movement->city_location);
        const auto again = held ? city::building_entry_url(room_target(enter), held->room) : std::nullopt;
        // A retry makes sense only if the address has changed; the same one would just repeat the
        // refused request. If the building is gone from the stored room, `again` is empty and the
        // refusal stands.
        if (again && *again != *path)
        {
            common::log::info(
                LOG_TARGET,
                "town: building enter {} refused — retrying with the credential the refusal minted",
                target_text(enter));
            // The answer replaces `kind`, so the checks below judge the second try alone. There is
            // no third: another city page ends as a failure.
            kind = ports.fetch_lenient(*again, TOWN_SOURCE);
        }
    }
    // The checks run by exclusion: no page, the map and a city page are failures, and whatever
    // else was classified counts as the building.
    if (!kind)
    {
        return town_failed("building enter returned no classified page");
    }
    if (kind->variant == PageKind::Variant::Map)
    {
        common::log::warn(LOG_TARGET, "town: building enter bounced back to the map");
        return town_failed("building enter bounced back to the map");
    }
    // Reached when the retry was refused too, or when there was no different address to retry
    // with.
    if (kind->variant == PageKind::Variant::City)
    {
        common::log::warn(
            LOG_TARGET,
            "town: building enter {} refused — the quarter was re-served",
            target_text(enter));
        return town_failed("building enter refused — the quarter was re-served");
    }
    common::log::debug(
        LOG_TARGET,
        "town: arrived at building (page: {})",
        ruzad_ived::page::variant_name(kind->variant));
    return ms::TownInteriorOutcome{.kind = ms::TownInteriorOutcome::Kind::Arrived};
}

} // namespace

// Follows one link of `room` and returns the raw page, leaving the parsing to the caller. A link
// that is absent ends as `HopStale` before anything is sent. A rejection by the game ends the hop
// at once, and only a transient outage is tried again, with the same address each time.
HopOutcome interior_hop(const MovementPorts& ports, const city::CityLinks& room, const std::string& go)
{
    const auto link = room.go_links.find(go);
    if (link == room.go_links.end())
    {
        common::log::warn(LOG_TARGET, "interior: planned link `{}` is not on the current room — stale sequence", go);
        return HopStale{go};
    }
    const std::string url =
        upstream::hosts::upstream_url(*ports.game.hosts, ruzad_ived::page::button::button_link(go, link->second));
    common::log::debug(LOG_TARGET, "interior: following link `{}`", go);
    const rt::StopToken stop = ports.game.stop;
    // Holds the text of the latest outage, which becomes the failure text if the attempts run out
    // or a stop comes.
    std::string last;
    // Counted from 1 so that the log reads naturally. A limit of 3 would mean at most three
    // requests with two pauses, as the last attempt is not followed by a wait.
    for (std::uint32_t attempt = 1; attempt <= HOP_ATTEMPTS; ++attempt)
    {
        auto got = action_queue::util::game_get(ports.game, url, MOVEMENT_LABEL);
        if (auto* body = std::get_if<action_queue::util::GetBody>(&got))
        {
            return HopPage{std::move(body->bytes)};
        }
        if (auto* rejected = std::get_if<action_queue::util::GetRejected>(&got))
        {
            return HopFailed{std::move(rejected->text)};
        }
        // With body and rejection handled above, the transient fault is the alternative left, so
        // this `std::get` is expected to match.
        last = std::move(std::get<action_queue::util::GetTransient>(got).text);
        if (attempt < HOP_ATTEMPTS)
        {
            common::log::warn(
                LOG_TARGET,
                "interior: hop `{}` hit a server outage (attempt {}/{}), retrying: {}",
                go,
                attempt,
                HOP_ATTEMPTS,
                last);
            // A false return means the stop token cut the pause short; the hop then gives up with
            // the last outage's text instead of sending another request.
            if (!rt::sleep_for(action_queue::util::RETRY_PAUSE, stop))
            {
                return HopFailed{std::move(last)};
            }
        }
    }
    common::log::warn(LOG_TARGET, "interior: hop `{}` failed after {} attempts: {}", go, HOP_ATTEMPTS, last);
    return HopFailed{std::move(last)};
}

// Requests the city entrance, follows the hops from page to page and expects the last answer to be
// the map. An outage on the entrance request is `Unavailable`, while one that outlasts the retries
// of a hop comes back as `Failed`.
ms::CityTransitOutcome city_transit(const MovementPorts& ports, const kinds_transit::CityTransit& action)
{
    using Kind = ms::CityTransitOutcome::Kind;
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, action.path);
    common::log::debug(LOG_TARGET, "city: entering -> {}", action_queue::util::redact_vcode(url));
    auto got = action_queue::util::game_get(ports.game, url, MOVEMENT_LABEL);
    if (auto failure = request_failure<ms::CityTransitOutcome>(got))
    {
        return std::move(*failure);
    }
    std::string page = std::move(std::get<action_queue::util::GetBody>(got).bytes);
    // `page` is always the latest answer. With the hops {"a", "b"}, the entrance page supplies the
    // link for "a", the answer to "a" the link for "b", and the answer to "b" goes to
    // `land_on_map`. Without hops the entrance answer itself must be the map.
    for (std::size_t i = 0; i < action.hops.size(); ++i)
    {
        const city::CityLinks room = city::parse_city_links(page);
        // Only the entrance page is tested for being a city. A later page without links shows up
        // as `LinkMissing`, since the next hop is not found on it.
        if (i == 0 && room.go_links.empty() && room.build_links.empty())
        {
            common::log::warn(
                LOG_TARGET,
                "city: dep page is not a city interior ({} bytes): {}",
                page.size(),
                action_queue::util::body_preview(page));
            return ms::CityTransitOutcome{.kind = Kind::NotCityPage};
        }
        auto hop = interior_hop(ports, room, action.hops[i]);
        if (auto* stale = std::get_if<HopStale>(&hop))
        {
            return ms::CityTransitOutcome{.kind = Kind::LinkMissing, .text = std::move(stale->go)};
        }
        if (auto* failed = std::get_if<HopFailed>(&hop))
        {
            return ms::CityTransitOutcome{.kind = Kind::Failed, .text = std::move(failed->text)};
        }
        page = std::move(std::get<HopPage>(hop).bytes);
    }
    auto landed = land_on_map(ports, "city", "exit response", page);
    if (!landed)
    {
        return ms::CityTransitOutcome{.kind = Kind::UnexpectedResponse, .text = std::move(landed.error())};
    }
    common::log::debug(LOG_TARGET, "city: exited at ({},{})", landed->x, landed->y);
    return ms::CityTransitOutcome{.kind = Kind::Arrived, .x = landed->x, .y = landed->y};
}

// Enters the town from the map, then hands its first room to `enter_town_building`, which walks
// the route and enters the building. The entrance request is made once, without the retries that
// the hops have.
ms::TownInteriorOutcome town_interior_transit(
    const MovementPorts& ports,
    const kinds_transit::TownInteriorTransit& action)
{
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, action.path);
    common::log::debug(LOG_TARGET, "town: entering -> {}", action_queue::util::redact_vcode(url));
    auto got = action_queue::util::game_get(ports.game, url, MOVEMENT_LABEL);
    if (auto failure = request_failure<ms::TownInteriorOutcome>(got))
    {
        return std::move(*failure);
    }
    // A reference into `got`, which must stay untouched until the warning below has read the page.
    const std::string& page = std::get<action_queue::util::GetBody>(got).bytes;
    city::CityLinks room = city::parse_city_links(page);
    if (room.go_links.empty() && room.build_links.empty())
    {
        common::log::warn(
            LOG_TARGET,
            "town: dep page is not a town interior ({} bytes): {}",
            page.size(),
            action_queue::util::body_preview(page));
        return ms::TownInteriorOutcome{.kind = ms::TownInteriorOutcome::Kind::NotTownPage};
    }
    return enter_town_building(ports, std::move(room), action.route, action.building);
}

// Sends no entrance request: the walk starts from the stored room, whose codes the first hop or
// the entry will use. `NotTownPage` here means that no usable room was stored.
ms::TownInteriorOutcome town_interior_move(const MovementPorts& ports, const kinds_transit::TownInteriorMove& action)
{
    auto held = cached_city_room(ports);
    if (!held)
    {
        return ms::TownInteriorOutcome{.kind = ms::TownInteriorOutcome::Kind::NotTownPage};
    }
    return enter_town_building(ports, std::move(held->room), action.route, action.building);
}

// Walks to the exit room, follows the exit link and judges the page that comes back. The room left
// is noted before the exit request, because telling a refusal from another landing depends on
// comparing it with the location held afterwards.
ms::TownInteriorOutcome town_exit(const MovementPorts& ports, const kinds_transit::TownExit& action)
{
    using Kind = ms::TownInteriorOutcome::Kind;
    auto held = cached_city_room(ports);
    if (!held)
    {
        return ms::TownInteriorOutcome{.kind = Kind::NotTownPage};
    }
    // Only the room is moved out of `held`; its kind and location are still read below when the
    // route is empty.
    auto walked = walk_interior_links(ports, std::move(held->room), action.route);
    if (auto* ended = std::get_if<ms::TownInteriorOutcome>(&walked))
    {
        return std::move(*ended);
    }
    const WalkedRoom& exit_room = std::get<WalkedRoom>(walked);
    // The hops are plain requests the page callbacks never see: the room the
    // exit leaves is the last hop's page, else the cached one.
    const auto leaving = exit_room.last_page ? location_of(*exit_room.last_page) : location_of(*held);
    // Looked up in the room the walk ended in, so a link that exists only in an earlier room of
    // the route counts as missing.
    const auto link = exit_room.room.go_links.find(action.exit_link);
    if (link == exit_room.room.go_links.end())
    {
        common::log::warn(
            LOG_TARGET,
            "town: exit link `{}` is not on the current room — stale catalog",
            action.exit_link);
        return link_missing(action.exit_link);
    }
    common::log::debug(LOG_TARGET, "town: exiting to the world via `{}`", action.exit_link);
    const auto kind =
        ports.fetch_lenient(ruzad_ived::page::button::button_link(action.exit_link, link->second), EXIT_SOURCE);
    if (!kind)
    {
        return town_failed("exit returned no classified page");
    }
    if (kind->variant == PageKind::Variant::Map)
    {
        common::log::debug(LOG_TARGET, "town: exited to the world map");
        return ms::TownInteriorOutcome{.kind = Kind::Arrived};
    }
    // A city page counts as a refusal only if the location is the one being left. A city page for
    // another quarter falls through to the general failure below, which names the kind of page.
    if (kind->variant == PageKind::Variant::City &&
        store::current_city_location(ports.movement->city_location) == leaving)
    {
        log_exit_refusal(ports, action.exit_link);
        return ms::TownInteriorOutcome{.kind = Kind::ExitRefused};
    }
    const std::string_view label = action_queue::util::page_kind_label(kind, "unknown");
    common::log::warn(LOG_TARGET, "town: exit did not return the map (landed on {})", label);
    return town_failed(fmt::format("exit landed on {} instead of the map", label));
}

// For island 3 and code "ab" this gives "main.php?get_id=16&act=3&sp=3&vcode=ab". The path is
// relative, and the caller turns it into a full address.
std::string planar_select_path(std::uint8_t island, std::string_view code)
{
    return fmt::format("main.php?get_id=16&act=3&sp={}&vcode={}", island, code);
}

// Gives the body of the answer or the text of the failure. A refusal by the gate still counts as a
// body, so the caller has to look at the page itself.
std::expected<std::string, std::string> select_planar_island(
    const MovementPorts& ports,
    std::uint8_t island,
    std::string_view code)
{
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, planar_select_path(island, code));
    return action_queue::util::get_body(ports.game, url, MOVEMENT_LABEL);
}

namespace
{

using ruzad_ived::page::building::PlanarGate;

// The pointer leads into `menu` and is valid only while that vector lives unchanged. It is null if
// the island is not listed.
const PlanarGate* gate_of(const std::vector<PlanarGate>& menu, std::uint8_t island)
{
    const auto it = std::ranges::find(menu, island, &PlanarGate::island_id);
    return it == menu.end() ? nullptr : &*it;
}

} // namespace

// Opens the gate, finds the island on its menu, sends the select request and expects the map in
// return. From the point where `end` is defined, every return goes through it, so that leaving the
// gate and reporting the window are not missed on any path.
ms::PlanarTransitOutcome planar_transit(const MovementPorts& ports, const kinds_transit::PlanarTransit& action)
{
    using Kind = ms::PlanarTransitOutcome::Kind;
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, action.path);
    common::log::debug(LOG_TARGET, "planar: entering gate -> {}", action_queue::util::redact_vcode(url));
    auto got = action_queue::util::game_get(ports.game, url, MOVEMENT_LABEL);
    if (auto failure = request_failure<ms::PlanarTransitOutcome>(got))
    {
        return std::move(*failure);
    }
    const std::string raw = std::move(std::get<action_queue::util::GetBody>(got).bytes);
    const PageKind kind = ruzad_ived::page::classify_page(url, raw);
    // Returns before `end` exists, so an interruption neither leaves a page nor reports anything
    // about the island.
    if (dep_interrupted("planar", kind, raw.size()))
    {
        return ms::PlanarTransitOutcome{.kind = Kind::Interrupted};
    }
    // The page the character stands on while the jump has not happened.
    std::optional<std::string> gate_page;
    // If the entrance answered with the map, there is no gate page to leave, and `gate_page` stays
    // empty.
    if (kind.variant != PageKind::Variant::Map)
    {
        gate_page = raw;
    }
    // Captures by reference, so it leaves whichever page `gate_page` holds when it is called, not
    // the first one. A new early return below must also go through it.
    const auto end = [&](ms::PlanarTransitOutcome outcome) {
        if (outcome.kind != Kind::Arrived && gate_page)
        {
            ports.leave_page(PLANAR_LABEL, *gate_page);
        }
        // Only these two outcomes say whether the island's window was open. A failed request, a
        // wrong page or an unlisted island proves nothing about it and is not reported.
        if (outcome.kind == Kind::Arrived || outcome.kind == Kind::Closed)
        {
            island::push_planar_outcome(
                ports.movement->island.sender,
                action.island,
                outcome.kind == Kind::Arrived,
                outcome.remaining_sec);
        }
        return outcome;
    };
    const auto menu = ruzad_ived::page::building::read_planar_menu(raw);
    if (!menu)
    {
        common::log::warn(
            LOG_TARGET,
            "planar: dep page is not a planar gate menu ({}) ({} bytes): {}",
            menu.error().text(),
            raw.size(),
            action_queue::util::body_preview(raw));
        return end(ms::PlanarTransitOutcome{.kind = Kind::NotPlanarMenu});
    }
    const PlanarGate* gate = gate_of(*menu, action.island);
    if (gate == nullptr)
    {
        // Collected only for the warning; an island 3 with 120 seconds shows as "#3 (120s)".
        std::vector<std::string> offers;
        for (const PlanarGate& offered : *menu)
        {
            offers.push_back(fmt::format("#{} ({}s)", offered.island_id, offered.value));
        }
        common::log::warn(
            LOG_TARGET,
            "planar: island {} not on the gate menu; offers: {}",
            action.island,
            fmt::join(offers, ", "));
        return end(ms::PlanarTransitOutcome{.kind = Kind::DestinationUnavailable});
    }
    const std::uint32_t window = gate->value;
    // Both are needed for a jump: time left and a code to send. An island with 90 seconds but no
    // code is treated as closed too.
    if (window == 0 || !gate->code)
    {
        common::log::debug(LOG_TARGET, "planar: island {} window is closed ({}s left)", action.island, window);
        return end(ms::PlanarTransitOutcome{.kind = Kind::Closed, .island_id = action.island});
    }
    common::log::debug(LOG_TARGET, "planar: selecting island {}", action.island);
    auto answer = select_planar_island(ports, action.island, *gate->code);
    if (!answer)
    {
        return end(ms::PlanarTransitOutcome{.kind = Kind::Failed, .text = std::move(answer.error())});
    }
    // An answer that reads as a gate menu means that the jump did not happen, although the request
    // itself succeeded.
    if (const auto again = ruzad_ived::page::building::read_planar_menu(*answer))
    {
        common::log::info(
            LOG_TARGET,
            "planar: island {} select refused — the gate re-served its menu; retrying with its fresh code",
            action.island);
        // Must be set before the retry, which overwrites `answer`; on a failure the newest menu is
        // then the page to leave.
        gate_page = *answer;
        const PlanarGate* fresh = gate_of(*again, action.island);
        // If the new menu has no code for the island, `answer` stays that menu and goes on to
        // `land_on_map`. The retry happens once: a second menu is not read for another code.
        if (fresh != nullptr && fresh->code)
        {
            answer = select_planar_island(ports, action.island, *fresh->code);
            if (!answer)
            {
                return end(ms::PlanarTransitOutcome{.kind = Kind::Failed, .text = std::move(answer.error())});
            }
        }
    }
    auto landed = land_on_map(ports, "planar", "select response", *answer);
    if (!landed)
    {
        // The last answer may be a building page that `gate_page` does not hold yet, for example
        // after the retry. Taking it over makes `end` leave from the page now shown; for any other
        // answer the earlier page is kept.
        if (ruzad_ived::page::button::read_building_page(*answer))
        {
            gate_page = *answer;
        }
        return end(ms::PlanarTransitOutcome{.kind = Kind::Failed, .text = std::move(landed.error())});
    }
    common::log::debug(LOG_TARGET, "planar: arrived at ({},{}), window {}s", landed->x, landed->y, window);
    // `window` is the value from the first menu, even if the jump was made with the code of the
    // second.
    return end(
        ms::PlanarTransitOutcome{.kind = Kind::Arrived, .x = landed->x, .y = landed->y, .remaining_sec = window});
}

} // namespace rozuz_ovezoz::plugins::movement::executor
