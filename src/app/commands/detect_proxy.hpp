#pragma once

// Which protocol a proxy speaks: after a plain connection test, the game's
// front page is asked for through the proxy with each of the four protocols at
// once; the first protocol, in the order socks5, http, socks5h, https, whose
// answer is the game's wins. Nothing is stored; each probe has its own client
// and cookie jar, so the session's cookies and connection stay untouched.
//
// Thread: a command task; each probe runs on a thread of its own.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/command.hpp"
#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::detect_proxy
{

inline constexpr std::string_view CONNECT_FAILED = "не удалось подключиться к прокси: ";
inline constexpr std::string_view CONNECT_TIMED_OUT = "превышено время ожидания";
inline constexpr std::string_view NOT_RECOGNISED =
    "прокси отвечает, но тип не распознан — проверьте имя пользователя и пароль";

// A plain TCP connection to host and port, closed at once. The error is the
// system's description of the failure, or CONNECT_TIMED_OUT.
[[nodiscard]] std::expected<void, std::string> connect_test(
    std::string_view host,
    std::uint16_t port,
    std::chrono::milliseconds limit);

inline constexpr declared::Arg DETECT_ARGS[] = {
    {.key = "host", .type = declared::Type::Text},
    {.key = "port", .type = declared::Type::Integer, .min = 0, .max = 65535},
    {.key = "username", .type = declared::Type::Text, .required = false},
    {.key = "password", .type = declared::Type::Text, .required = false},
};
inline constexpr std::string_view DETECT_SECRETS[] = {"password"};

// Needs the engine.
[[nodiscard]] command::Answer detect_proxy_command(const declared::Call& call);

} // namespace keldmark_lib::commands::detect_proxy
