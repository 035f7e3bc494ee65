#pragma once

// The login's two form posts (the credentials to "game.php" and the answer to
// the flash-password page): the game's windows-1251 form encoding, one send,
// the judgement of the reply, and the cookies it sets logged by name and
// lifetime only. A form value never reaches a log line.
//
// Thread: the calling task; blocks for the request.

#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::session::login_form
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::login";

struct FormPair
{
    std::string_view key;
    std::string_view value;
};

struct LoginReply
{
    std::string final_url;
    std::string body; // bytes as received
    std::vector<http::Header> headers;
};

// "k=v&k=v", each side in the game's encoding with "+" for a blank.
[[nodiscard]] std::string build_login_form(std::span<const FormPair> pairs);

// The rejection message of a final URL's query ("msg=..."), verbatim.
[[nodiscard]] std::optional<std::string> redirect_message(std::string_view url);

// "name (max-age=N)", "name (expires=...)", "name (session)" or "<unparsed>".
[[nodiscard]] std::string describe_set_cookie(std::string_view header);
void log_set_cookies(std::string_view label, std::span<const http::Header> headers);

// Posts once through `client`; the errors name `label`.
[[nodiscard]] std::expected<LoginReply, std::string> post_login_form(
    const http::Client& client,
    std::string_view label,
    const std::string& url,
    std::span<const FormPair> pairs,
    const std::optional<std::string>& referer,
    const std::stop_token& stop = {});

} // namespace rozuz_ovezoz::session::login_form
