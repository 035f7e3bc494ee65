/*
 * Fetches a player's card in two stages: first an id for the nick, then the card for that id. The
 * id comes from the caller, else from the cache, else from a getid.cgi request, and the first
 * source that applies is final. Ids from the caller or from getid.cgi pass the same reader and are
 * cached before the card is requested. A card that cannot be parsed removes the cached id again,
 * so the cache corrects itself over later calls.
 */
#include "rozuz_ovezoz/plugins/player_info/card.hpp"

#include "common/cp1251.hpp"
#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/util.hpp"

namespace rozuz_ovezoz::plugins::player_info::card
{

namespace
{

namespace text = ruzad_ived::page::text;
namespace info = ruzad_ived::page::player_info;

std::string info_path(std::string_view id)
{
    std::string path = "modules/api/info.cgi?playerid=";
    path += id;
    path += "&info=1&hmu=1&effects=1";
    return path;
}

// Makes a raw reply fit for a log line: decoded from Windows-1251, trimmed, then quoted.
std::string body_text(std::string_view body)
{
    return common::debug_text::quoted(text::trim(common::cp1251::decode_windows_1251(body)));
}

} // namespace

std::string getid_path(std::string_view nick)
{
    return "modules/api/getid.cgi?" + ruzad_ived::plugins::util::url_encode_cp1251(nick, std::nullopt);
}

std::expected<PlayerCard, std::string> fetch_player_card(
    const CardPorts& ports,
    std::string_view nick,
    std::optional<std::string_view> given)
{
    common::log::info(
        LOG_TARGET,
        "fetch_player_info: start nick={} cached_id={}",
        nick,
        given ? std::string(*given) : std::string("<none>"));
    std::string id;
    // A blank id counts as not given, so "  " goes on to the cache and getid.cgi.
    if (given && !text::is_blank(*given))
    {
        // The id goes into the address as it is: only a plain number may.
        auto checked = info::read_getid_reply(*given);
        if (!checked)
        {
            // A given id that does not read as one ends the call; neither the cache nor getid.cgi
            // is tried in its place.
            return std::unexpected(std::string(NOT_FOUND_TEXT));
        }
        id = std::move(*checked);
        common::log::info(LOG_TARGET, "fetch_player_info: using caller id {} (skipping getid.cgi)", id);
        if (ports.ids != nullptr)
        {
            id_cache::remember_player_id(*ports.ids, nick, id);
        }
    }
    else if (auto remembered = ports.ids != nullptr ? id_cache::lookup_player_id(*ports.ids, nick) : std::nullopt)
    {
        // Used as stored, without another `read_getid_reply`, so whoever fills the cache must put
        // only checked ids there. With no cache the lookup yields nothing and the request below is
        // made.
        id = std::move(*remembered);
        common::log::info(LOG_TARGET, "fetch_player_info: using remembered id {} (skipping getid.cgi)", id);
    }
    else
    {
        auto body = ports.get(ports.url(getid_path(nick)), "getid.cgi");
        if (!body)
        {
            // A failed request keeps its own text, so the caller can tell it from a nick that
            // getid.cgi did not resolve.
            return std::unexpected(std::move(body.error()));
        }
        auto resolved = info::read_getid_reply(*body);
        if (!resolved)
        {
            common::log::warn(
                LOG_TARGET,
                "fetch_player_info: getid.cgi did not resolve nick={}: {} (body={})",
                nick,
                ruzad_ived::page::self_info::info_reply_error_name(resolved.error()),
                body_text(*body));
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
    // The cached id stays after a failed request, which says nothing about whether the id is
    // right.
    if (!body)
    {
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
            ruzad_ived::page::self_info::info_reply_error_name(card.error()),
            body_text(*body));
        // The id may be out of date, so it is dropped whichever source it came from. The next call
        // for this nick without a given id then asks getid.cgi afresh instead of repeating the
        // same failure.
        if (ports.ids != nullptr)
        {
            id_cache::forget_player_id(*ports.ids, nick);
        }
        return std::unexpected(std::string(UNREADABLE_TEXT));
    }
    // The card carries the id it was requested with, whatever the parser left in that field.
    card->id = id;
    common::log::info(
        LOG_TARGET,
        "fetch_player_info: done nick={} id={} level={} clan={} online={} fight={}",
        card->nick,
        card->id,
        card->level,
        card->clan_name,
        card->online,
        common::debug_text::value(card->fight_id));
    return std::move(*card);
}

} // namespace rozuz_ovezoz::plugins::player_info::card
