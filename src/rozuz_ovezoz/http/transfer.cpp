#include "rozuz_ovezoz/http/transfer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/log.hpp"
#include "common/secret_wipe.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::http::transfer
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::http";
constexpr std::chrono::milliseconds IDLE_CHECK_EVERY{200};
// Room made for an answer's headers up front; more still fit.
constexpr std::size_t EXPECTED_HEADERS = 16;
// The longest Content-Length read; a longer one reserves nothing.
constexpr std::uint64_t LONGEST_DECLARED = std::uint64_t{1} << 40;
// A waiting piece at least this long is handed to its reader whole rather
// than copied out of the transfer's buffer.
constexpr std::size_t HAND_OVER_AT = std::size_t{64} << 10;
// Room for the head beside the body when a receive buffer is fitted to an
// answer.
constexpr curl_off_t HEAD_ROOM = 1 << 10;

std::string_view trim_line_end(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    {
        line.remove_suffix(1);
    }
    return line;
}

// A header line without its line end: "\r\n", or a bare "\n".
std::string_view without_line_end(std::string_view line)
{
    if (line.ends_with('\n'))
    {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r'))
    {
        line.remove_suffix(1);
    }
    return line;
}

// A field name's characters (RFC 9110 "tchar").
bool is_token_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    {
        text.remove_suffix(1);
    }
    return text;
}

// "HTTP/1.1 302 Found" -> 302, "Found".
bool parse_status_line(std::string_view line, HopHead& head)
{
    auto space = line.find(' ');
    if (space == std::string_view::npos)
    {
        return false;
    }
    std::string_view rest = line.substr(space + 1);
    int code = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
    if (ec != std::errc() || code < 100 || code > 999)
    {
        return false;
    }
    head.status = code;
    head.reason = std::string(trim_blanks(std::string_view(end, rest.data() + rest.size())));
    return true;
}

// Runs a callback body, turning anything thrown into curl's abort value.
template <class F>
std::size_t guarded(F&& body, std::size_t abort_value) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        common::log::error(LOG_TARGET, "http callback failed: {}", e.what());
    }
    catch (...)
    {
        common::log::error(LOG_TARGET, "http callback failed");
    }
    return abort_value;
}

} // namespace

Error curl_error(CURLcode code, const char* detail)
{
    ErrorKind kind = ErrorKind::Transfer;
    switch (code)
    {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            kind = ErrorKind::Connect;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            kind = ErrorKind::Timeout;
            break;
        case CURLE_BAD_CONTENT_ENCODING:
            kind = ErrorKind::MalformedBody;
            break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            kind = ErrorKind::InvalidRequest;
            break;
        default:
            break;
    }
    std::string text = curl_easy_strerror(code);
    if (detail != nullptr && detail[0] != '\0')
    {
        std::string_view more = trim_line_end(detail);
        if (more != text)
        {
            text += ": ";
            text += more;
        }
    }
    if (code == CURLE_WEIRD_SERVER_REPLY)
    {
        // curl's own refusal of an answer head (a NUL, a line it cannot
        // split) words as ours does.
        text.insert(0, "malformed answer: ");
    }
    return Error{.kind = kind, .text = std::move(text)};
}

std::expected<std::unique_ptr<Lane>, std::string> LanePool::make_lane()
{
    curl_handle::ensure_global_init();
    auto lane = std::make_unique<Lane>();
    lane->multi.reset(curl_multi_init());
    if (!lane->multi)
    {
        return std::unexpected("curl multi handle could not be created");
    }
    lane->easy.reset(curl_easy_init());
    if (!lane->easy)
    {
        return std::unexpected("curl easy handle could not be created");
    }
    return lane;
}

std::expected<std::shared_ptr<LanePool>, std::string> LanePool::create()
{
    auto lane = make_lane();
    if (!lane)
    {
        return std::unexpected(lane.error());
    }
    auto pool = std::make_shared<LanePool>();
    pool->idle_.push_back(std::move(*lane));
    return pool;
}

