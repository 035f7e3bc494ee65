#pragma once

// Another player's public card by nick: "modules/api/getid.cgi" turns the
// nick into a player id, "modules/api/info.cgi" gives the card for it.
//
// Thread: the calling command's task; `get` blocks for the requests.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/plugins/player_info/id_cache.hpp"
#include "ruzad_ived/page/player_info.hpp"

namespace rozuz_ovezoz::plugins::player_info::card
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::player_info";
inline constexpr std::string_view NOT_FOUND_TEXT = "игрок не найден";
inline constexpr std::string_view UNREADABLE_TEXT = "не удалось получить данные игрока";

using PlayerCard = ruzad_ived::page::player_info::PlayerInfo;

struct CardPorts
{
    // The full address of a game path on the main host.
    std::function<std::string(std::string_view path)> url;
    // The body of a GET, retried; the error is the last failure's text.
    std::function<std::expected<std::string, std::string>(const std::string& url, std::string_view label)> get;
    // The ids learned so far; none asks getid.cgi every time.
    id_cache::PlayerIdCache* ids = nullptr;
};

// "modules/api/getid.cgi?" and the nick in the game's encoding, blanks as "%20".
[[nodiscard]] std::string getid_path(std::string_view nick);

// The card of `nick`, asking getid.cgi unless `id` is given and not blank (a
// given id must be a plain number, as getid.cgi gives them) or the cache
// holds one. A given or resolved id is remembered; one whose card cannot be
// read is forgotten.
// Errors: the request's own text, NOT_FOUND_TEXT, UNREADABLE_TEXT.
[[nodiscard]] std::expected<PlayerCard, std::string> fetch_player_card(
    const CardPorts& ports,
    std::string_view nick,
    std::optional<std::string_view> id);

} // namespace rozuz_ovezoz::plugins::player_info::card
