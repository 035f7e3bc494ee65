#pragma once

// The loopback host's HTTP server: the server library's routing and answers
// over connections accepted here, each request's head read here, on the
// accept thread, before a worker sees the connection. A worker is taken only
// by a request whose head is whole, and goes back once it is answered; a
// connection waiting for its next request waits here too. So no number of
// slow or silent connections holds the workers:
// - the whole head must come within its deadline (answered 408 and closed);
// - only so many connections wait for a head at once: past that the one
//   waiting longest is closed, once it has had `Limits::shed_after` to send
//   its head; while none has, no connection is accepted (a connection's head
//   that has come whole is never among them: it goes on at once);
// - a request whose framing failed, or whose body was not read, is answered
//   and its connection closed: its left-over bytes are no request;
// - a request carrying the bridge's secret takes a worker of its own set.
// A worker that answered a request may wait a short while (`Limits::linger`)
// for the connection's next head and answer it too, so a peer that sends its
// requests back to back is served by one thread with no hand-over; a head
// not whole by then goes back to the accept thread with its deadline running.
// A connection whose wait saw no head is handed back at once after its next
// answers, until a head comes within that while of a hand-back again: a peer
// that asks seldom costs no timed wake-up per request.
// An answer's head goes out in one write with the start of its body.
// The bytes read ahead of a request (its body's start among them) are kept
// in a buffer of the connection's that is zeroed as the request is answered
// and when freed, and a worker's stack is zeroed below it after each
// request: a request body may carry a password.
//
// Threads: `serve` on its own thread; `stop` from any.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "common/log_repeats.hpp"
#include "common/secret_wipe.hpp"

namespace platform::webview::loopback_server
{

// A head this long without its end is answered 431 and closed.
inline constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
// A worker's read or write that makes no progress for this long fails.
inline constexpr std::chrono::seconds SOCKET_TIMEOUT{5};

struct Limits
{
    // From a request's first byte to the end of its head.
    std::chrono::milliseconds head_deadline{std::chrono::seconds(10)};
    // Reading a request, from the end of its head on.
    std::chrono::milliseconds body_deadline{std::chrono::seconds(30)};
    // Connections waiting for a head (a new one's first, or the next one of
    // a connection kept open).
    std::size_t max_waiting = 256;
    // A connection waits at least this long before it may be closed to make
    // room: a caller accepted before it wrote its head has its time to write it.
    std::chrono::milliseconds shed_after{20};
    // Workers the general set starts with and may grow to.
    std::size_t first_workers = 16;
    std::size_t most_workers = 256;
    // Workers of the requests that carry the secret, at most.
    std::size_t trusted_workers = 64;
    // How long a worker waits for the next head of a connection it answered
    // before handing the connection back; zero hands it back at once.
    std::chrono::milliseconds linger{0};
};

// How a whole request head frames its body.
enum class Framing
{
    Kept,
    // Well framed, but the server library leaves the body unread (a body on
    // a method that takes none) or cannot tell where it ends for certain (a
    // chunked one): the connection closes after the answer.
    CloseAfter,
    BadRequest,
    // A body without a length or a coding: the server library would read it
    // until the peer closes, holding a worker to the body's deadline.
    LengthRequired,
    NotImplemented,
};

struct BodyFraming
{
    Framing framing = Framing::Kept;
    // From Content-Length; 0 without one, and when refused.
    std::uint64_t length = 0;
};

// The framing of the request whose whole head (request line and header
// lines, up to its empty line) is `head`.
[[nodiscard]] BodyFraming framing_of(std::string_view head);

// Whether two header names (or tokens) are the same but for ASCII case.
[[nodiscard]] bool same_name(std::string_view a, std::string_view b);

// Of connections waiting for a head since `since`, the one to close at `now`
// to make room: the one waiting longest, once it has waited `shed_after`;
// none while every one is fresher than that.
[[nodiscard]] std::optional<std::size_t> to_shed(
    std::span<const std::chrono::steady_clock::time_point> since,
    std::chrono::steady_clock::time_point now,
    std::chrono::steady_clock::duration shed_after);

// Drops the `consumed` bytes at the front of a connection's bytes read ahead,
// zeroing every byte they leave behind; the buffer keeps its room.
void keep_unread(common::secret_wipe::WipedString& buffered, std::size_t consumed);

class Server final : public httplib::Server
{
public:
    // Whether a whole head (request line and header lines) carries the secret.
    using Trusted = std::function<bool(std::string_view head)>;

    Server(Limits limits, Trusted trusted);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() override;

    // Listens on 127.0.0.1 at a free port; 0 when it cannot.
    [[nodiscard]] std::uint16_t bind_loopback();
    // Accepts and reads heads until `stop`; then waits for the requests taken
    // to end. Returns at once after an earlier `stop`.
    void serve();
    // Takes no new connection or request and closes those waiting for one;
    // requests being answered run to their end (their connection then closes).
    void stop();
    // Ends the reading side of every open connection (of the one from
    // `peer_port` only, when given): one kept open for its next request
    // closes at once instead of holding its worker until the keep-alive time
    // runs out, a body being read ends; an answer being written still goes out.
    void end_reading(std::optional<std::uint16_t> peer_port = std::nullopt);

    struct Connection;

private:
    class Pool;
    class Open;

    enum class Next
    {
        Answer,   // a whole head is read ahead
        GiveBack, // the accept thread waits for the rest
        Close,
    };

    enum class Received
    {
        Nothing, // no byte waited
        Some,
        Closed, // the peer ended or the read failed
    };

    // When to accept again: the listening socket rests while no descriptor
    // is left to accept into, or while the waiting are full and none may be shed yet.
    std::optional<std::chrono::steady_clock::time_point> accept_all(std::vector<std::shared_ptr<Connection>>& waiting);
    // Makes room for one more connection waiting for a head; when it cannot
    // yet, the time it can.
    std::optional<std::chrono::steady_clock::time_point> make_room(std::vector<std::shared_ptr<Connection>>& waiting);
    // Each false once the connection is handed to a worker or closed.
    bool read_head(const std::shared_ptr<Connection>& connection);
    bool take_head(const std::shared_ptr<Connection>& connection, std::size_t searched);
    // One read of what waits, appended to the connection's bytes read ahead
    // (never past one byte over the head cap).
    static Received receive(Connection& connection);
    void answer_request(const std::shared_ptr<Connection>& connection);
    // Answers the request whose head is read ahead; whether the connection stays open.
    bool answer_one(Connection& connection);
    // On the worker, after an answer: waits up to `limits_.linger` for the next whole head.
    Next linger(Connection& connection);
    void give_back(const std::shared_ptr<Connection>& connection);
    void wake();

    const Limits limits_;
    const Trusted trusted_;
    int listening_ = -1;
    int wake_fd_ = -1;
    // Readable from `stop` on (never drained): ends the workers' waits.
    int stop_fd_ = -1;
    // Outlives the server while a connection is held elsewhere.
    std::shared_ptr<Open> open_;
    std::unique_ptr<Pool> general_;
    std::unique_ptr<Pool> trusted_pool_;
    std::mutex mutex_;
    // Connections answered and kept open, back from the workers.
    std::vector<std::shared_ptr<Connection>> returned_;
    bool stopping_ = false;
    // What the server logs of a connection (one shed, a head timed out): a
    // flood makes thousands a second, so one line a kind with a count per interval.
    common::log_repeats::RepeatLimiter log_;
};

} // namespace platform::webview::loopback_server