namespace
{

curl_socket_t open_socket(void* data, curlsocktype, curl_sockaddr* address) noexcept
{
    const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd == CURL_SOCKET_BAD)
    {
        return fd;
    }
    try
    {
        static_cast<Lane*>(data)->sockets.push_back(fd);
    }
    catch (...)
    {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

int close_socket(void* data, curl_socket_t fd) noexcept
{
    std::erase(static_cast<Lane*>(data)->sockets, fd);
    return ::close(fd);
}

// Whether a connection of an idle lane has bytes waiting: an answer to no
// request (a closed connection reads as none, and curl finds it dead).
bool holds_stray_bytes(const Lane& lane)
{
    return std::ranges::any_of(lane.sockets, [](curl_socket_t fd) {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    });
}

} // namespace

std::expected<std::unique_ptr<Lane>, std::string> LanePool::take(std::string& buffer)
{
    std::unique_ptr<Lane> lane;
    {
        std::lock_guard lock(mutex_);
        if (!buffers_.empty())
        {
            buffer = std::move(buffers_.back());
            buffers_.pop_back();
        }
        if (!idle_.empty())
        {
            lane = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!lane)
    {
        return make_lane();
    }
    if (holds_stray_bytes(*lane))
    {
        common::log::debug(LOG_TARGET, "an idle connection held bytes no request asked for; it is closed");
        // The old multi closes its connections as it goes.
        lane->multi.reset(curl_multi_init());
        if (!lane->multi)
        {
            return std::unexpected("curl multi handle could not be created");
        }
    }
    return lane;
}

namespace
{

// Back to curl's defaults, so the next hop sets everything anew.
void to_defaults(Lane& lane)
{
    curl_easy_reset(lane.easy.get());
    lane.held.reset();
    lane.header_list = curl_handle::Slist();
    lane.resolve_list = curl_handle::Slist();
    lane.connect_to_list = curl_handle::Slist();
}

// Whether `list` holds `lines` in order, then `last` when it is not empty.
bool holds_lines(const curl_handle::Slist& list, std::span<const std::string> lines, std::string_view last = {})
{
    const curl_slist* node = list.get();
    for (const auto& line : lines)
    {
        if (node == nullptr || line != node->data)
        {
            return false;
        }
        node = node->next;
    }
    if (!last.empty())
    {
        if (node == nullptr || last != node->data)
        {
            return false;
        }
        node = node->next;
    }
    return node == nullptr;
}

// Points `option` at a new list of `lines`, then `last` when it is not
// empty (none when both are), which then replaces `kept`; false when curl
// could not take it, and `kept` is what the handle still points at.
bool set_list(
    CURL* easy,
    CURLoption option,
    curl_handle::Slist& kept,
    std::span<const std::string> lines,
    std::string_view last = {})
{
    curl_handle::Slist list;
    for (const auto& line : lines)
    {
        if (!list.append(line))
        {
            return false;
        }
    }
    if (!last.empty() && !list.append(std::string(last)))
    {
        return false;
    }
    if (curl_easy_setopt(easy, option, list.get()) != CURLE_OK)
    {
        return false;
    }
    kept = std::move(list);
    return true;
}

// The header asking for gzip, sent from the hop's own list: curl then makes
// no line of its own for it, and still decodes what comes back.
constexpr std::string_view ACCEPT_GZIP = "Accept-Encoding: gzip";

} // namespace

namespace
{

// Whether `e`, holding the options of a plain GET, now points at nothing of
// the finished hop (its callbacks' data) and holds no line of the caller's.
bool unhook(Lane& lane, CURL* e)
{
    if (curl_easy_setopt(e, CURLOPT_HEADERDATA, nullptr) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_WRITEDATA, nullptr) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_PREREQDATA, nullptr) != CURLE_OK)
    {
        return false;
    }
    if (lane.held->caller_headers)
    {
        if (curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr) != CURLE_OK)
        {
            return false;
        }
        lane.header_list = curl_handle::Slist();
        lane.held->caller_headers = false;
    }
    return true;
}

} // namespace

