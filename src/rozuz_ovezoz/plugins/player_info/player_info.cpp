/*
 * Reads the character's tiredness and effects out of page bodies and keeps the own session fresh
 * in the background. A page callback decodes the body, reads one thing from it, passes that to its
 * port and then emits an event; a page without it changes nothing. The worker loops over its
 * ports, and its marker step leads to `renew_session_marker`, which works on snapshots of the
 * cookie jar and hands the changed jar on to be written.
 */
#include "rozuz_ovezoz/plugins/player_info/player_info.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/player_info/player_info.hpp"

namespace rozuz_ovezoz::plugins::player_info
{

namespace
{

namespace cookies = proxy_state::cookies;
namespace reader = ruzad_ived::plugins::player_info;

// Accepts one leading "+" and then ASCII digits only: "+12" gives 12, while "++12", "12a" and "+"
// give none.
std::optional<std::uint64_t> marker_value(std::string_view value)
{
    if (value.starts_with('+'))
    {
        value.remove_prefix(1);
    }
    if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return std::nullopt;
    }
    return ruzad_ived::page::text::parse_decimal(value, std::numeric_limits<std::uint64_t>::max());
}

// Tells whether a cookie of this domain applies to the host; an unknown kind applies to none.
bool domain_matches(const cookies::CookieDomain& domain, const std::string& host)
{
    switch (domain.kind)
    {
        case cookies::CookieDomain::Kind::HostOnly:
            return domain.domain == host;
        case cookies::CookieDomain::Kind::Suffix:
            // The dot before the suffix must be there: for domain "b.c", host "a.b.c" has '.' at
            // index 5 - 3 - 1 = 1 and matches, while "ab.c" has 'a' at index 0 and does not. The
            // size test comes first because the index would wrap around for a host no longer than
            // the domain.
            return host == domain.domain || (host.size() > domain.domain.size() && host.ends_with(domain.domain) &&
                                             host[host.size() - domain.domain.size() - 1] == '.');
        default:
            return false;
    }
}

} // namespace

void on_tiredness_page(const PageCallbackPorts& ports, std::string_view body)
{
    const std::string page = ruzad_ived::page::text::decode_cp1251(body);
    const auto tiredness = reader::read_tiredness(page);
    if (!tiredness)
    {
        return;
    }
    // Recorded before the event goes out, so whoever reacts to the event comes after the state's
    // update.
    ports.record_tiredness(*tiredness);
    stores::player_state::emit_player_tiredness(*ports.sink, *tiredness);
}

void on_effects_page(const PageCallbackPorts& ports, std::string_view body)
{
    const std::string page = ruzad_ived::page::text::decode_cp1251(body);
    const auto effects = reader::read_page_effects(page);
    if (!effects)
    {
        return;
    }
    // An effects list that was read but is empty still gets here, so the watch and the event's
    // listeners can learn that no effects are left.
    ports.observe_effects(*effects);
    nlohmann::json payload = nlohmann::json::object();
    json_insert_effects_list(payload, *effects);
    events::event_sink::emit_event(*ports.sink, EFFECTS_EVENT, payload);
}

void json_insert_effects_list(nlohmann::json& out, std::span<const ActiveEffect> effects)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& effect : effects)
    {
        list.push_back(
            {{"code", effect.code}, {"name", effect.name}, {"size", effect.size}, {"leftSec", effect.left_sec}});
    }
    // `out` must be an object or null. An earlier "effects" is replaced, and an empty span writes
    // an empty array.
    out["effects"] = std::move(list);
}

std::optional<std::uint64_t> marker_deadline(std::span<const cookies::StoredCookie> all)
{
    std::optional<std::uint64_t> best;
    for (const auto& stored : all)
    {
        if (stored.cookie.name != MARKER_COOKIE)
        {
            continue;
        }
        // Unreadable values are passed over, and domain and path play no part: the largest number
        // in the whole jar counts.
        if (const auto value = marker_value(stored.cookie.value); value && (!best || *value > *best))
        {
            best = value;
        }
    }
    return best;
}

