#pragma once

// The client side of the mine map service: the credentials the front end
// passes in, the client one command builds, the session that trades a map's
// password or owner token for a bearer token, the sending of one request and
// the reading of its reply, and the reply records. Nothing outlives a
// command: each builds its own client and session.
//
// Failure texts are Russian and reach the user; they never hold the request's
// address, a password, an owner token or the session token.
//
// Thread: any; requests block the calling task until their reply is read.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/http/http.hpp"
#include "ruzad_ived/settings/proxy.hpp"

namespace rozuz_ovezoz::plugins::mines::service
{

// One request, from sending to the end of its reply's body.
inline constexpr std::chrono::seconds MAP_REQUEST_TIMEOUT{60};
// The most bytes of one reply read; a pulled map carries a bundle of up to
// 8,000,000 characters inside a JSON string.
inline constexpr std::size_t MAP_REPLY_LIMIT = std::size_t{24} << 20;

inline constexpr std::string_view ACTION_CONNECT = "связаться с сервером карт";
inline constexpr std::string_view ACTION_READ_MAP = "прочитать карту";
inline constexpr std::string_view ACTION_CHANGE_MAP = "изменить карту";
inline constexpr std::string_view ACTION_DELETE_MAP = "удалить карту";
inline constexpr std::string_view ACTION_PULL = "получить карту";
inline constexpr std::string_view ACTION_PUSH = "отправить карту";
inline constexpr std::string_view ACTION_READ_REPLY = "прочитать ответ сервера";

inline constexpr std::string_view NO_KEY_TEXT = "Не указан ключ карты";
inline constexpr std::string_view BAD_KEY_TEXT = "Ключ карты содержит недопустимые символы";
inline constexpr std::string_view NO_PROOF_TEXT = "Нужен пароль карты или ключ владельца";
inline constexpr std::string_view UNREADABLE_REPLY_PREFIX = "не удалось разобрать ответ сервера: ";

// A map's credentials as the command argument "creds" carries them.
struct MapCredentials
{
    std::string key;
    std::optional<std::string> password;
    std::optional<std::string> owner_token;
};

// {"key", "password", "ownerToken"} or [key, password, ownerToken]; "key" is
// required, absent and null mean none. The error never quotes a value.
[[nodiscard]] std::expected<MapCredentials, std::string> read_map_credentials(const nlohmann::json& value);

// Every byte outside ASCII letters, digits and "-", ".", "_", "~" as "%XX".
[[nodiscard]] std::string percent_encode_strict(std::string_view text);

// Whether the map key can stand in a request path as it is, as one segment:
// the service takes it literally, so it is never encoded, and a key that
// could lead the bearer token to another path ("/", "?", "%", a blank, "."
// or ".." alone) is refused instead.
[[nodiscard]] bool key_fits_path(std::string_view key);

// The client of one command: the saved egress proxy when it is on, the
// request time limit. The failure is the builder's own text.
[[nodiscard]] std::expected<std::shared_ptr<http::Client>, std::string> mine_sync_client(
    const std::optional<ruzad_ived::settings::proxy::ProxyConfig>& proxy,
    std::chrono::seconds timeout = MAP_REQUEST_TIMEOUT);

// Where requests go: the service's origin, without a trailing "/".
struct MapService
{
    std::shared_ptr<http::Client> client;
    std::string base;
};

struct MapRequest
{
    std::string method;
    // After the base: "/v1/maps...".
    std::string path;
    std::optional<std::string> token{};
    // Sent as "application/json" when set.
    std::optional<std::string> body{};
    // The verb phrase of a failed send.
    std::string_view action{};
};

// Sends one request and reads its reply: the body text of a 2xx reply, else
// the service's "error" text or "сервер ответил <status>", or the wording of
// a failed send or read.
[[nodiscard]] std::expected<std::string, std::string> send_map_request(const MapService& service, MapRequest request);

// The reply's body as text (invalid UTF-8 replaced) for a 2xx status; for
// another, the JSON "error" text when there is one, else "сервер ответил N".
[[nodiscard]] std::expected<std::string, std::string> reply_text(int status, std::string_view body);

// The session token of the map, from the owner token when it is given and not
// empty, else the password. No request without a key or a proof.
[[nodiscard]] std::expected<std::string, std::string> open_map_session(
    const MapService& service,
    const MapCredentials& credentials);

struct CreatedMap
{
    std::string key;
    std::string owner_token;
    bool is_protected = false;
};

struct MapInfo
{
    std::string key;
    std::string title;
    bool is_protected = false;
    std::uint32_t cells = 0;
    std::uint64_t updated_at = 0;
};

struct MapPull
{
    std::string bundle;
    std::string title;
    std::uint64_t cursor = 0;
};

// What a merge took in, as the service answers a push.
struct MergeSummary
{
    std::uint64_t added = 0;
    std::uint64_t changed = 0;
    std::uint64_t samples = 0;
    std::vector<std::string> sources;
    std::uint64_t total = 0;
    std::vector<std::string> warnings;
};

// The reply records; a failure is "не удалось разобрать ответ сервера: " and
// the reader's text.
[[nodiscard]] std::expected<std::string, std::string> read_session_reply(std::string_view text);
[[nodiscard]] std::expected<CreatedMap, std::string> read_created_reply(std::string_view text);
[[nodiscard]] std::expected<MapInfo, std::string> read_map_info(std::string_view text);
[[nodiscard]] std::expected<MapPull, std::string> read_map_pull(std::string_view text);
[[nodiscard]] std::expected<MergeSummary, std::string> read_merge_summary(std::string_view text);

[[nodiscard]] nlohmann::ordered_json created_json(const CreatedMap& created);
[[nodiscard]] nlohmann::ordered_json map_info_json(const MapInfo& info);
[[nodiscard]] nlohmann::ordered_json merge_summary_json(const MergeSummary& summary);

} // namespace rozuz_ovezoz::plugins::mines::service