void LanePool::give_back(std::unique_ptr<Lane> lane)
{
    // curl 7.88 keeps a pointer to the last header it stored past the end of
    // every transfer, a clean one too (easy_reset leaves it), and unfolds a
    // next answer's leading folded line into that freed record: a server
    // could crash the client or corrupt its heap. A copy of the handle
    // carries the options and none of that state; the multi keeps the
    // connections and names. After a plain GET the copy was made while it
    // waited. Copying and cleaning up on a thread of their own costs a small
    // page more than it saves: the wake-up, and the frees there, which leave
    // this thread's malloc caches empty for the next hop.
    if (lane->held && lane->spare)
    {
        if (unhook(*lane, lane->spare.get()))
        {
            lane->retired = std::exchange(lane->easy, std::move(lane->spare));
            std::lock_guard lock(mutex_);
            if (idle_.size() < MAX_IDLE)
            {
                idle_.push_back(std::move(lane));
            }
            return;
        }
        // The old handle may point at a list the copy no longer needed.
        lane->held.reset();
    }
    lane->spare.reset();
    // No pointer into the finished hop (its callbacks' data, its body) stays
    // set, and no line of the caller's waits in an idle lane.
    if (!lane->held)
    {
        to_defaults(*lane);
    }
    else
    {
        CURL* e = lane->easy.get();
        const bool unhooked = curl_easy_setopt(e, CURLOPT_HEADERDATA, nullptr) == CURLE_OK &&
                              curl_easy_setopt(e, CURLOPT_WRITEDATA, nullptr) == CURLE_OK &&
                              curl_easy_setopt(e, CURLOPT_PREREQDATA, nullptr) == CURLE_OK;
        if (!unhooked)
        {
            to_defaults(*lane);
        }
        else if (lane->held->caller_headers)
        {
            if (curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr) == CURLE_OK)
            {
                lane->header_list = curl_handle::Slist();
                lane->held->caller_headers = false;
            }
            else
            {
                to_defaults(*lane);
            }
        }
    }
    curl_handle::Easy fresh(curl_easy_duphandle(lane->easy.get()));
    if (!fresh)
    {
        return;
    }
    lane->easy = std::move(fresh);
    std::lock_guard lock(mutex_);
    if (idle_.size() < MAX_IDLE)
    {
        idle_.push_back(std::move(lane));
    }
}

void LanePool::give_back_buffer(std::string buffer)
{
    // One with no room of its own (handed over to a reader) is not worth
    // keeping either.
    if (buffer.capacity() > MAX_KEPT_BUFFER || buffer.capacity() <= std::string().capacity())
    {
        return;
    }
    buffer.clear();
    std::lock_guard lock(mutex_);
    if (buffers_.size() < MAX_IDLE)
    {
        buffers_.push_back(std::move(buffer));
    }
}

Transfer::Transfer(
    Private,
    std::shared_ptr<LanePool> pool,
    std::unique_ptr<Lane> lane,
    std::string buffer,
    std::stop_token stop)
    : pool_(std::move(pool))
    , lane_(std::move(lane))
    , stop_(std::move(stop))
    , waiting_(std::move(buffer))
{}