void persist_renewed_jar(proxy_state::ProxyState& state)
{
    if (auto saved = proxy_state::save_cookies(state); !saved)
    {
        common::log::warn(LOG_TARGET, "session marker: persisting the renewed jar failed: {}", saved.error());
    }
}

void renew_session_marker(const MarkerPorts& ports)
{
    const std::optional<std::uint64_t> seen = marker_deadline(ports.jar->snapshot());
    // With now at 1000000 the limit is 1003600: a marker of 1003601 is left alone, one of 1003600
    // is renewed. The sum is held at zero or above because a negative one would turn into a huge
    // unsigned number in the cast.
    if (seen && static_cast<std::uint64_t>(std::max<std::int64_t>(0, ports.now + MARKER_MARGIN_SEC)) < *seen)
    {
        return;
    }
    auto url = http::parse_url(ports.main_base + "/");
    if (!url)
    {
        common::log::warn(LOG_TARGET, "session marker: renew failed: marker url: {}", url.error());
        return;
    }
    const std::vector<cookies::StoredCookie> now_held = ports.jar->snapshot();
    // The jar is shared, so a maximum that differs from the first snapshot means another caller
    // has changed the marker meanwhile. This second snapshot is also the one the expiries below
    // are chosen from.
    if (marker_deadline(now_held) != seen)
    {
        common::log::debug(MARKER_TARGET, "session marker: already renewed by another caller; skipping");
        return;
    }
    // The deadline is the cookie's value, not an expiry attribute: 1000000 becomes 1086400.
    const std::int64_t deadline = ports.now + MARKER_LIFETIME_SEC;
    // The new marker goes in first (in place of the host's own "/" one); the
    // domain-wide ones that apply to the address then expire.
    std::vector<std::string> changes{fmt::format("{}={}; Path=/", MARKER_COOKIE, deadline)};
    for (const auto& stored : now_held)
    {
        // Only domain-wide markers at "/" are expired. The host's own one is replaced by the new
        // cookie, and markers on other paths or for other hosts stay.
        if (stored.cookie.name == MARKER_COOKIE && stored.path.text == "/" &&
            stored.domain.kind == cookies::CookieDomain::Kind::Suffix && domain_matches(stored.domain, url->host))
        {
            changes.push_back(fmt::format("{}=; Domain={}; Path=/; Max-Age=0", MARKER_COOKIE, stored.domain.domain));
        }
    }
    ports.jar->accept(*url, changes);
    const auto after = marker_deadline(ports.jar->snapshot());
    // Every readable marker seen above was at most an hour ahead, below the new deadline, so the
    // maximum equals the deadline once the jar has taken the cookie. An empty result differs too
    // and counts as refused.
    if (after != static_cast<std::uint64_t>(deadline))
    {
        common::log::warn(LOG_TARGET, "session marker: renew failed: marker insert: the jar refused the cookie");
        return;
    }
    common::log::info(MARKER_TARGET, "session marker renewed, deadline now {}", deadline);
    // Reached only with the new marker confirmed in the jar; an unset `persist` leaves the renewal
    // in memory.
    if (ports.persist)
    {
        ports.persist();
    }
}

void run_player_info_worker(const WorkerPorts& ports)
{
    common::log::info(LOG_TARGET, "player_info refresh worker started");
    for (;;)
    {
        // Asked once per cycle, so the work and the pause after it follow the same answer even if
        // the session ends in between. The first cycle runs at once, without a pause.
        const bool live = ports.session_live();
        if (live)
        {
            ports.renew_marker();
            // A closed queue is tried again next cycle.
            (void)ports.fetch_self_info();
        }
        if (!ports.sleep(live ? LIVE_DELAY : IDLE_DELAY))
        {
            return;
        }
    }
}

} // namespace rozuz_ovezoz::plugins::player_info
