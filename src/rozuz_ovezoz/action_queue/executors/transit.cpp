// The transits through towns: a city crossed from its entrance to the map,
// and a town interior walked room by room into one of its buildings.

#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/movement.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::action_queue::executors::movement
{

namespace
{

namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace city = ruzad_ived::page::city;
using engine::context::EngineContext;
using ruzad_ived::page::PageKind;

constexpr std::string_view LABEL = "movement";
constexpr std::string_view TOWN_SOURCE = "town-interior";
constexpr std::string_view NOT_BUILT = "no executor for this transit in this build";

// The outcome of a failed request of either kind, with its text.
template <class Outcome>
std::optional<Outcome> request_failure(util::GetOutcome& got)
{
    // The text is moved out of the outcome, which is spent after a failure. A body is left
    // untouched, so after nullopt the callers can take GetBody from it.
    if (auto* transient = std::get_if<util::GetTransient>(&got))
    {
        return Outcome{.kind = Outcome::Kind::Unavailable, .text = std::move(transient->text)};
    }
    if (auto* rejected = std::get_if<util::GetRejected>(&got))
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

// The text names what was not found, either a planned link or the building's own marker from
// enter_town_building.
ms::TownInteriorOutcome link_missing(std::string go)
{
    return ms::TownInteriorOutcome{.kind = ms::TownInteriorOutcome::Kind::LinkMissing, .text = std::move(go)};
}

// Walks the planned links from the room; the last page's room, or the
// outcome that ended the walk.
std::variant<city::CityLinks, ms::TownInteriorOutcome> walk_interior_links(
    EngineContext& context,
    city::CityLinks room,
    const std::vector<std::string>& plan)
{
    // Each link is looked up in the room served by the hop before it, because the value that goes
    // into its URL comes from that page. With the plan {a, b}, a is sought in the starting room
    // and b in the page that a returned. An empty plan returns the starting room as it came.
    for (const std::string& go : plan)
    {
        auto hop = interior_hop(context, room, go);
        // A link absent from the room is kept apart from a failed request: the first ends as
        // LinkMissing with the link's name, the second as Failed with the request's text.
        if (auto* stale = std::get_if<HopStale>(&hop))
        {
            return link_missing(std::move(stale->go));
        }
        if (auto* failed = std::get_if<HopFailed>(&hop))
        {
            return town_failed(std::move(failed->text));
        }
        // The new page is not checked for being a room. If it has no links, the next hop finds
        // nothing and ends the walk as LinkMissing.
        room = city::parse_city_links(std::get<HopPage>(hop).bytes);
    }
    return room;
}

// Enters the building from the room the plan ends in.
ms::TownInteriorOutcome enter_town_building(
    EngineContext& context,
    city::CityLinks start,
    const std::vector<std::string>& plan,
    const ms::BuildingEnter& enter)
{
    // The starting room is moved into the walk, so from here on only the room it returns may be
    // used.
    auto walked = walk_interior_links(context, std::move(start), plan);
    if (auto* ended = std::get_if<ms::TownInteriorOutcome>(&walked))
    {
        return std::move(*ended);
    }
    const auto& room = std::get<city::CityLinks>(walked);
    const auto path = city::building_entry_url(room_target(enter), room);
    if (!path)
    {
        // A Build target is marked with a prefix so that it can be told from a code: Build with
        // text 12 gives "build:12", Code with text shop gives "shop".
        std::string missing =
            enter.kind == ms::BuildingEnter::Kind::Build ? "build:" + enter.text : std::string(enter.text);
        common::log::warn(LOG_TARGET, "town: building `{}` is not on the current room — stale catalog", missing);
        return link_missing(std::move(missing));
    }
    common::log::debug(LOG_TARGET, "town: entering building {}", target_text(enter));
    // Only the kind of the resulting page is used here, not its bytes, and that kind alone decides
    // the outcome below.
    const auto kind = proxy::self_fetch::fetch_page_via_proxy_lenient(context, *path, TOWN_SOURCE);
    if (!kind)
    {
        return town_failed("building enter returned no classified page");
    }
    // Map and City are the two kinds that mean the character did not get in. Any other classified
    // kind counts as arrival, so a further refusal page would need its own test before the end.
    if (kind->variant == PageKind::Variant::Map)
    {
        common::log::warn(LOG_TARGET, "town: building enter bounced back to the map");
        return town_failed("building enter bounced back to the map");
    }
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

// Follows one named link of the room and returns the raw page. HopStale means that nothing was
// sent, HopFailed that the request was rejected or kept failing; the callers turn these into their
// own outcomes.
HopOutcome interior_hop(EngineContext& context, const city::CityLinks& room, const std::string& go)
{
    const auto link = room.go_links.find(go);
    if (link == room.go_links.end())
    {
        common::log::warn(LOG_TARGET, "interior: planned link `{}` is not on the current room — stale sequence", go);
        return HopStale{go};
    }
    // The value stored beside the link's name comes from the current page and becomes part of the
    // URL. The URL is built once, so every attempt repeats the same request.
    const std::string url =
        upstream::hosts::upstream_url(*context.upstream_hosts, ruzad_ived::page::button::button_link(go, link->second));
    common::log::debug(LOG_TARGET, "interior: following link `{}`", go);
    const rt::StopToken stop = engine::context::stop_token_of(context);
    std::string last;
    // Only a transient failure leads to another round; a body or a rejection returns at once. If
    // HOP_ATTEMPTS were 3, a lasting outage would cost three requests with two pauses between
    // them.
    for (std::uint32_t attempt = 1; attempt <= HOP_ATTEMPTS; ++attempt)
    {
        auto got = util::game_get(context, url, LABEL);
        if (auto* body = std::get_if<util::GetBody>(&got))
        {
            return HopPage{std::move(body->bytes)};
        }
        if (auto* rejected = std::get_if<util::GetRejected>(&got))
        {
            return HopFailed{std::move(rejected->text)};
        }
        // Body and rejection have returned by now, so the outcome is the transient one and
        // std::get cannot throw. The text is kept for the warning and for the final failure.
        last = std::move(std::get<util::GetTransient>(got).text);
        // No pause follows the last attempt, since there is nothing left to wait for.
        if (attempt < HOP_ATTEMPTS)
        {
            common::log::warn(
                LOG_TARGET,
                "interior: hop `{}` hit a server outage (attempt {}/{}), retrying: {}",
                go,
                attempt,
                HOP_ATTEMPTS,
                last);
            // The pause takes the context's stop token, and a false result gives up the remaining
            // attempts. The hop then fails with the text of the last outage.
            if (!rt::sleep_for(util::RETRY_PAUSE, stop))
            {
                return HopFailed{std::move(last)};
            }
        }
    }
    common::log::warn(LOG_TARGET, "interior: hop `{}` failed after {} attempts: {}", go, HOP_ATTEMPTS, last);
    return HopFailed{std::move(last)};
}

// Crosses a city in three stages: one request for the entrance page, one interior_hop per planned
// link, then land_on_map on the page that came last. Only the hops are retried here; a transient
// failure of the entrance request returns Unavailable at once.
ms::CityTransitOutcome city_transit(EngineContext& context, const CityTransit& action)
{
    using Kind = ms::CityTransitOutcome::Kind;
    const std::string url = upstream::hosts::upstream_url(*context.upstream_hosts, action.path);
    // The path may carry a vcode, so the URL is logged only in its redacted form.
    common::log::debug(LOG_TARGET, "city: entering -> {}", util::redact_vcode(url));
    auto got = util::game_get(context, url, LABEL);
    if (auto failure = request_failure<ms::CityTransitOutcome>(got))
    {
        return std::move(*failure);
    }
    std::string page = std::move(std::get<util::GetBody>(got).bytes);
    // The page is parsed at the start of a round, so the one from the last hop is never read as a
    // room. With two hops, the entrance page and the first hop's page are rooms and the second
    // hop's page goes to land_on_map. Without hops the entrance page goes there directly, and the
    // city check below does not run.
    for (std::size_t i = 0; i < action.hops.size(); ++i)
    {
        const city::CityLinks room = city::parse_city_links(page);
        // Only the entrance page can show that this is no city at all, and only when it has
        // neither kind of link. A later page without links ends as LinkMissing in interior_hop.
        if (i == 0 && room.go_links.empty() && room.build_links.empty())
        {
            common::log::warn(
                LOG_TARGET,
                "city: dep page is not a city interior ({} bytes): {}",
                page.size(),
                util::body_preview(page));
            return ms::CityTransitOutcome{.kind = Kind::NotCityPage};
        }
        auto hop = interior_hop(context, room, action.hops[i]);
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
    // The landing is read from the exit page itself, and the coordinates reported on arrival are
    // those it returns.
    auto landed = land_on_map(context, page);
    if (!landed)
    {
        return ms::CityTransitOutcome{.kind = Kind::UnexpectedResponse, .text = "exit response" + landed.error()};
    }
    common::log::debug(LOG_TARGET, "city: exited at ({},{})", landed->x, landed->y);
    return ms::CityTransitOutcome{.kind = Kind::Arrived, .x = landed->x, .y = landed->y};
}

// Enters the town with one request, then leaves the walk and the building's entry to
// enter_town_building. The entrance page is parsed and checked even for an empty route, because
// the building is then sought in that first room.
ms::TownInteriorOutcome town_interior_transit(EngineContext& context, const TownInteriorTransit& action)
{
    const std::string url = upstream::hosts::upstream_url(*context.upstream_hosts, action.path);
    common::log::debug(LOG_TARGET, "town: entering -> {}", util::redact_vcode(url));
    auto got = util::game_get(context, url, LABEL);
    if (auto failure = request_failure<ms::TownInteriorOutcome>(got))
    {
        return std::move(*failure);
    }
    // This refers into the request's outcome, which has to stay alive and unmoved until the
    // preview below is logged.
    const std::string& page = std::get<util::GetBody>(got).bytes;
    city::CityLinks room = city::parse_city_links(page);
    if (room.go_links.empty() && room.build_links.empty())
    {
        common::log::warn(
            LOG_TARGET,
            "town: dep page is not a town interior ({} bytes): {}",
            page.size(),
            util::body_preview(page));
        return ms::TownInteriorOutcome{.kind = ms::TownInteriorOutcome::Kind::NotTownPage};
    }
    return enter_town_building(context, std::move(room), action.route, action.building);
}

ms::TownInteriorOutcome town_interior_move(EngineContext&, const TownInteriorMove&)
{
    return town_failed(std::string(NOT_BUILT));
}

ms::TownInteriorOutcome town_exit(EngineContext&, const TownExit&)
{
    return town_failed(std::string(NOT_BUILT));
}

ms::PlanarTransitOutcome planar_transit(EngineContext&, const PlanarTransit&)
{
    return ms::PlanarTransitOutcome{.kind = ms::PlanarTransitOutcome::Kind::Failed, .text = std::string(NOT_BUILT)};
}

} // namespace rozuz_ovezoz::action_queue::executors::movement
