/*
 * Looks up another player's card in two steps, nick to id and id to card, and checks that the card
 * really belongs to the nick. `fetch_player_card` takes the id from the caller, else from the
 * cache, else from a request, and always requests the card itself. Its requests go through the
 * `get` port, for which `player_info_get` provides the retries. An id is cached before its card is
 * seen, so the later checks take it out again when the card disproves it.
 */
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"

#include <algorithm>

#include "common/cp1251.hpp"
#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace rozuz_ovezoz::plugins::player_info::card
{

namespace
{

namespace text = ruzad_ived::page::text;
namespace info = ruzad_ived::plugins::player_info::page::player_info;

// The id is appended without any encoding, so it must already be fit for an address.
std::string info_path(std::string_view id)
{
    std::string path = "modules/api/info.cgi?playerid=";
    path += id;
    path += "&info=1&hmu=1&effects=1";
    return path;
}

// For log lines only: the parsers are given the raw body.
std::string body_text(std::string_view body)
{
    return common::debug_text::quoted(text::trim(common::cp1251::decode_windows_1251(body)));
}

// Counts a lookup in flight for as long as it lives.
class LookupInFlight
{
public:
    // A null counter is allowed and makes the object do nothing.
    explicit LookupInFlight(std::atomic<std::uint64_t>* counter)
        : counter_(counter)
    {
        if (counter_ != nullptr)
        {
            counter_->fetch_add(1);
        }
    }

    ~LookupInFlight()
    {
        // Runs on every way out of the lookup, early error returns included, so the count cannot
        // stay raised.
        if (counter_ != nullptr)
        {
            counter_->fetch_sub(1);
        }
    }

    // A copy would subtract a second time for a single addition, and the unsigned counter would
    // wrap below zero.
    LookupInFlight(const LookupInFlight&) = delete;
    LookupInFlight& operator=(const LookupInFlight&) = delete;

private:
    std::atomic<std::uint64_t>* counter_;
};

} // namespace

std::expected<std::string, std::string> player_info_get(
    const http::Client& client,
    const std::string& url,
    std::string_view label,
    const rt::StopToken& stop)
{
    // Three pauses give the attempts 0 to 3, four tries in all; attempt 1 waits 200 ms, attempt 3
    // waits 1000 ms, and the pauses add up to 1.7 s at most.
    constexpr std::size_t LAST_ATTEMPT = CARD_RETRY_PAUSES.size();
    std::string last;
    for (std::size_t attempt = 0; attempt <= LAST_ATTEMPT; ++attempt)
    {
        if (attempt > 0)
        {
            const auto pause = CARD_RETRY_PAUSES[attempt - 1];
            common::log::info(
                LOG_TARGET,
                "fetch_player_info: {} retry {}/{} after {} (last: {})",
                label,
                attempt,
                LAST_ATTEMPT,
                common::debug_text::value(pause),
                last);
            // A stop during the pause ends the retries. `last` is already set by then, since a
            // pause only follows a failed try.
            if (!rt::sleep_for(pause, stop))
            {
                break;
            }
        }
        common::log::debug(LOG_TARGET, "fetch_player_info: GET {} {} (attempt {})", label, url, attempt + 1);
        http::Request request;
        request.url = url;
        request.timeout = CARD_REQUEST_TIMEOUT;
        // The token goes into the request as well, not only into the pauses between tries.
        request.stop = stop;
        auto response = client.send(std::move(request));
        if (!response)
        {
            const std::string error = http::describe_http_error(response.error());
            last = "сеть: " + error;
            common::log::warn(LOG_TARGET, "fetch_player_info: {} transport error: {}", label, error);
            continue;
        }
        const int status = response->status();
        // Read before the status is judged, so that the log line for an error status can show the
        // reply's text. If the read fails too, the status is what gets reported and the logged
        // body is empty.
        auto body = response->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
        // Every status outside 200 to 299 is retried alike, a 404 just as a 503.
        if (status < 200 || status > 299)
        {
            common::log::warn(
                LOG_TARGET,
                "fetch_player_info: {} returned HTTP {} (body={})",
                label,
                http::status_text(status),
                body_text(body ? *body : std::string()));
            last = "HTTP " + http::status_text(status);
            continue;
        }
        if (!body)
        {
            const std::string error = http::describe_http_error(body.error());
            last = "чтение: " + error;
            common::log::warn(LOG_TARGET, "fetch_player_info: {} read error: {}", label, error);
            continue;
        }
        common::log::info(
            LOG_TARGET,
            "fetch_player_info: {} HTTP {}, {} bytes",
            label,
            http::status_text(status),
            body->size());
        // Success here means a 2xx status and a complete read; whether the content makes sense is
        // for the caller's parser to say.
        return std::move(*body);
    }
    return std::unexpected(std::move(last));
}

namespace
{

// The trimmed text when it is all digits (and not the game's "0", no one).
std::optional<std::string> plain_id(std::string_view given)
{
    // " 123 " gives "123" and "007" stays "007", as the text is kept and not converted; "12a",
    // "-5" and blank text give none.
    const std::string_view id = text::trim(given);
    const bool digits = !id.empty() && std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || id == "0")
    {
        return std::nullopt;
    }
    return std::string(id);
}

} // namespace

