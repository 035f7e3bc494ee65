#pragma once

// What every back-end shares of the command and event bridge: the per-run
// secret, the reading of a front-end message, and the queue that holds events
// until the front end's next poll.

#include <chrono>
#include <condition_variable>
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

#include "common/secret_wipe.hpp"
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

// The text of a JSON value for the page, in memory that is zeroed when freed:
// a command's answer may carry a secret (a vault record).
using AnswerText = common::secret_wipe::WipedString;

// One message posted to the window's message handler, from whichever frame.
// Refused (and logged, without what it carried) unless the view shows the
// front end and the message holds the secret; then a command goes to the
// handler and a poll waits on the queue. Exactly one of `answer` (the text of
// a JSON value for the page) and `refuse` (an error text) is called, once,
// maybe later and from another thread.
void handle_window_message(
    nlohmann::json message,
    std::string_view secret,
    bool shows_front_end,
    const CommandHandler& commands,
    EventQueue& events,
    std::function<void(AnswerText)> answer,
    std::function<void(std::string)> refuse);

inline constexpr std::string_view REFUSED_TEXT = "bridge message refused";

// A poll of the loopback host's event stream, from one page (one document:
// a reload is a new page). The host serves one page at a time.
struct PagePoll
{
    // The page's own id, 1 to MAX_PAGE_ID bytes of letters, digits, '-' and '_'.
    std::string page;
    // Takes the stream over from the page that holds it (a page's first poll,
    // or its player taking it back).
    bool claim = false;
    // The number of the last batch this page received; 0 for none.
    std::uint64_t ack = 0;
};

inline constexpr std::size_t MAX_PAGE_ID = 64;

// The poll body {"page": id, "claim": bool (absent: false), "ack": number
// (absent: 0)}; the error says what is wrong with it.
[[nodiscard]] std::expected<PagePoll, std::string> read_page_poll(const nlohmann::json& body);

struct PageBatch
{
    // Another page holds the stream: this one is to stop polling.
    bool elsewhere = false;
    // The batch's number, for the page's next poll to acknowledge; 0 for an empty batch.
    std::uint64_t seq = 0;
    // The text of a JSON array of {"event": name, "payload": value}.
    AnswerText events;
};

// Events waiting for the front end. One poll waits at a time: a newer poll
// answers the older one with an empty batch (its document is gone). A batch
// is the text of a JSON array of {"event": name, "payload": value}: each
// event is written once, when it is pushed.
//
// A page's poll (`wait_page`) takes part in one page's stream: the page that
// claimed it last holds it, a poll of another page that does not claim it is
// answered `elsewhere` at once, and a batch answered to a page is kept until
// that page's next poll acknowledges it: unacknowledged (the page reloaded,
// or the answer was lost) it goes out again, to the same page or to the page
// that claims the stream next.
//
// Thread: any. Waiters are called outside the queue's lock, on the thread
// that pushed or polled.
class EventQueue
{
public:
    using Waiter = std::function<void(AnswerText batch)>;

    // Refuses an invalid event name and a payload that cannot be written
    // (a text that is not UTF-8). Past MAX_QUEUED_EVENTS the oldest event is
    // dropped, with one warning per run of drops.
    [[nodiscard]] std::expected<void, std::string> push(std::string_view event, const nlohmann::ordered_json& payload);
    // Returns an id for `cancel`; the waiter may already have been called.
    // It is called with the first event pushed while it waits.
    std::uint64_t poll(Waiter waiter);
    // A page's poll on the calling thread: waits until `deadline` for an
    // event, then `gather` longer (never past the deadline) for those that
    // follow it, so that a burst of events goes out as one batch and the
    // poller wakes once for it. Empty when none came or the poll was let go
    // (a newer poll, a release, the close); `elsewhere` when another page
    // holds the stream or took it over meanwhile.
    [[nodiscard]] PageBatch wait_page(
        const PagePoll& poll,
        std::chrono::steady_clock::time_point deadline,
        std::chrono::milliseconds gather);
    // Forgets a waiter that is still waiting, without calling it; false if it was called.
    bool cancel(std::uint64_t id);
    // Answers the waiting poll of either form, if any, with an empty batch; the events stay queued.
    void release_waiter();
    // Answers the waiting poll with an empty batch; later polls are answered at once.
    void close();

    [[nodiscard]] std::size_t size() const;
    // Whether a poll of either form waits now.
    [[nodiscard]] bool has_waiting_poll() const;

private:
    [[nodiscard]] AnswerText take_locked();
    // The batch for the page that holds the stream: the one it has not
    // acknowledged, then the events waiting; kept until acknowledged.
    [[nodiscard]] PageBatch take_for_page_locked();
    // Drops the oldest events of the unacknowledged batch and the waiting ones past the limit.
    void trim_locked();
    // Ends the poll that waits, if any: its waiter is returned to be called
    // with an empty batch, a blocked `wait_page` is woken to return one.
    [[nodiscard]] Waiter end_waiting_locked();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // The waiting events' texts, each after a comma; the first `dropped_`
    // bytes are events already dropped past the limit.
    AnswerText pending_;
    std::size_t dropped_ = 0;
    // The length of each waiting event's text in `pending_`, oldest first.
    std::deque<std::size_t> lengths_;
    Waiter waiter_;
    std::uint64_t waiter_id_ = 0;
    // The id of the `wait_page` that blocks, 0 when none does.
    std::uint64_t blocked_id_ = 0;
    std::uint64_t next_id_ = 1;
    bool dropping_ = false;
    bool closed_ = false;
    // The page that holds the stream; empty before the first page's poll.
    std::string owner_;
    // The batch answered to a page and not yet acknowledged, in the form of
    // `pending_` (each event after a comma), with its events' lengths.
    AnswerText sent_;
    std::deque<std::size_t> sent_lengths_;
    std::uint64_t sent_seq_ = 0;
    std::uint64_t next_seq_ = 1;
};

} // namespace platform::webview::bridge
