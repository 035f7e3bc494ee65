#pragma once

// The values the chat driver shares with the rest of the engine: its settings,
// the chat credentials read from the game cookies and their fingerprint, and
// the requests of the front end's commands with their reply slots.
//
// Thread: any; the values are plain and the channel ends are the runtime's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::global_chat::requests
{

inline constexpr std::string_view REQUEST_CHANNEL = "global chat send";
inline constexpr std::string_view BASE_SLOT = "global_chat.base";
inline constexpr std::string_view NO_CONNECTION = "Нет соединения с общим чатом.";

struct GlobalChatSettings
{
    bool enabled = false;
    bool trade = true;

    bool operator==(const GlobalChatSettings&) const = default;
};

// Who connects. `cookie` is every game cookie for the main game address: it
// never reaches a log line.
struct ChatCredentials
{
    std::string nick{};
    std::string cookie{};
    std::string puid{};

    bool operator==(const ChatCredentials&) const = default;
};

// The character's own card as the game shows it; none until known.
using OwnCard = std::optional<frames::Player>;

// A hash of the nick and of the "ZadurAruv" value inside `cookie` (or of its
// absence); compared only within one run of the engine.
[[nodiscard]] std::uint64_t credentials_fingerprint(const ChatCredentials& credentials);

namespace mod
{

struct Action
{
    frames::ModAction action = frames::ModAction::Mute;
    std::string nick{};
    std::optional<std::uint64_t> secs{};
    std::optional<std::string> reason{};
};

struct Grant
{
    std::string nick{};
    bool grant = true;
};

struct State
{};

struct Log
{
    std::optional<std::uint64_t> before{};
};

} // namespace mod

using ModRequest = std::variant<mod::Action, mod::Grant, mod::State, mod::Log>;

// A reply is a value or the Russian text of why there is none.
template <class T>
using Reply = std::variant<T, std::string>;

struct Posted
{};

struct Ask
{
    ModRequest request{};
    rt::OneshotSender<Reply<frames::ServerFrame>> reply;
};

// `frame` is a line: a `Send`, `Whisper` or `Trade` frame without a nonce.
struct Post
{
    frames::ClientFrame frame;
    rt::OneshotSender<Reply<Posted>> reply;
};

using GlobalChatRequest = std::variant<Ask, Post>;

// Answers a request with `text`; a command that gave up is not told.
void refuse_request(GlobalChatRequest& request, std::string_view text);

} // namespace rozuz_ovezoz::plugins::global_chat::requests
