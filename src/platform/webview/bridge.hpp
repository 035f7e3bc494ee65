#pragma once

// What every back-end shares of the command and event bridge: the per-run
// secret, the reading of a front-end message, and the queue that holds events
// until the front end's next poll.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/webview/webview.hpp"

namespace platform::webview::bridge
{

// Where the injected window script carries the secret; the window puts the
// run's secret in its place.
inline constexpr std::string_view SECRET_PLACEHOLDER = "__KELDMARK_BRIDGE_SECRET__";
// The loopback host's header for the secret.
inline constexpr std::string_view TOKEN_HEADER = "X-Keldmark-Token";
inline constexpr std::size_t MAX_COMMAND_NAME = 128;
inline constexpr std::size_t MAX_QUEUED_EVENTS = 4096;
// The largest message the front end may send; settings files are capped at
// 5 MiB, so no real call comes near it.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 8 * 1024 * 1024;
inline constexpr std::string_view LOG_TARGET = "platform::webview";

// 32 random bytes as 64 lower-case hex digits.
[[nodiscard]] std::expected<std::string, std::string> new_secret();

// Constant-time comparison; an empty secret never matches.
[[nodiscard]] bool secret_matches(std::string_view secret, std::string_view given);

struct Invoke
{
    std::string name;
    nlohmann::json args; // always an object
};

struct Poll
{};

using Message = std::variant<Invoke, Poll>;

// The text of a message parsed (a discarded value when it is no JSON), once it
// passed the size (`max_bytes`) and depth limits; the error says which limit, or names the
// first key that an object of the message repeats ("duplicate field `uid`").
// The parser's own buffers are zeroed when freed; the caller wipes `text`.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_message_text(
    std::string_view text,
    std::size_t max_bytes = MAX_MESSAGE_BYTES);

// A command call's body: {"name": text, "args": object (absent or null: {})}.
// The arguments move into the call; every other string of the body is zeroed.
[[nodiscard]] std::expected<Invoke, std::string> read_invoke(nlohmann::json body);

// "no token" or "wrong token" unless `message` is an object whose "token" is the secret.
[[nodiscard]] std::expected<void, std::string> check_token(const nlohmann::json& message, std::string_view secret);

// A window message: {"kind": "invoke" | "events", "token": text, ...}. The
// token is checked first; the error says why a message was refused without
// repeating what it carried. What the message does not hand on (the token
// first) is zeroed.
[[nodiscard]] std::expected<Message, std::string> read_message(nlohmann::json message, std::string_view secret);

// {"ok": value} or {"error": text}.
[[nodiscard]] nlohmann::ordered_json answer_json(CommandResult result);

// Calls the command handler once, through a reply that delivers once; an
// exception of the handler is logged and answered as an error.
void dispatch(const CommandHandler& handler, Invoke call, CommandReply::Deliver deliver);

class EventQueue;

// One message posted to the window's message handler, from whichever frame.
// Refused (and logged, without what it carried) unless the view shows the
// front end and the message holds the secret; then a command goes to the
// handler and a poll waits on the queue. Exactly one of `answer` (a JSON
// value for the page) and `refuse` (an error text) is called, once, maybe
// later and from another thread.
void handle_window_message(
    nlohmann::json message,
    std::string_view secret,
    bool shows_front_end,
    const CommandHandler& commands,
    EventQueue& events,
    std::function<void(nlohmann::ordered_json)> answer,
    std::function<void(std::string)> refuse);

inline constexpr std::string_view REFUSED_TEXT = "bridge message refused";

// Events waiting for the front end. One poll waits at a time: a newer poll
// answers the older one with an empty batch (its document is gone). A batch
// is a JSON array of {"event": name, "payload": value}.
//
// Thread: any. Waiters are called outside the queue's lock, on the thread
// that pushed or polled.
class EventQueue
{
public:
    using Waiter = std::function<void(nlohmann::ordered_json batch)>;

    // Refuses an invalid event name. Past MAX_QUEUED_EVENTS the oldest event
    // is dropped, with one warning per run of drops.
    [[nodiscard]] std::expected<void, std::string> push(std::string_view event, const nlohmann::ordered_json& payload);
    // Returns an id for `cancel`; the waiter may already have been called.
    std::uint64_t poll(Waiter waiter);
    // Forgets a waiter that is still waiting, without calling it; false if it was called.
    bool cancel(std::uint64_t id);
    // Answers the waiting poll, if any, with an empty batch; the events stay queued.
    void release_waiter();
    // Answers the waiting poll with an empty batch; later polls are answered at once.
    void close();

    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<nlohmann::ordered_json> events_;
    Waiter waiter_;
    std::uint64_t waiter_id_ = 0;
    std::uint64_t next_id_ = 1;
    bool dropping_ = false;
    bool closed_ = false;
};

} // namespace platform::webview::bridge
