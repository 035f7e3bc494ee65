#pragma once

// The transfer engine under `http::Client`: single hops, each run on a lane
// (a curl multi handle with one easy handle) by the thread that waits on it.
// The redirect loop, cookies and name resolution stay with the caller
// (client.cpp); a hop here is one request and its answer.
//
// Lanes are pooled per client: a finished hop hands its lane back, so the next
// request reuses the easy handle's options and the multi's open connections
// and name cache instead of building them anew. The options come back in a
// copy of the handle: nothing curl kept of the last answer outlives its hop. Nothing of one request (headers, body,
// method, credentials, limits) reaches the next: a plain GET that ended well
// leaves the handle holding exactly the options it set, which the lane
// records, and the next plain GET changes only those that differ, setting
// each one it does not want back to curl's default; any other hop (a body,
// another method, a proxy login, a failure) leaves the handle reset to
// curl's defaults, and the next is set up anew from the hop alone.
//
// Body bytes that arrive before a reader asks for them wait in a buffer the
// pool lends the transfer and takes back, emptied, once the transfer is gone;
// a reader always gets bytes of its own (a copy, or the buffer itself handed
// over), never memory a later answer writes into. A whole-body read takes the
// rest of the body straight into the caller's string.
//
// Threads: a transfer is driven by one thread at a time, the one reading it;
// curl's callbacks run inside that thread's calls. The caller's stop token may
// fire from any thread: it only wakes the lane's poll.

