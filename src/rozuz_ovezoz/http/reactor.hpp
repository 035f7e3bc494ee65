#pragma once

// The transfer engine under `http::Client`: one curl multi handle driven by one
// reactor thread, running single hops. The redirect loop, cookies and name
// resolution stay with the caller (client.cpp); a hop here is one request and
// its answer.
//
// Threads: `begin`, `cancel` and `resume` are called from any thread; curl's
// callbacks and every multi call run on the reactor thread only.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "rozuz_ovezoz/http/curl_handle.hpp"
#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::http::detail
{

// One hop, fully worked out by the caller.
struct HopSpec
{
    std::string url;
    std::string method = "GET";
    std::optional<std::string> body;
    std::vector<std::string> header_lines; // "Name: value", plus "Expect:"
    std::optional<std::string> user_agent;
    bool decode_gzip = true;
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::milliseconds> timeout; // what is left of the whole-request limit
    std::optional<std::chrono::milliseconds> read_timeout;
    std::optional<ProxyOptions> proxy;
    std::vector<std::string> resolve_entries;    // "host:port:addr,addr"
    std::vector<std::string> connect_to_entries; // "host::addr:"
    bool forbid_reuse = false;
    std::optional<std::string> ca_file;
    std::stop_token stop;
};

struct HopHead
{
    int status = 0;
    std::string reason;
    std::vector<Header> headers;
};

class Reactor;

// A hop's state, shared by the reactor and the thread waiting on it.
class Transfer : public std::enable_shared_from_this<Transfer>
{
public:
    explicit Transfer(std::stop_token stop)
        : stop_(std::move(stop))
    {}

    // Waits for the head of the final (non-1xx) answer.
    [[nodiscard]] std::expected<HopHead, Error> wait_head(Reactor& reactor);
    // Next body piece, none at the end.
    [[nodiscard]] std::expected<std::optional<std::string>, Error> next_chunk(Reactor& reactor);

private:
    friend class Reactor;

    // Why a wait ended without data: the transfer's error, the connection
    // closing (`closed_text`), or the caller's stop token (then cancels).
    Error ended(std::unique_lock<std::mutex>& lock, Reactor& reactor, std::string_view closed_text);

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable_any cv_;
    bool head_ready_ = false;
    HopHead head_;
    std::deque<std::string> chunks_;
    std::size_t queued_ = 0;
    bool done_ = false;
    bool paused_ = false;
    bool resume_asked_ = false;
    std::optional<Error> error_;
    std::stop_token stop_;

    // Reactor thread only (the caller sets them up before `begin` hands over).
    curl::Easy easy_;
    curl::Slist header_list_;
    curl::Slist resolve_list_;
    curl::Slist connect_to_list_;
    std::string post_body_;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    HopHead building_; // the header block being read
    bool in_block_ = false;
    bool decode_gzip_ = false;
    std::optional<std::chrono::milliseconds> read_timeout_;
    std::chrono::steady_clock::time_point last_data_;

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) noexcept;
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept;
};

class Reactor
{
public:
    [[nodiscard]] static std::expected<std::shared_ptr<Reactor>, std::string> start();
    // Stops the thread; transfers still running end as cancelled.
    ~Reactor();
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    // Configures a transfer for the hop and hands it to the reactor.
    [[nodiscard]] std::expected<std::shared_ptr<Transfer>, Error> begin(const HopSpec& spec);
    void cancel(const std::shared_ptr<Transfer>& transfer);
    void resume(const std::shared_ptr<Transfer>& transfer);

    // Body bytes queued per transfer before it is paused, and the level at which it resumes.
    static constexpr std::size_t PAUSE_AT = 1 << 20;
    static constexpr std::size_t RESUME_AT = PAUSE_AT / 2;

    struct Private
    {};

    Reactor(Private, curl::Multi multi);

private:
    enum class CommandKind
    {
        Add,
        Cancel,
        Resume,
    };

    struct Command
    {
        CommandKind kind;
        std::shared_ptr<Transfer> transfer;
    };

    void post(Command command);
    void run();
    void finish(const std::shared_ptr<Transfer>& transfer, std::optional<Error> error);
    void drop(CURL* easy, std::optional<Error> error);

    curl::Multi multi_;
    std::mutex mutex_;
    std::deque<Command> commands_;
    bool stopping_ = false;
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_; // reactor thread only
    std::thread thread_;
};

// The error kind and text of a failed curl transfer.
[[nodiscard]] Error curl_error(CURLcode code, const char* detail);

} // namespace rozuz_ovezoz::http::detail
