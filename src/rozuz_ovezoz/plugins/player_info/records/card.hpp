#pragma once

// Another player's public card by nick: "modules/api/getid.cgi" turns the
// nick into a player id, "modules/api/info.cgi" gives the card for it.
//
// Thread: the calling command's task; `get` blocks for the requests.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/id_cache.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

namespace rozuz_ovezoz::plugins::player_info::card
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::player_info";
inline constexpr std::string_view NOT_FOUND_TEXT = "игрок не найден";
inline constexpr std::string_view UNREADABLE_TEXT = "не удалось получить данные игрока";

inline constexpr std::chrono::seconds CARD_REQUEST_TIMEOUT{15};
// The pauses before the second, third and fourth try of a request.
inline constexpr std::array<std::chrono::milliseconds, 3> CARD_RETRY_PAUSES = {
    std::chrono::milliseconds(200),
    std::chrono::milliseconds(500),
    std::chrono::milliseconds(1000),
};

using PlayerCard = ruzad_ived::plugins::player_info::page::player_info::PlayerInfo;

// One GET of the card services, tried up to four times: the body, or the
// last try's error ("сеть: …", "чтение: …", "HTTP <code> <reason>").
[[nodiscard]] std::expected<std::string, std::string> player_info_get(
    const http::Client& client,
    const std::string& url,
    std::string_view label,
    const rt::StopToken& stop = {});

struct CardPorts
{
    // The full address of a game path on the main host.
    std::function<std::string(std::string_view path)> url;
    // The body of a GET, retried; the error is the last failure's text.
    std::function<std::expected<std::string, std::string>(const std::string& url, std::string_view label)> get;
    // The ids learned so far; none asks getid.cgi every time.
    id_cache::PlayerIdCache* ids = nullptr;
    // A lookup counts as one request in flight and one entry "player_info
    // card" of the request window; unset counts nothing.
    std::atomic<std::uint64_t>* in_flight = nullptr;
    locks::Mutex<proxy_state::request_window::RequestWindow>* request_storm = nullptr;
};

// "modules/api/getid.cgi?" and the nick in the game's encoding, blanks as "%20".
[[nodiscard]] std::string getid_path(std::string_view nick);

// The card of `nick`, asking getid.cgi unless `id` is a plain number (as
// getid.cgi gives them; anything else is taken for no id) or the cache holds
// one. A given or resolved id is remembered; one whose card cannot be
// read, or whose card is another player's, is forgotten.
// Errors: the request's own text, NOT_FOUND_TEXT, UNREADABLE_TEXT.
[[nodiscard]] std::expected<PlayerCard, std::string> fetch_player_card(
    const CardPorts& ports,
    std::string_view nick,
    std::optional<std::string_view> id);

} // namespace rozuz_ovezoz::plugins::player_info::card
