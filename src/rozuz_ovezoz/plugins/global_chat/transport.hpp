#pragma once

// How frames travel between the client and the chat service: a WebSocket, or
// a long poll over plain HTTP requests (its receive task feeding a bounded
// queue). One `ChatTransport` serves one session; it belongs to the session's
// task and is never shared. Dropping it releases it at once: a WebSocket goes
// without a close handshake, the long poll's receive task is stopped.
//
// Thread: the session's task calls every operation; the WebSocket's I/O runs
// on a thread of its own, the long poll's receive task on another.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"
#include "runtime/channel.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::global_chat::transport
{

// Frames waiting between a reader and the session, at most.
inline constexpr std::ptrdiff_t POLL_CHANNEL_CAPACITY = 256;

inline constexpr std::chrono::seconds CONNECT_LIMIT{10};
inline constexpr std::chrono::seconds SEND_LIMIT{10};
inline constexpr std::chrono::seconds POLL_LIMIT{40};
inline constexpr std::chrono::seconds SESSION_LIMIT{25};

// A bounded queue of frames from one reader to the session: the reader waits
// while it is full; the session sees its end once the reader is gone and the
// queue is empty.
class FrameQueue
{
public:
    FrameQueue();

    // Reader side. False once the session side is gone or `stop` fired.
    bool push(frames::ServerFrame frame, const std::stop_token& stop);
    // Reader side, without waiting: false when the queue is full.
    bool try_push(frames::ServerFrame& frame);
    void close_writer();

    // Session side: the next frame, none at the end or when `deadline` passed
    // (`timed_out` tells which).
    [[nodiscard]] std::optional<frames::ServerFrame> pop(rt::Instant deadline, bool* timed_out = nullptr);
    [[nodiscard]] rt::Waitable& waitable();

private:
    explicit FrameQueue(std::pair<rt::Sender<frames::ServerFrame>, rt::Receiver<frames::ServerFrame>> ends);

    std::optional<rt::Sender<frames::ServerFrame>> sender_;
    rt::Receiver<frames::ServerFrame> receiver_;
    std::counting_semaphore<POLL_CHANNEL_CAPACITY> room_{POLL_CHANNEL_CAPACITY};
};

// An open WebSocket whose I/O runs on its own thread.
class WebSocketStream
{
public:
    virtual ~WebSocketStream() = default;
    // Sends one text message; false on failure or when `limit` passed (the
    // stream is then unusable).
    virtual bool send_text(std::string text, std::chrono::milliseconds limit) = 0;
    // Sends a close message with no code and no reason and waits for it to go
    // out, at most `limit`.
    virtual void close(std::chrono::milliseconds limit) = 0;
    // The frames of the text messages received, in order.
    virtual FrameQueue& frames() = 0;
};

struct ConnectFailure
{
    bool timed_out = false;
    std::string text; // the client's error, when not timed out
};

// Opens "ws://" or "wss://" directly (no proxy), with the standard handshake
// and no header of the program's own, within `limit`. A "wss" address is
// verified against the system's roots.
[[nodiscard]] std::expected<std::unique_ptr<WebSocketStream>, ConnectFailure> open_websocket(
    const std::string& url,
    std::chrono::milliseconds limit);

// The long poll's side of a session.
struct LongPollTransport
{
    LongPollTransport() = default;
    LongPollTransport(LongPollTransport&&) = delete;
    ~LongPollTransport();

    std::string base;
    std::string sid;
    std::deque<frames::ServerFrame> pending;
    std::shared_ptr<FrameQueue> frames;
    std::shared_ptr<http::Client> client;
    std::jthread poll_task;
};

// "sid=a%2Bb+c%26d": application/x-www-form-urlencoded.
[[nodiscard]] std::string form_encode(std::string_view text);

// The poll answer {"cursor", "frames"} or [cursor, frames]: the cursor and the
// frames that decode (the others skipped); none when the body is no batch.
struct PollBatch
{
    std::uint64_t cursor = 0;
    std::vector<frames::ServerFrame> frames;
};

[[nodiscard]] std::optional<PollBatch> read_poll_batch(std::string_view body);

// The session answer {"sid", "hello"}: none when it is not one or its hello
// is no frame.
struct SessionOpened
{
    std::string sid;
    frames::ServerFrame hello;
};

[[nodiscard]] std::optional<SessionOpened> read_session_opened(std::string_view body);

// Starts the receive task of a long-poll session: GET base/poll?sid=&cursor=
// again and again until a poll fails, the queue's reader is gone or the
// transport is dropped.
[[nodiscard]] std::unique_ptr<LongPollTransport> start_long_poll(
    std::string base,
    std::string sid,
    std::shared_ptr<http::Client> client);

class ChatTransport
{
public:
    explicit ChatTransport(std::unique_ptr<WebSocketStream> socket);
    explicit ChatTransport(std::unique_ptr<LongPollTransport> poll);

    [[nodiscard]] bool is_websocket() const
    {
        return socket_ != nullptr;
    }

    // One client frame: a WebSocket text message, or a POST to base/send
    // (a refusal's frame is queued for the next receive). False on failure.
    bool send_client_frame(const frames::ClientFrame& frame);
    // The next frame; none once the transport has ended or `deadline` passed.
    [[nodiscard]] std::optional<frames::ServerFrame> receive_server_frame(
        rt::Instant deadline,
        bool* timed_out = nullptr);
    // Ready when a frame (or the end) can be received without waiting.
    [[nodiscard]] bool has_pending() const;
    [[nodiscard]] rt::Waitable& waitable();
    // Says goodbye ("bye" frame and a close message, or POST base/bye) and
    // releases the transport; never fails.
    void close_transport();

private:
    std::unique_ptr<WebSocketStream> socket_;
    std::unique_ptr<LongPollTransport> poll_;
    bool ended_ = false;
};

} // namespace rozuz_ovezoz::plugins::global_chat::transport
