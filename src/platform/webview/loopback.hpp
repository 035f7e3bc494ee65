#pragma once

// The loopback host: the view's scheme served over HTTP on 127.0.0.1 for a
// browser, when there is no display (and for browser tests). The front end is
// on one port and the content on another, so the two are different origins.
//
// Every request must name this host and port in its Host header (403
// otherwise), so a page of another site cannot reach it under a name of its
// own. Bridge calls ("POST /__bridge/invoke", "POST /__bridge/events" on the
// front-end port) must also carry the front end's own Origin and the per-run
// secret; a refused call reaches no handler.
//
// The host serves one page at a time: an event poll names its page (its
// document), a newer page takes the event stream over, and the page before is
// answered ELSEWHERE_STATUS. A batch counts as delivered once the same
// page asks again (platform/webview/bridge.hpp).
//
// A request head is read whole, within a deadline, before any worker takes
// it (or, for a moment after an answer, by the content worker that holds its
// connection), and only so many connections wait for a head at once
// (platform/webview/loopback_server.hpp); a request carrying the secret has
// workers of its own. A request body is read within a deadline, and only so
// many bodies of requests without the secret are read at once: a further one
// is answered 503 unread and its connection closed. So the front end's own
// calls wait neither behind slow or silent connections nor behind slow uploads.
//
// Threads: `create`, `start` and `run` on the main thread; the handlers run on
// the server's worker threads; `emit` and `quit` from any thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "platform/webview/webview.hpp"

namespace platform::webview::loopback
{

inline constexpr std::string_view INVOKE_PATH = "/__bridge/invoke";
inline constexpr std::string_view EVENTS_PATH = "/__bridge/events";
// An event poll's answer: the batch's number, for the page's next poll to
// acknowledge, beside the batch itself (a JSON array).
inline constexpr std::string_view BATCH_HEADER = "X-Keldmark-Batch";
// The answer to a poll of a page that no longer holds the event stream.
inline constexpr int ELSEWHERE_STATUS = 409;
inline constexpr std::size_t MAX_BODY_BYTES = 64 * 1024 * 1024;
// A connection of either port answers this many requests and waits this long
// for the next one; `stop_accepting` ends those waiting at once.
inline constexpr std::size_t KEEP_ALIVE_REQUESTS = 1'000'000;
inline constexpr int KEEP_ALIVE_SECONDS = 30;
// A content connection just answered waits this long on its worker for its
// next request before it goes back to the accept thread: a page's requests
// mostly follow each other at once, and are then answered with no hand-over.
inline constexpr std::chrono::milliseconds CONTENT_LINGER{20};
// The same on the front end's port: the page sends its next event poll as
// soon as it has handed the last batch to its listeners.
inline constexpr std::chrono::milliseconds FRONT_LINGER{20};

// Workers each port may grow to; a request beyond them waits for one.
inline constexpr std::size_t MAX_WORKERS = 256;
// Workers of the requests carrying the secret, each port, beside those.
inline constexpr std::size_t MAX_TRUSTED_WORKERS = 64;

struct Options
{
    // How long an event poll waits before it answers an empty batch.
    std::chrono::milliseconds poll_wait = std::chrono::seconds(25);
    // How long a poll woken by an event waits for the events that follow it,
    // so that the few a change brings at once go out in one answer.
    std::chrono::milliseconds poll_gather = std::chrono::milliseconds(40);
    // Workers each port starts with.
    std::size_t threads = 16;
    // A body not read whole by then (from its head on) is cut: 408, the
    // connection closed. A silent peer is noticed at its next read time-out
    // (5 s), or half a second past the deadline, whichever comes first.
    std::chrono::milliseconds body_deadline = std::chrono::seconds(30);
    // A request head not read whole by then (from its first byte on) is
    // answered 408 and its connection closed.
    std::chrono::milliseconds head_deadline = std::chrono::seconds(10);
    // Connections waiting for a request head, on each port: a further one
    // closes the one that has waited longest, once that one has waited
    // `shed_after`; until then no further one is taken.
    std::size_t max_waiting_connections = 256;
    std::chrono::milliseconds shed_after = std::chrono::milliseconds(20);
    // Bodies of requests without the secret read at once, on each port.
    std::size_t max_uploads_without_secret = 8;
    // `run` also returns on SIGINT or SIGTERM (blocked in every thread from `create` on).
    bool stop_on_signals = false;
};

class LoopbackHost final : public Host
{
public:
    ~LoopbackHost() override;

    [[nodiscard]] Origins origins() const override;
    [[nodiscard]] std::string front_end_url() const override;
    [[nodiscard]] std::expected<void, std::string> start(Handlers handlers) override;
    void run() override;
    void quit() override;
    [[nodiscard]] std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload)
        override;

    // Takes no new connection or request; those already taken run to their
    // end, which the destructor waits for. Main thread, after `run`.
    void stop_accepting();
    // As `stop_accepting`, then waits for the requests already taken to end
    // and closes the event queue, as the destructor does; for handlers that
    // must not outlive what they serve. Main thread, after `run`.
    void stop();

    [[nodiscard]] std::uint16_t front_end_port() const;
    [[nodiscard]] std::uint16_t content_port() const;
    // Only for tests that play the front end.
    [[nodiscard]] const std::string& secret_for_tests() const;

    struct Impl;

private:
    friend std::expected<std::unique_ptr<LoopbackHost>, std::string> create(Options options);
    explicit LoopbackHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Binds both ports; serving begins with `start`.
[[nodiscard]] std::expected<std::unique_ptr<LoopbackHost>, std::string> create(Options options = {});

} // namespace platform::webview::loopback