#include <array>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/http/curl_handle.hpp"
#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::http::transfer
{

// One hop, fully worked out by the caller.
struct HopSpec
{
    std::string url;
    std::string method = "GET";
    // The caller's body, which outlives the hop's set-up; the transfer keeps a copy of its own.
    std::optional<std::string_view> body;
    std::vector<std::string> header_lines; // "Name: value", plus "Expect:"
    std::optional<std::string> user_agent;
    bool decode_gzip = true;
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::milliseconds> timeout; // what is left of the whole-request limit
    std::optional<std::chrono::milliseconds> read_timeout;
    const ProxyOptions* proxy = nullptr;             // none: direct; outlives the hop's set-up
    std::vector<std::string> resolve_entries;        // "host:port:addr,addr"
    std::span<const std::string> connect_to_entries; // "host::addr:"
    bool forbid_reuse = false;
    std::optional<std::string> ca_file;
    std::stop_token stop;
    // curl never sends the hop a second time on a new connection.
    bool at_most_once = false;
};

struct HopHead
{
    int status = 0;
    std::string reason;
    std::vector<Header> headers;
};

// The options a lane's easy handle was left holding by the plain GET before,
// beyond those every hop sets alike and the lists the lane keeps.
struct HeldOptions
{
    std::string url;
    std::string proxy_url; // "" for direct
    std::optional<std::string> user_agent;
    bool decode_gzip = true;
    std::optional<std::chrono::milliseconds> connect_timeout;
    bool timeout = false; // a whole-request limit is set
    bool forbid_reuse = false;
    std::optional<std::string> ca_file;
    bool caller_headers = false; // the header list holds the caller's lines
    long receive_buffer = 0;     // curl's receive buffer, in bytes
};

// curl's receive buffer sizes. curl takes the buffer for each transfer and
// hands it back after, when it is wiped, so a hop reads through the smallest
// of these that would have held the lane's last answer in one read: 4 KB for
// a small page (a quarter of curl's own 16 KB to wipe), up to 64 KB for a
// large one (a quarter of the socket reads and body callbacks of a large
// page). A larger buffer would cost small answers more in that wipe than it
// saves.
constexpr std::array<long, 5> RECEIVE_BUFFER_BYTES = {4L << 10, 8L << 10, 16L << 10, 32L << 10, 64L << 10};
// A lane's first hop reads through curl's own size.
constexpr long FIRST_RECEIVE_BUFFER = 16L << 10;

// A multi handle with one easy handle; the multi keeps the connections and
// the name cache between hops.
struct Lane
{
    // The sockets of the multi's connections, opened and closed through the
    // lane's own callbacks; it outlives the multi, which closes them last.
    std::vector<curl_socket_t> sockets;
    curl_handle::Multi multi;
    // What the easy handle points at; it is cleaned up before them.
    curl_handle::Slist header_list;
    curl_handle::Slist resolve_list;
    curl_handle::Slist connect_to_list;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_handle::Easy easy;
    // A copy of `easy` made while a plain GET waited for its answer, which
    // takes its place when the lane comes back; and the handle it replaced,
    // cleaned up while the next hop waits. Both copy and clean-up are then
    // off the caller's way.
    curl_handle::Easy spare;
    curl_handle::Easy retired;
    // None: the easy handle is at curl's defaults.
    std::optional<HeldOptions> held;
    // curl's receive buffer for the next hop, fitted to the lane's last answer.
    long receive_buffer = FIRST_RECEIVE_BUFFER;
};

// The idle lanes of one client, newest on top so a lone sender keeps getting
// the lane whose connection is still open.
class LanePool
{
public:
    // A pool holding one fresh lane, or why curl could not make one.
    [[nodiscard]] static std::expected<std::shared_ptr<LanePool>, std::string> create();

    // An idle lane (or a new one) and a body buffer to lend its hop. An idle
    // lane one of whose connections holds bytes no request asked for gets
    // a new multi handle: curl 7.88 would take those bytes for the next
    // request's answer.
    [[nodiscard]] std::expected<std::unique_ptr<Lane>, std::string> take(std::string& buffer);
    // Takes the lane back (reset unless a plain GET left it set up, and
    // pointing at nothing of the hop), or frees it (and its connections)
    // when enough lanes are idle already.
    void give_back(std::unique_ptr<Lane> lane);
    // Takes a lent body buffer back emptied, or frees it when it grew past
    // MAX_KEPT_BUFFER or enough buffers are kept already (one without room
    // of its own is dropped).
    void give_back_buffer(std::string buffer);

    // Lanes kept idle: more senders than this at once each get a lane of
    // their own, which is freed after its hop.
    static constexpr std::size_t MAX_IDLE = 8;
    // Largest body buffer kept for reuse; one that grew past it is freed, so
    // the idle pool holds at most MAX_IDLE of these.
    static constexpr std::size_t MAX_KEPT_BUFFER = std::size_t{256} << 10;

private:
    [[nodiscard]] static std::expected<std::unique_ptr<Lane>, std::string> make_lane();

    std::mutex mutex_;
    std::vector<std::unique_ptr<Lane>> idle_;
    std::vector<std::string> buffers_;
};

// One hop on a lane taken from the pool, driven by its reader.
class Transfer
{
public:
    // Sets the lane's easy handle up for the hop and starts it.
    [[nodiscard]] static std::expected<std::unique_ptr<Transfer>, Error> begin(
        std::shared_ptr<LanePool> pool,
        const HopSpec& spec);

    // Aborts the hop if it still runs and hands the lane back.
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Waits for the head of the final (non-1xx) answer; asked for once.
    [[nodiscard]] std::expected<HopHead, Error> wait_head();
    // Next body piece (every byte waiting), none at the end.
    [[nodiscard]] std::expected<std::optional<std::string>, Error> next_chunk();
    // Appends the rest of the body to `out`, made room for `reserve` bytes;
    // TooLarge once `out` would pass `limit` bytes (the hop is then aborted).
    [[nodiscard]] std::expected<void, Error> read_rest(std::string& out, std::size_t limit, std::size_t reserve);
    // Aborts the hop; later reads fail as cancelled.
    void cancel();

    // Body bytes waiting for a reader before the hop is paused; it resumes
    // once the reader took them.
    static constexpr std::size_t PAUSE_AT = 1 << 20;

    struct Private
    {};

    Transfer(
        Private,
        std::shared_ptr<LanePool> pool,
        std::unique_ptr<Lane> lane,
        std::string buffer,
        std::stop_token stop);

private:
    // The stop token's callback: wakes the lane's poll so the reader sees it.
    struct Wake
    {
        CURLM* multi;

        void operator()() const noexcept
        {
            curl_multi_wakeup(multi);
        }
    };

    // What is best done while the hop waits for the server: the spare copy
    // of a plain GET's handle, the clean-up of the one the last hop used.
    void while_waiting();
    // Drives the hop until `ready` holds, it ends or the stop token fires.
    template <class Ready>
    void pump(Ready ready);
    // Ends the hop with `error` (none: completed), unhooks the easy handle and
    // hands the lane back.
    void finish(std::optional<Error> error);
    // Why a wait ended without data: the hop's error, the connection closing
    // (`closed_text`), or the caller's stop token (then cancels).
    Error ended(std::string_view closed_text);

    std::shared_ptr<LanePool> pool_;
    std::unique_ptr<Lane> lane_; // none once finished
    std::stop_token stop_;
    std::optional<std::stop_callback<Wake>> wake_;

    // Lets curl go on after a pause, the reader having taken what waited.
    void resume();
    // Makes the waiting buffer hold at least `bytes` without moving them
    // again as the body arrives.
    void make_room(std::size_t bytes);

    bool head_ready_ = false;
    HopHead head_;
    // Body bytes no reader took yet; lent by the pool.
    std::string waiting_;
    // While a whole-body read runs: the caller's string and its limit.
    std::string* sink_ = nullptr;
    std::size_t sink_limit_ = 0;
    bool over_limit_ = false;
    bool done_ = false;
    bool paused_ = false;
    std::optional<Error> error_;

    // Kept alive while the easy handle points at it.
    std::string post_body_;
    HopHead building_; // the header block being read
    bool in_block_ = false;
    // Why the answer's head was refused, once it was.
    std::optional<std::string_view> malformed_;
    bool decode_gzip_ = false;
    bool head_only_ = false; // a HEAD request: no body follows any head
    bool at_most_once_ = false;
    // Times curl was about to send the request; past one, it was sending it
    // again on a new connection, the kept one having closed unanswered.
    unsigned sends_ = 0;
    bool resend_refused_ = false;
    std::optional<std::chrono::milliseconds> read_timeout_;
    std::chrono::steady_clock::time_point last_data_;

    [[nodiscard]] bool configure(const HopSpec& spec);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) noexcept;
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept;
    static int on_send(void* self, char* remote_ip, char* local_ip, int remote_port, int local_port) noexcept;
};

// The error kind and text of a failed curl transfer.
[[nodiscard]] Error curl_error(CURLcode code, const char* detail);

} // namespace rozuz_ovezoz::http::transfer