Transfer::~Transfer()
{
    if (lane_)
    {
        cancel();
    }
    // A posted body may be a login form.
    common::secret_wipe::wipe_string(post_body_);
    pool_->give_back_buffer(std::move(waiting_));
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) noexcept
{
    std::size_t bytes = size * count;
    return guarded(
        [&]() -> std::size_t {
            auto* t = static_cast<Transfer*>(self);
            if (t->read_timeout_)
            {
                t->last_data_ = std::chrono::steady_clock::now();
            }
            if (t->head_ready_)
            {
                return bytes; // trailers
            }
            // A line the server's and our reading could split differently
            // (a bare CR, a NUL, a name with blanks or none) is no answer to
            // pass on; curl stops the hop when the callback takes nothing.
            const auto refuse = [&](std::string_view why) -> std::size_t {
                t->malformed_ = why;
                return 0;
            };
            const std::string_view line = without_line_end(std::string_view(data, bytes));
            if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
            {
                return refuse(
                    line.find('\r') != std::string_view::npos ? "a bare CR in a header line"
                                                              : "a NUL byte in a header line");
            }
            if (line.starts_with("HTTP/"))
            {
                t->building_ = HopHead{};
                t->building_.headers.reserve(EXPECTED_HEADERS);
                t->in_block_ = parse_status_line(line, t->building_);
                return bytes;
            }
            if (!t->in_block_)
            {
                return bytes;
            }
            if (line.empty())
            {
                t->in_block_ = false;
                if (t->building_.status < 200)
                {
                    return bytes; // 1xx: the real answer follows
                }
                HopHead& head = t->head_;
                head = std::move(t->building_);
                if (t->decode_gzip_ && find_header(head.headers, "Content-Encoding"))
                {
                    std::erase_if(head.headers, [](const Header& h) {
                        return iequals(h.name, "Content-Encoding") || iequals(h.name, "Content-Length");
                    });
                }
                // Room for the body as declared (up to where the hop pauses),
                // so that it arrives without the buffer growing by halves.
                const auto length = std::ranges::find_if(head.headers, [](const Header& h) {
                    return iequals(h.name, "Content-Length");
                });
                if (length != head.headers.end() && !t->head_only_ && head.status != 204 && head.status != 304)
                {
                    const auto declared = ruzad_ived::page::text::parse_decimal(length->value, LONGEST_DECLARED);
                    if (declared && *declared > 0)
                    {
                        t->make_room(std::min<std::size_t>(*declared, PAUSE_AT));
                    }
                }
                t->head_ready_ = true;
                return bytes;
            }
            if ((line.front() == ' ' || line.front() == '\t') && !t->building_.headers.empty())
            {
                t->building_.headers.back().value += " ";
                t->building_.headers.back().value += trim_blanks(line);
                return bytes;
            }
            const auto colon = line.find(':');
            if (colon == std::string_view::npos)
            {
                return refuse("a header line without a colon");
            }
            const std::string_view name = line.substr(0, colon);
            if (name.empty() || !std::ranges::all_of(name, is_token_char))
            {
                return refuse("a header name that is empty or not a token");
            }
            t->building_.headers.emplace_back(std::string(name), std::string(trim_blanks(line.substr(colon + 1))));
            return bytes;
        },
        0);
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept
{
    std::size_t bytes = size * count;
    return guarded(
        [&]() -> std::size_t {
            auto* t = static_cast<Transfer*>(self);
            if (t->read_timeout_)
            {
                t->last_data_ = std::chrono::steady_clock::now();
            }
            if (t->sink_ != nullptr)
            {
                if (bytes > t->sink_limit_ - t->sink_->size())
                {
                    // Ends the hop with a write error, read as TooLarge.
                    t->over_limit_ = true;
                    return std::size_t{0};
                }
                t->sink_->append(data, bytes);
                return bytes;
            }
            if (t->waiting_.size() >= PAUSE_AT)
            {
                t->paused_ = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            t->waiting_.append(data, bytes);
            return bytes;
        },
        0);
}

int Transfer::on_send(void* self, char*, char*, int, int) noexcept
{
    auto* t = static_cast<Transfer*>(self);
    if (t == nullptr)
    {
        return CURL_PREREQFUNC_OK;
    }
    // curl 7.88 sends a request again, on a new connection, when a kept
    // one closed before any of the answer came: the server may have had it,
    // and a game action would then be carried out twice.
    if (++t->sends_ > 1 && t->at_most_once_)
    {
        t->resend_refused_ = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

bool Transfer::configure(const HopSpec& spec)
{
    Lane& lane = *lane_;
    CURL* e = lane.easy.get();
    decode_gzip_ = spec.decode_gzip;
    read_timeout_ = spec.read_timeout;
    head_only_ = spec.method == "HEAD";
    at_most_once_ = spec.at_most_once;
    lane.error_buffer[0] = '\0';

    // A plain GET carries no body, no other method and no proxy login: a
    // handle it leaves set up holds nothing the next must not send. The CA
    // file has no way back to curl's own, so a change of it starts anew.
    const bool plain = spec.method == "GET" && !spec.body && (spec.proxy == nullptr || spec.proxy->username.empty());
    if (lane.held && (!plain || lane.held->ca_file != spec.ca_file))
    {
        to_defaults(lane);
    }
    // The options the handle holds now; none: curl's defaults.
    const HeldOptions* was = lane.held ? &*lane.held : nullptr;

    bool ok = true;
    auto set = [&](CURLcode code) {
        ok = ok && code == CURLE_OK;
    };
    if (was == nullptr)
    {
        set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
        set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
        set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
        set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
        set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, lane.error_buffer));
        set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header));
        set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body));
        set(curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::on_send));
        set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
        set(curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &open_socket));
        set(curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &lane));
        set(curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &close_socket));
        set(curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &lane));
        // Proxy settings of the environment never apply: the proxy is always
        // set, "" meaning direct, and no host bypasses it.
        set(curl_easy_setopt(e, CURLOPT_NOPROXY, ""));
    }
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, this));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, this));
    set(curl_easy_setopt(e, CURLOPT_PREREQDATA, this));
    if (was == nullptr || was->receive_buffer != lane.receive_buffer)
    {
        set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, lane.receive_buffer));
    }
    if (was == nullptr || was->url != spec.url)
    {
        set(curl_easy_setopt(e, CURLOPT_URL, spec.url.c_str()));
    }
    const std::string_view proxy_url = spec.proxy != nullptr ? std::string_view(spec.proxy->url) : "";
    if (was == nullptr || was->proxy_url != proxy_url)
    {
        set(curl_easy_setopt(e, CURLOPT_PROXY, spec.proxy != nullptr ? spec.proxy->url.c_str() : ""));
    }
    if (spec.proxy != nullptr && !spec.proxy->username.empty())
    {
        // Not plain, so on a handle at curl's defaults; curl keeps its own
        // copy until the lane is reset on its return.
        set(curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, spec.proxy->username.c_str()));
        set(curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, spec.proxy->password ? spec.proxy->password->c_str() : ""));
    }

    // The method and body, too, only on a handle at curl's defaults.
    if (head_only_)
    {
        set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    }
    else if (spec.method == "POST" && spec.body)
    {
        post_body_.assign(spec.body->data(), spec.body->size());
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body_.size())));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, post_body_.data()));
    }
    else if (spec.method != "GET")
    {
        set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, spec.method.c_str()));
        if (spec.body)
        {
            post_body_.assign(spec.body->data(), spec.body->size());
            set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body_.size())));
            set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, post_body_.data()));
        }
    }
    if (was == nullptr ? spec.user_agent.has_value() : was->user_agent != spec.user_agent)
    {
        set(curl_easy_setopt(e, CURLOPT_USERAGENT, spec.user_agent ? spec.user_agent->c_str() : nullptr));
    }
    if (was == nullptr || was->decode_gzip != spec.decode_gzip)
    {
        set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, spec.decode_gzip ? "gzip" : nullptr));
        set(curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, spec.decode_gzip ? 1L : 0L));
    }
    const std::string_view own_line = spec.decode_gzip ? ACCEPT_GZIP : std::string_view();
    if (!holds_lines(lane.header_list, spec.header_lines, own_line))
    {
        ok = ok && set_list(e, CURLOPT_HTTPHEADER, lane.header_list, spec.header_lines, own_line);
    }
    // Entries to resolve are taken in at the start of each transfer that
    // has them set, so they are set anew every time.
    if (!spec.resolve_entries.empty() || !lane.resolve_list.empty())
    {
        ok = ok && set_list(e, CURLOPT_RESOLVE, lane.resolve_list, spec.resolve_entries);
    }
    if (!holds_lines(lane.connect_to_list, spec.connect_to_entries))
    {
        ok = ok && set_list(e, CURLOPT_CONNECT_TO, lane.connect_to_list, spec.connect_to_entries);
    }
    if (was == nullptr ? spec.connect_timeout.has_value() : was->connect_timeout != spec.connect_timeout)
    {
        set(curl_easy_setopt(
            e,
            CURLOPT_CONNECTTIMEOUT_MS,
            spec.connect_timeout ? static_cast<long>(spec.connect_timeout->count()) : 0L));
    }
    if (spec.timeout)
    {
        set(curl_easy_setopt(
            e,
            CURLOPT_TIMEOUT_MS,
            static_cast<long>(std::max<std::int64_t>(1, spec.timeout->count()))));
    }
    else if (was != nullptr && was->timeout)
    {
        set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 0L));
    }
    if (was == nullptr ? spec.forbid_reuse : was->forbid_reuse != spec.forbid_reuse)
    {
        set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, spec.forbid_reuse ? 1L : 0L));
    }
    if (was == nullptr && spec.ca_file)
    {
        set(curl_easy_setopt(e, CURLOPT_CAINFO, spec.ca_file->c_str()));
    }

    if (!ok || !plain)
    {
        // Reset on its return (`give_back`).
        lane.held.reset();
        return ok;
    }
    HeldOptions& held = lane.held ? *lane.held : lane.held.emplace();
    held.url = spec.url;
    held.proxy_url = proxy_url;
    held.user_agent = spec.user_agent;
    held.decode_gzip = spec.decode_gzip;
    held.connect_timeout = spec.connect_timeout;
    held.timeout = spec.timeout.has_value();
    held.forbid_reuse = spec.forbid_reuse;
    held.ca_file = spec.ca_file;
    held.caller_headers = !spec.header_lines.empty();
    held.receive_buffer = lane.receive_buffer;
    return true;
}

