/*
 * Fetches game pages and posts forms for modules, turning transport errors into a failed reply. A
 * page fetch may first have to pass a shared time floor, then goes either straight to the game
 * host or through the local proxy, which alone reports the kind of page it landed on. Form posts
 * skip the floor.
 */
#include "rozuz_ovezoz/action_queue/executors/fetch.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::action_queue::executors::fetch
{

namespace
{

// Checks the floor and stamps it when the fetch may go; false refuses.
bool pass_floor(const FetchPorts& ports, const items_kinds::FetchFloor& action)
{
    // Held until return, so the check and the stamp are one step and two fetches sharing a floor
    // cannot both pass on the same old time.
    auto last = rozuz_ovezoz::locks::lock_named(*action.floor, items_kinds::FETCH_FLOOR_SLOT);
    const rt::Instant now = rt::Clock::now();
    // With a floor of 1 s, a fetch 0.4 s after the stamp is refused and one at exactly 1 s may go.
    // A refusal leaves the stamp alone, so repeated early tries do not lengthen the wait.
    if (last->has_value() && (now < **last || now - **last < FLOOR))
    {
        common::log::debug(LOG_TARGET, "module-fetch: {} refused — sooner than the floor after the last", action.path);
        return false;
    }
    const bool busy = !ports.character_idle() || ports.map_cooldown_running();
    if (busy)
    {
        common::log::debug(LOG_TARGET, "module-fetch: {} refused — the session is busy", action.path);
        return false;
    }
    *last = now;
    return true;
}

} // namespace

items_kinds::FetchReply fetch_floor(const FetchPorts& ports, items_kinds::FetchFloor& action)
{
    if (action.floor && !pass_floor(ports, action))
    {
        return items_kinds::FetchRefused{};
    }
    if (action.direct)
    {
        const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, util::with_cache_buster(action.path));
        auto body = util::get_body(ports.game, url, FETCH_LABEL);
        if (!body)
        {
            return items_kinds::FetchFailed{std::move(body.error())};
        }
        return items_kinds::FetchedPage{
            .text = action.want_text ? std::optional(std::move(*body)) : std::nullopt,
            .page = {}};
    }
    // The floor also selects how the proxy judges the page, so adding or dropping it changes more
    // than timing.
    const auto mode = action.floor ? proxy::self_fetch::FetchMode::Page : proxy::self_fetch::FetchMode::NotLogin;
    auto fetched = ports.via_proxy(action.path, mode);
    if (fetched.status < 200 || fetched.status > 299)
    {
        return items_kinds::FetchFailed{fmt::format("the game answered {}", fetched.status)};
    }
    if (fetched.body.empty())
    {
        return items_kinds::FetchFailed{
            fmt::format("an empty page (landing {})", util::page_kind_label(fetched.page, "unknown"))};
    }
    return items_kinds::FetchedPage{
        .text = action.want_text ? std::optional(std::move(fetched.body)) : std::nullopt,
        .page = fetched.page,
    };
}

items_kinds::FetchReply module_fetch(const util::GamePorts& game, items_kinds::ModuleFetch& action)
{
    const std::string path = util::with_cache_buster(action.path);
    // An absent body is posted as an empty form.
    auto posted = util::post_form_tagged(game, path, action.body.value_or(std::string()), FETCH_LABEL);
    if (!posted)
    {
        return items_kinds::FetchFailed{std::move(posted.error())};
    }
    return items_kinds::FetchedPage{.text = std::move(*posted), .page = {}};
}

} // namespace rozuz_ovezoz::action_queue::executors::fetch