std::string getid_path(std::string_view nick)
{
    return "modules/api/getid.cgi?" + ruzad_ived::page::util::url_encode_cp1251(nick, std::nullopt);
}

std::expected<PlayerCard, std::string> fetch_player_card(
    const CardPorts& ports,
    std::string_view nick,
    std::optional<std::string_view> given)
{
    // Held until the function returns, so the whole lookup counts as one, even when two requests
    // of four tries each are made underneath.
    const LookupInFlight in_flight(ports.in_flight);
    if (ports.request_storm != nullptr)
    {
        proxy_state::request_window::note_upstream_request(*ports.request_storm, "player_info card");
    }
    common::log::info(
        LOG_TARGET,
        "fetch_player_info: start nick={} cached_id={}",
        nick,
        given ? std::string(*given) : std::string("<none>"));
    std::string id;
    // The id goes into the address as it is: only a plain number may, and
    // anything else is no id at all, so the nick is looked up instead.
    std::optional<std::string> caller = given ? plain_id(*given) : std::nullopt;
    // A usable id from the caller wins over the cache and replaces what the cache holds for this
    // nick.
    if (caller)
    {
        id = std::move(*caller);
        common::log::info(LOG_TARGET, "fetch_player_info: using caller id {} (skipping getid.cgi)", id);
        if (ports.ids != nullptr)
        {
            id_cache::remember_player_id(*ports.ids, nick, id);
        }
    }
    else if (auto remembered = ports.ids != nullptr ? id_cache::lookup_player_id(*ports.ids, nick) : std::nullopt)
    {
        // Not stored again: use does not make an entry younger, so it can still be the next to be
        // dropped from a full cache.
        id = std::move(*remembered);
        common::log::info(LOG_TARGET, "fetch_player_info: using remembered id {} (skipping getid.cgi)", id);
    }
    else
    {
        auto body = ports.get(ports.url(getid_path(nick)), "getid.cgi");
        if (!body)
        {
            // The request's own error is passed on, which keeps a network failure apart from a
            // nick that does not exist.
            return std::unexpected(std::move(body.error()));
        }
        auto resolved = info::read_getid_reply(*body);
        if (!resolved)
        {
            common::log::warn(
                LOG_TARGET,
                "fetch_player_info: getid.cgi did not resolve nick={}: {} (body={})",
                nick,
                ruzad_ived::plugins::player_info::page::self_info::info_reply_error_name(resolved.error()),
                body_text(*body));
            // Nothing was stored for the nick on this path, so there is nothing to forget.
            return std::unexpected(std::string(NOT_FOUND_TEXT));
        }
        id = std::move(*resolved);
        common::log::info(LOG_TARGET, "fetch_player_info: getid.cgi resolved nick={} -> id={}", nick, id);
        if (ports.ids != nullptr)
        {
            id_cache::remember_player_id(*ports.ids, nick, id);
        }
    }
    auto body = ports.get(ports.url(info_path(id)), "info.cgi");
    if (!body)
    {
        // The id stays cached: a failed request says nothing against it, and the next lookup can
        // skip getid.cgi.
        return std::unexpected(std::move(body.error()));
    }
    auto card = info::parse_player_info(*body);
    if (!card)
    {
        common::log::warn(
            LOG_TARGET,
            "fetch_player_info: info.cgi parse failed for {} (id={}): {} (body={})",
            nick,
            id,
            ruzad_ived::plugins::player_info::page::self_info::info_reply_error_name(card.error()),
            body_text(*body));
        // Without this, each later lookup without a caller id would take the same id from the
        // cache again; forgetting it sends the next one back to getid.cgi.
        if (ports.ids != nullptr)
        {
            id_cache::forget_player_id(*ports.ids, nick);
        }
        return std::unexpected(std::string(UNREADABLE_TEXT));
    }
    if (!ruzad_ived::page::names::names_match(card->nick, nick))
    {
        // The id led to someone else: never hand out another player's card.
        common::log::warn(
            LOG_TARGET,
            "fetch_player_info: info.cgi gave the card of {} for nick={} (id={}); forgetting the id",
            card->nick,
            nick,
            id);
        if (ports.ids != nullptr)
        {
            id_cache::forget_player_id(*ports.ids, nick);
        }
        return std::unexpected(std::string(NOT_FOUND_TEXT));
    }
    // The id that was asked for is set on the card, whatever the parser left in that field.
    card->id = id;
    common::log::info(
        LOG_TARGET,
        "fetch_player_info: done nick={} id={} level={} clan={} online={} fight={}",
        common::debug_text::quoted(card->nick),
        card->id,
        card->level,
        common::debug_text::quoted(card->clan_name),
        card->online,
        common::debug_text::value(card->fight_id));
    return std::move(*card);
}

} // namespace rozuz_ovezoz::plugins::player_info::card