std::expected<std::unique_ptr<Transfer>, Error> Transfer::begin(std::shared_ptr<LanePool> pool, const HopSpec& spec)
{
    std::string buffer;
    auto lane = pool->take(buffer);
    if (!lane)
    {
        return std::unexpected(Error{.kind = ErrorKind::Transfer, .text = lane.error()});
    }
    auto t = std::make_unique<Transfer>(Private{}, std::move(pool), std::move(*lane), std::move(buffer), spec.stop);
    if (!t->configure(spec))
    {
        t->finish(std::nullopt);
        return std::unexpected(Error{.kind = ErrorKind::InvalidRequest, .text = "the request could not be configured"});
    }
    if (spec.stop.stop_requested())
    {
        t->lane_->held.reset();
        t->finish(std::nullopt);
        return std::unexpected(Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"});
    }
    if (t->read_timeout_)
    {
        t->last_data_ = std::chrono::steady_clock::now();
    }
    if (curl_multi_add_handle(t->lane_->multi.get(), t->lane_->easy.get()) != CURLM_OK)
    {
        t->lane_->held.reset();
        t->finish(std::nullopt);
        return std::unexpected(Error{.kind = ErrorKind::Transfer, .text = "transfer not started"});
    }
    t->wake_.emplace(t->stop_, Wake{.multi = t->lane_->multi.get()});
    return t;
}

void Transfer::finish(std::optional<Error> error)
{
    if (!done_)
    {
        done_ = true;
        error_ = std::move(error);
    }
    if (!lane_)
    {
        return;
    }
    // The callback may be waking the multi right now; this waits for it.
    wake_.reset();
    if (error_)
    {
        // A hop that failed or was cut off leaves nothing set up for the next.
        lane_->held.reset();
    }
    curl_off_t received = 0;
    if (curl_easy_getinfo(lane_->easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK)
    {
        const auto holds = std::ranges::find_if(RECEIVE_BUFFER_BYTES, [received](long bytes) {
            return received + HEAD_ROOM <= bytes;
        });
        lane_->receive_buffer = holds != RECEIVE_BUFFER_BYTES.end() ? *holds : RECEIVE_BUFFER_BYTES.back();
    }
    // Unfinished, the hop's connection is closed rather than kept.
    curl_multi_remove_handle(lane_->multi.get(), lane_->easy.get());
    pool_->give_back(std::move(lane_));
}

void Transfer::cancel()
{
    finish(Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"});
}

template <class Ready>
void Transfer::pump(Ready ready)
{
    while (lane_ && !ready() && !stop_.stop_requested())
    {
        CURLM* m = lane_->multi.get();
        int running = 0;
        curl_multi_perform(m, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left))
        {
            if (msg->msg != CURLMSG_DONE || msg->easy_handle != lane_->easy.get())
            {
                continue;
            }
            CURLcode result = msg->data.result;
            std::optional<Error> error;
            if (!malformed_ && !head_ready_ && result == CURLE_BAD_FUNCTION_ARGUMENT)
            {
                // curl 7.88's own header store refuses a line it cannot split.
                malformed_ = "a header line that does not split into a name and a value";
            }
            if (resend_refused_)
            {
                error = Error{
                    .kind = ErrorKind::Transfer,
                    .text = "the kept connection closed before an answer; the request is not sent again"};
            }
            else if (malformed_)
            {
                error = Error{.kind = ErrorKind::Transfer, .text = fmt::format("malformed answer: {}", *malformed_)};
            }
            else if (result != CURLE_OK)
            {
                error = curl_error(result, lane_->error_buffer);
                // A failure before the transfer began (a refused connect, the
                // proxy's tunnel, the connect limit) never reached the game;
                // one after it began (a send, receive or empty-answer error)
                // may have.
                curl_off_t pretransfer = 0;
                if (curl_easy_getinfo(msg->easy_handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
                    pretransfer == 0)
                {
                    error->request_sent = false;
                }
            }
            finish(std::move(error));
            return;
        }
        if (ready())
        {
            return;
        }

        // The idle-read limit: curl's own low-speed check is an average.
        if (read_timeout_ && !paused_ && std::chrono::steady_clock::now() - last_data_ > *read_timeout_)
        {
            finish(Error{
                .kind = ErrorKind::Timeout,
                .text = fmt::format("no data from the server for {} ms", read_timeout_->count())});
            return;
        }

        // The request is out, or on its way: the server has it to answer.
        while_waiting();
        long wait_ms = -1;
        curl_multi_timeout(m, &wait_ms);
        if (wait_ms < 0 || wait_ms > IDLE_CHECK_EVERY.count())
        {
            wait_ms = IDLE_CHECK_EVERY.count();
        }
        if (wait_ms > 0)
        {
            curl_multi_poll(m, nullptr, 0, static_cast<int>(wait_ms), nullptr);
        }
    }
}

void Transfer::while_waiting()
{
    lane_->retired.reset();
    // Only a plain GET's options go on to the next hop (`give_back`).
    if (lane_->held && !lane_->spare)
    {
        lane_->spare.reset(curl_easy_duphandle(lane_->easy.get()));
    }
}

Error Transfer::ended(std::string_view closed_text)
{
    if (error_)
    {
        return *error_;
    }
    if (done_)
    {
        return Error{.kind = ErrorKind::Transfer, .text = std::string(closed_text)};
    }
    // The wait stopped on the caller's token.
    cancel();
    return Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"};
}

std::expected<HopHead, Error> Transfer::wait_head()
{
    pump([&] { return head_ready_; });
    if (head_ready_)
    {
        // Asked for once: the head is handed over, not kept.
        return std::move(head_);
    }
    return std::unexpected(ended("connection closed before an answer"));
}

void Transfer::make_room(std::size_t bytes)
{
    if (waiting_.capacity() >= bytes)
    {
        return;
    }
    // A lent buffer too small for the body goes back to the pool whole, and
    // the body gets one of its own of the declared length: growing the lent
    // one would leave it up to twice that.
    std::string room;
    room.reserve(bytes);
    room.append(waiting_);
    std::string lent = std::exchange(waiting_, std::move(room));
    if (lent.capacity() > std::string().capacity())
    {
        pool_->give_back_buffer(std::move(lent));
    }
}

void Transfer::resume()
{
    if (paused_ && lane_)
    {
        paused_ = false;
        last_data_ = std::chrono::steady_clock::now();
        // May hand over what curl held back at once, through on_body.
        curl_easy_pause(lane_->easy.get(), CURLPAUSE_CONT);
    }
}

std::expected<std::optional<std::string>, Error> Transfer::next_chunk()
{
    pump([&] { return !waiting_.empty(); });
    if (!waiting_.empty())
    {
        // The reader's own bytes: a long piece is the buffer itself, handed
        // over (the transfer starts a new one), a short one a copy.
        std::string chunk;
        if (waiting_.size() >= HAND_OVER_AT)
        {
            chunk = std::exchange(waiting_, std::string());
        }
        else
        {
            chunk.assign(waiting_);
            waiting_.clear();
        }
        resume();
        return chunk;
    }
    if (done_ && !error_)
    {
        return std::optional<std::string>{};
    }
    return std::unexpected(ended(""));
}

std::expected<void, Error> Transfer::read_rest(std::string& out, std::size_t limit, std::size_t reserve)
{
    const auto too_large = [&] {
        cancel();
        return std::unexpected(
            Error{.kind = ErrorKind::TooLarge, .text = fmt::format("over the limit of {} bytes", limit)});
    };
    if (waiting_.size() > limit - std::min(limit, out.size()))
    {
        return too_large();
    }
    // The buffer itself becomes the caller's string, and the transfer goes
    // on without one of its own, when that saves copying much of the body
    // (a long piece is in already) or the buffer was made for this body's
    // declared length, so the caller gets little unused room with it.
    const bool made_for_body =
        reserve > 0 && waiting_.capacity() >= reserve && waiting_.capacity() - reserve <= reserve / 4;
    if (out.empty() && (waiting_.size() >= HAND_OVER_AT || made_for_body))
    {
        out = std::exchange(waiting_, std::string());
        out.reserve(reserve);
    }
    else
    {
        // Room first, so the bytes waiting are copied once.
        out.reserve(std::max(reserve, out.size() + waiting_.size()));
        out.append(waiting_);
        waiting_.clear();
    }
    if (lane_)
    {
        // The callback writes into `out` only while this call runs.
        struct Unhook
        {
            Transfer& t;

            ~Unhook()
            {
                t.sink_ = nullptr;
            }
        } unhook{*this};

        sink_ = &out;
        sink_limit_ = limit;
        resume();
        pump([&] { return over_limit_; });
    }
    if (over_limit_)
    {
        return too_large();
    }
    if (done_ && !error_)
    {
        return {};
    }
    return std::unexpected(ended(""));
}

} // namespace rozuz_ovezoz::http::transfer
