#include "platform/webview/loopback_server.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "common/log.hpp"
#include "common/secret_wipe.hpp"

namespace platform::webview::loopback_server
{

// One end of a connection as the server library reports it to a request
// (outside the anonymous namespace: the header's connection holds it).
struct Endpoint
{
    std::string ip;
    // Unknown while negative: the library's own default then stays.
    int port = -1;

    void report(std::string& to_ip, int& to_port) const
    {
        if (port < 0)
        {
            return;
        }
        to_ip = ip;
        to_port = port;
    }
};

// Read once per connection: every request of it would ask again, two calls each.
struct Endpoints
{
    Endpoint remote;
    Endpoint local;
};

namespace
{

constexpr std::string_view TARGET = "platform::webview::loopback";

using Clock = std::chrono::steady_clock;

// Reading a head, at most this much at a time.
constexpr std::size_t HEAD_READ_BYTES = 16 * 1024;
// With no descriptor left to accept into, the listening socket rests this long.
constexpr auto ACCEPT_REST = std::chrono::milliseconds(50);
// Each kind of line about a connection is logged once with a count per this interval.
constexpr auto CONNECTION_LOG_INTERVAL = std::chrono::seconds(10);
// The longest a wait of the accept loop sleeps without looking at the clock.
constexpr auto LONGEST_WAIT = std::chrono::milliseconds(1000);

// The methods the host routes; any other is answered by the accept loop and
// never takes a worker (the library would read its body unbounded).
constexpr std::array<std::string_view, 7> METHODS = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

// A short answer written by the accept loop, which never waits on a peer.
void answer_and_close(int fd, std::string_view status)
{
    const std::string text = "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
}

// Waits for `events` on `fd`, at most the socket time-out and never past `until`.
bool wait_for(int fd, short events, std::optional<Clock::time_point> until)
{
    for (;;)
    {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(SOCKET_TIMEOUT);
        if (until)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
            if (left.count() <= 0)
            {
                return false;
            }
            wait = std::min(wait, left);
        }
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        return ready > 0;
    }
}

Endpoint endpoint_of(const sockaddr_in& address)
{
    Endpoint out;
    if (address.sin_family != AF_INET)
    {
        return out;
    }
    std::array<char, INET_ADDRSTRLEN> text{};
    if (::inet_ntop(AF_INET, &address.sin_addr, text.data(), text.size()) != nullptr)
    {
        out.ip = text.data();
    }
    out.port = ntohs(address.sin_port);
    return out;
}

// One request's view of its connection: the bytes read ahead with its head
// first, then the socket, read only until the request's deadline. The
// answer's first write (its head, built apart by the library) is held and
// sent with the next one, so the peer wakes once for the head and the body's
// start; anything held goes out before any read, and at `flush`.
class ConnectionStream final : public httplib::Stream
{
public:
    // A first write longer than this goes out at once.
    static constexpr std::size_t MAX_HELD_BYTES = 16 * 1024;

    ConnectionStream(
        int fd,
        const Endpoints& ends,
        const common::secret_wipe::WipedString& ahead,
        Clock::time_point read_until)
        : fd_(fd)
        , ends_(ends)
        , ahead_(ahead)
        , read_until_(read_until)
    {}

    bool is_readable() const override
    {
        return offset_ < ahead_.size() || (flush() && wait_for(fd_, POLLIN, read_until_));
    }

    bool is_writable() const override
    {
        return wait_for(fd_, POLLOUT, std::nullopt);
    }

    ssize_t read(char* ptr, size_t size) override
    {
        if (offset_ < ahead_.size())
        {
            const std::size_t count = std::min(size, ahead_.size() - offset_);
            std::memcpy(ptr, ahead_.data() + offset_, count);
            offset_ += count;
            return static_cast<ssize_t>(count);
        }
        if (!flush())
        {
            return -1;
        }
        for (;;)
        {
            if (!wait_for(fd_, POLLIN, read_until_))
            {
                return -1;
            }
            const ssize_t got = ::recv(fd_, ptr, size, MSG_DONTWAIT);
            if (got > 0)
            {
                from_socket_ += static_cast<std::size_t>(got);
            }
            if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            {
                return got;
            }
        }
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (std::exchange(first_write_, false) && size <= MAX_HELD_BYTES)
        {
            held_.assign(ptr, size);
            return static_cast<ssize_t>(size);
        }
        for (;;)
        {
            const std::size_t held = held_.size() - held_sent_;
            std::array<iovec, 2> parts = {
                iovec{.iov_base = held_.data() + held_sent_, .iov_len = held},
                iovec{.iov_base = const_cast<char*>(ptr), .iov_len = size},
            };
            msghdr message{};
            message.msg_iov = held > 0 ? parts.data() : parts.data() + 1;
            message.msg_iovlen = held > 0 ? 2 : 1;
            const ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent >= 0)
            {
                const auto count = static_cast<std::size_t>(sent);
                if (count < held)
                {
                    held_sent_ += count;
                    continue;
                }
                release_held();
                if (count > held || size == 0)
                {
                    return static_cast<ssize_t>(count - held);
                }
                continue;
            }
            if (errno == EINTR)
            {
                continue;
            }
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for(fd_, POLLOUT, std::nullopt))
            {
                return -1;
            }
        }
    }

    // Sends what is held; false when the peer would not take it.
    bool flush() const
    {
        while (held_sent_ < held_.size())
        {
            const ssize_t sent =
                ::send(fd_, held_.data() + held_sent_, held_.size() - held_sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent >= 0)
            {
                held_sent_ += static_cast<std::size_t>(sent);
                continue;
            }
            if (errno == EINTR)
            {
                continue;
            }
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for(fd_, POLLOUT, std::nullopt))
            {
                return false;
            }
        }
        release_held();
        return true;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ends_.remote.report(ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ends_.local.report(ip, port);
    }

    socket_t socket() const override
    {
        return fd_;
    }

    [[nodiscard]] std::size_t consumed() const
    {
        return offset_;
    }

    // Everything the request read: its bytes read ahead, then the socket's.
    [[nodiscard]] std::size_t read_in_all() const
    {
        return offset_ + from_socket_;
    }

private:
    void release_held() const
    {
        held_.clear();
        held_sent_ = 0;
    }

    const int fd_;
    const Endpoints& ends_;
    const common::secret_wipe::WipedString& ahead_;
    const Clock::time_point read_until_;
    std::size_t offset_ = 0;
    std::size_t from_socket_ = 0;
    bool first_write_ = true;
    // An answer's head may carry a cookie.
    mutable common::secret_wipe::WipedString held_;
    mutable std::size_t held_sent_ = 0;
};

// What a connection's bytes read ahead hold.
enum class HeadState
{
    Partial,
    Whole,
    Refused, // answered by the caller's thread and to be closed
};

struct HeadFound
{
    HeadState state = HeadState::Partial;
    std::string_view head;
};

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// Answers after which the connection closes: the request's framing failed or
// its body was not read, so what follows on the connection is no request.
bool closes_connection(int status)
{
    constexpr std::array<int, 8> CLOSING = {400, 408, 411, 413, 414, 431, 501, 505};
    return std::ranges::find(CLOSING, status) != CLOSING.end();
}

// The status of the answer the server library last wrote on this thread.
thread_local int last_status = 0;

// Ends a connection whose unread bytes are no request: the answer goes out
// first, and what the peer already sent is read away so that closing does
// not reset the connection before the peer has read the answer.
void close_after_answer(int fd)
{
    constexpr std::size_t MOST_DRAINED = 64 * 1024;
    ::shutdown(fd, SHUT_WR);
    std::array<char, 4096> sink{};
    for (std::size_t drained = 0; drained < MOST_DRAINED;)
    {
        const ssize_t got = ::recv(fd, sink.data(), sink.size(), MSG_DONTWAIT);
        if (got <= 0)
        {
            break;
        }
        drained += static_cast<std::size_t>(got);
    }
}

// Looks for the end of the head in `text` from `searched` on (the bytes
// before were searched already); answers a head that is too long, names a
// method the host does not route or frames its body ambiguously.
HeadFound find_head(int fd, std::string_view text, std::size_t searched, std::size_t max_body)
{
    // The library ends a head at its first empty line ending in CRLF.
    const auto end = text.find("\n\r\n", searched >= 2 ? searched - 2 : 0);
    if (end == std::string_view::npos)
    {
        if (text.size() > MAX_HEAD_BYTES)
        {
            answer_and_close(fd, "431 Request Header Fields Too Large");
            return {.state = HeadState::Refused, .head = {}};
        }
        return {.state = HeadState::Partial, .head = {}};
    }
    const std::string_view head = text.substr(0, end + 3);
    const std::string_view method = head.substr(0, head.find(' '));
    if (std::ranges::find(METHODS, method) == METHODS.end())
    {
        answer_and_close(fd, "501 Not Implemented");
        return {.state = HeadState::Refused, .head = {}};
    }
    const BodyFraming framing = framing_of(head);
    // Answered before any of the body is waited for.
    if (framing.length > max_body)
    {
        answer_and_close(fd, "413 Payload Too Large");
        return {.state = HeadState::Refused, .head = {}};
    }
    switch (framing.framing)
    {
        case Framing::BadRequest:
            answer_and_close(fd, "400 Bad Request");
            return {.state = HeadState::Refused, .head = {}};
        case Framing::LengthRequired:
            answer_and_close(fd, "411 Length Required");
            return {.state = HeadState::Refused, .head = {}};
        case Framing::NotImplemented:
            answer_and_close(fd, "501 Not Implemented");
            return {.state = HeadState::Refused, .head = {}};
        case Framing::Kept:
        case Framing::CloseAfter:
            break;
    }
    return {.state = HeadState::Whole, .head = head};
}

} // namespace

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

namespace
{

// RFC 9110 section 5.6.2.
bool is_tchar(char c)
{
    constexpr std::string_view SIGNS = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           SIGNS.find(c) != std::string_view::npos;
}

} // namespace

// The server library reads a length in any form strtoull takes and the first
// of several; a length it reads otherwise than the peer meant would leave
// the body's rest to be served as a request of its own. So a length is
// digits only, one value, and a transfer coding other than "chunked" or
// beside a length is refused.
BodyFraming framing_of(std::string_view head)
{
    constexpr std::size_t MAX_LENGTH_DIGITS = 19;
    const auto line_end = head.find('\n');
    std::string_view request_line = head.substr(0, line_end);
    // RFC 9112 section 2.2: a CR not ending its line makes the element invalid.
    const bool bare_cr =
        request_line.substr(0, request_line.ends_with('\r') ? request_line.size() - 1 : request_line.npos)
            .contains('\r');
    request_line = trimmed(request_line);
    const std::string_view method = request_line.substr(0, request_line.find(' '));
    const bool http10 = request_line.ends_with(" HTTP/1.0");
    if (bare_cr || (!http10 && !request_line.ends_with(" HTTP/1.1")))
    {
        return {.framing = Framing::BadRequest, .length = 0};
    }
    std::optional<std::string_view> length;
    bool chunked = false;
    bool other_coding = false;
    for (std::size_t at = line_end + 1; at < head.size();)
    {
        auto end = head.find('\n', at);
        if (end == std::string_view::npos)
        {
            end = head.size();
        }
        std::string_view line = head.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r'))
        {
            line.remove_suffix(1);
        }
        if (line.empty())
        {
            // The head's end.
            continue;
        }
        // RFC 9112 section 5: a field line is a token, a colon, then a value
        // without NUL or a bare CR; an obs-fold line (one that begins with a
        // blank) is refused too.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || !std::ranges::all_of(line.substr(0, colon), is_tchar) ||
            line.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos)
        {
            return {.framing = Framing::BadRequest, .length = 0};
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (same_name(name, "Content-Length"))
        {
            const bool digits = !value.empty() && value.size() <= MAX_LENGTH_DIGITS &&
                                std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
            if (!digits || (length && *length != value))
            {
                return {.framing = Framing::BadRequest, .length = 0};
            }
            length = value;
        }
        else if (same_name(name, "Transfer-Encoding"))
        {
            if (same_name(value, "chunked") && !chunked)
            {
                chunked = true;
            }
            else
            {
                other_coding = true;
            }
        }
    }
    if (other_coding)
    {
        return {.framing = Framing::NotImplemented, .length = 0};
    }
    if (chunked && (length || http10))
    {
        return {.framing = Framing::BadRequest, .length = 0};
    }
    const bool takes_body = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
    if (takes_body && !length && !chunked)
    {
        return {.framing = Framing::LengthRequired, .length = 0};
    }
    BodyFraming out;
    if (length)
    {
        out.length = std::strtoull(std::string(*length).c_str(), nullptr, 10);
    }
    if (chunked || (!takes_body && out.length > 0))
    {
        out.framing = Framing::CloseAfter;
    }
    return out;
}

void keep_unread(common::secret_wipe::WipedString& buffered, std::size_t consumed)
{
    // Kept in place, so the connection's next reads need no new buffer; the
    // request's own bytes are zeroed now rather than when the buffer is freed.
    const std::size_t used = std::min(consumed, buffered.size());
    const std::size_t rest = buffered.size() - used;
    if (rest > 0)
    {
        std::memmove(buffered.data(), buffered.data() + used, rest);
    }
    common::secret_wipe::wipe_bytes(buffered.data() + rest, used);
    buffered.resize(rest);
}

// The descriptors of the open connections. A descriptor is closed under the
// same lock that `end_reading` takes, so it never acts on one being closed or
// reused.
class Server::Open
{
public:
    void add(int fd)
    {
        std::lock_guard lock(mutex_);
        fds_.insert(fd);
    }

    void close(int fd)
    {
        std::lock_guard lock(mutex_);
        fds_.erase(fd);
        ::close(fd);
    }

    void end_reading(std::optional<std::uint16_t> peer_port)
    {
        std::lock_guard lock(mutex_);
        for (const int fd : fds_)
        {
            if (peer_port)
            {
                sockaddr_in peer = {};
                socklen_t length = sizeof(peer);
                if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
                    ntohs(peer.sin_port) != *peer_port)
                {
                    continue;
                }
            }
            ::shutdown(fd, SHUT_RD);
        }
    }

private:
    std::mutex mutex_;
    std::unordered_set<int> fds_;
};

struct Server::Connection
{
    Connection(int socket, std::shared_ptr<Open> open_set, Endpoints endpoints)
        : fd(socket)
        , open(std::move(open_set))
        , ends(std::move(endpoints))
    {
        open->add(fd);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ~Connection()
    {
        open->close(fd);
    }

    [[nodiscard]] Clock::time_point deadline() const
    {
        return head_until.value_or(idle_until);
    }

    const int fd;
    const std::shared_ptr<Open> open;
    const Endpoints ends;
    // Read ahead of the request being answered or waited for.
    common::secret_wipe::WipedString buffered;
    std::size_t served = 0;
    // Whether the worker that answers waits for the next head: not after a
    // wait that saw none, until a head comes that soon after a hand-back.
    bool lingers = true;
    Clock::time_point waiting_since;
    // Until the first byte of a head.
    Clock::time_point idle_until;
    // Until the end of a head once its first byte came.
    std::optional<Clock::time_point> head_until;
};

// A pool whose workers grow with the requests, up to `most`: a worker that
// takes the last idle one's place starts a spare. Workers end only at
// `shutdown`, after the jobs queued by then.
class Server::Pool
{
public:
    Pool(std::size_t first, std::size_t most)
        : most_(std::max<std::size_t>({first, most, 1}))
    {
        std::lock_guard lock(mutex_);
        while (workers_.size() < std::max<std::size_t>(first, 1))
        {
            workers_.emplace_back([this] { work(); });
        }
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    ~Pool()
    {
        shutdown();
    }

    void enqueue(std::function<void()> fn)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(fn));
        }
        ready_.notify_one();
    }

    void shutdown()
    {
        {
            std::lock_guard lock(mutex_);
            shutting_down_ = true;
        }
        ready_.notify_all();
        // No worker is added once `shutting_down_` is set.
        for (auto& worker : workers_)
        {
            if (worker.joinable())
            {
                worker.join();
            }
        }
    }

private:
    void work()
    {
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                ready_.wait(lock, [this] { return !jobs_.empty() || shutting_down_; });
                --idle_;
                if (jobs_.empty())
                {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
                // The spare is started here, not on the accept loop, which
                // must keep taking connections while a thread starts.
                if (idle_ == 0 && !shutting_down_ && workers_.size() < most_)
                {
                    workers_.emplace_back([this] { work(); });
                }
            }
            job();
            // The job's connection closes here unless it went back.
            job = nullptr;
            // The server library's frames of the request (its read buffer
            // among them) lay below this one.
            common::secret_wipe::wipe_stack();
        }
    }

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool shutting_down_ = false;
};

Server::Server(Limits limits, Trusted trusted)
    : limits_(limits)
    , trusted_(std::move(trusted))
    , open_(std::make_shared<Open>())
    , log_(CONNECTION_LOG_INTERVAL)
{
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Called as each answer's head is written, on the thread that answers.
    set_logger([](const httplib::Request&, const httplib::Response& res) { last_status = res.status; });
}

Server::~Server()
{
    stop();
    general_.reset();
    trusted_pool_.reset();
    if (listening_ >= 0)
    {
        ::close(listening_);
    }
    for (const int fd : {wake_fd_, stop_fd_})
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
}

std::uint16_t Server::bind_loopback()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || wake_fd_ < 0 || stop_fd_ < 0)
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
        return 0;
    }
    const int yes = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // A full backlog would drop the front end's connection among a flood of others.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(fd);
        return 0;
    }
    listening_ = fd;
    return ntohs(address.sin_port);
}

void Server::wake()
{
    const std::uint64_t one = 1;
    (void)::write(wake_fd_, &one, sizeof(one));
}

void Server::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    const std::uint64_t one = 1;
    (void)::write(stop_fd_, &one, sizeof(one));
}

void Server::end_reading(std::optional<std::uint16_t> peer_port)
{
    open_->end_reading(peer_port);
}

void Server::serve()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || listening_ < 0)
        {
            return;
        }
    }
    // Started here, on the serving thread, so the workers take its signal mask.
    general_ = std::make_unique<Pool>(limits_.first_workers, limits_.most_workers);
    trusted_pool_ = std::make_unique<Pool>(1, limits_.trusted_workers);
    // The library writes an answer from a provider only while this is set.
    svr_sock_ = listening_;
    std::vector<std::shared_ptr<Connection>> waiting;
    std::vector<pollfd> polled;
    Clock::time_point accept_again{};
    for (;;)
    {
        std::vector<std::shared_ptr<Connection>> back;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
            {
                break;
            }
            back.swap(returned_);
        }
        for (auto& connection : back)
        {
            // Its next head may have come with the last request.
            if (take_head(connection, 0))
            {
                waiting.push_back(std::move(connection));
            }
        }
        // A connection handed to a worker is its alone, to close once answered.
        back.clear();
        log_.flush_due();
        auto now = Clock::now();
        std::erase_if(waiting, [&](const std::shared_ptr<Connection>& connection) {
            if (connection->deadline() > now)
            {
                return false;
            }
            if (connection->head_until)
            {
                log_.write(common::log::Level::Debug, TARGET, "loopback: a request head took longer than its deadline");
                answer_and_close(connection->fd, "408 Request Timeout");
            }
            return true;
        });
        polled.clear();
        polled.push_back({.fd = wake_fd_, .events = POLLIN, .revents = 0});
        const bool accepting = now >= accept_again;
        polled.push_back({.fd = accepting ? listening_ : -1, .events = POLLIN, .revents = 0});
        auto wait_until = now + LONGEST_WAIT;
        if (!accepting)
        {
            wait_until = std::min(wait_until, accept_again);
        }
        for (const auto& connection : waiting)
        {
            polled.push_back({.fd = connection->fd, .events = POLLIN, .revents = 0});
            wait_until = std::min(wait_until, connection->deadline());
        }
        const auto wait =
            std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wait_until - now).count());
        if (::poll(polled.data(), polled.size(), static_cast<int>(wait)) < 0)
        {
            continue;
        }
        if (polled[0].revents != 0)
        {
            std::uint64_t count = 0;
            (void)::read(wake_fd_, &count, sizeof(count));
            // A connection that came with the stop is not taken: its head
            // would go to a worker at once.
            std::lock_guard lock(mutex_);
            if (stopping_)
            {
                break;
            }
        }
        std::vector<std::shared_ptr<Connection>> still;
        still.reserve(waiting.size());
        for (std::size_t i = 0; i < waiting.size(); ++i)
        {
            if (polled[i + 2].revents == 0 || read_head(waiting[i]))
            {
                still.push_back(std::move(waiting[i]));
            }
        }
        waiting.swap(still);
        if (polled[1].revents != 0)
        {
            accept_again = accept_all(waiting).value_or(Clock::time_point{});
        }
    }
    waiting.clear();
    ::close(listening_);
    listening_ = -1;
    general_->shutdown();
    trusted_pool_->shutdown();
    {
        std::lock_guard lock(mutex_);
        returned_.clear();
    }
    svr_sock_ = INVALID_SOCKET;
}

std::optional<Clock::time_point> Server::accept_all(std::vector<std::shared_ptr<Connection>>& waiting)
{
    const std::size_t cap = std::max<std::size_t>(limits_.max_waiting, 1);
    for (;;)
    {
        // Room is made before the accept: a connection once taken is never
        // the one closed for the next.
        while (waiting.size() >= cap)
        {
            if (auto rest = make_room(waiting))
            {
                return rest;
            }
        }
        sockaddr_in peer{};
        socklen_t peer_length = sizeof(peer);
        const int fd =
            ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
            {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            {
                return Clock::now() + ACCEPT_REST;
            }
            return std::nullopt;
        }
        // Answers go out at once rather than waiting on the peer's delayed acknowledgement.
        const int yes = 1;
        (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        Endpoints ends{.remote = endpoint_of(peer), .local = {}};
        sockaddr_in local{};
        socklen_t local_length = sizeof(local);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) == 0)
        {
            ends.local = endpoint_of(local);
        }
        auto connection = std::make_shared<Connection>(fd, open_, std::move(ends));
        const auto now = Clock::now();
        connection->waiting_since = now;
        connection->idle_until = now + std::chrono::seconds(keep_alive_timeout_sec_);
        // A head that came with the connection goes on at once.
        if (read_head(connection))
        {
            waiting.push_back(std::move(connection));
        }
    }
}

std::optional<std::size_t> to_shed(
    std::span<const Clock::time_point> since,
    Clock::time_point now,
    Clock::duration shed_after)
{
    const auto oldest = std::ranges::min_element(since);
    if (oldest == since.end() || now - *oldest < shed_after)
    {
        return std::nullopt;
    }
    return static_cast<std::size_t>(oldest - since.begin());
}

std::optional<Clock::time_point> Server::make_room(std::vector<std::shared_ptr<Connection>>& waiting)
{
    std::vector<Clock::time_point> since;
    since.reserve(waiting.size());
    for (const auto& connection : waiting)
    {
        since.push_back(connection->waiting_since);
    }
    const auto now = Clock::now();
    const auto chosen = to_shed(since, now, limits_.shed_after);
    if (!chosen)
    {
        return std::ranges::min(since) + limits_.shed_after;
    }
    const auto candidate = waiting.begin() + static_cast<std::ptrdiff_t>(*chosen);
    // Its head may have come whole since it was last read: then it goes on.
    if (read_head(*candidate))
    {
        log_.write(
            common::log::Level::Warn,
            TARGET,
            fmt::format(
                "loopback: {} connections wait for a head; closing the one waiting longest",
                std::max<std::size_t>(limits_.max_waiting, 1)));
    }
    waiting.erase(candidate);
    return std::nullopt;
}

Server::Received Server::receive(Connection& connection)
{
    auto& buffered = connection.buffered;
    const std::size_t old = buffered.size();
    ssize_t got = 0;
    int error = 0;
    // The room is not zero-filled first: only what the read wrote is kept.
    // The read is sized here: the standard library of this distribution
    // hands the operation the grown capacity rather than the size asked for,
    // which let a head grow well past its cap.
    const std::size_t room = std::min(HEAD_READ_BYTES, MAX_HEAD_BYTES + 1 - old);
    buffered.resize_and_overwrite(old + room, [&](char* data, std::size_t) {
        got = ::recv(connection.fd, data + old, room, MSG_DONTWAIT);
        error = errno;
        return old + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    });
    if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
    {
        return Received::Nothing;
    }
    if (got <= 0)
    {
        return Received::Closed;
    }
    return Received::Some;
}

bool Server::read_head(const std::shared_ptr<Connection>& connection)
{
    const std::size_t old = connection->buffered.size();
    switch (receive(*connection))
    {
        case Received::Nothing:
            return true;
        case Received::Closed:
            return false;
        case Received::Some:
            break;
    }
    if (!connection->head_until)
    {
        connection->head_until = Clock::now() + limits_.head_deadline;
    }
    return take_head(connection, old);
}

bool Server::take_head(const std::shared_ptr<Connection>& connection, std::size_t searched)
{
    const HeadFound found = find_head(
        connection->fd,
        std::string_view(connection->buffered.data(), connection->buffered.size()),
        searched,
        payload_max_length_);
    if (found.state != HeadState::Whole)
    {
        return found.state == HeadState::Partial;
    }
    if (connection->served > 0 && Clock::now() - connection->waiting_since <= limits_.linger)
    {
        connection->lingers = true;
    }
    Pool& pool = trusted_ && trusted_(found.head) ? *trusted_pool_ : *general_;
    pool.enqueue([this, connection] { answer_request(connection); });
    return false;
}

void Server::answer_request(const std::shared_ptr<Connection>& connection)
{
    for (;;)
    {
        if (!answer_one(*connection))
        {
            return;
        }
        switch (linger(*connection))
        {
            case Next::Answer:
                // As after each request a worker takes from its pool.
                common::secret_wipe::wipe_stack();
                continue;
            case Next::GiveBack:
                give_back(connection);
                return;
            case Next::Close:
                return;
        }
    }
}

bool Server::answer_one(Connection& connection)
{
    try
    {
        const std::string_view ahead(connection.buffered.data(), connection.buffered.size());
        const auto head_end = ahead.find("\n\r\n");
        const std::size_t head_length = head_end == std::string_view::npos ? ahead.size() : head_end + 3;
        const BodyFraming framing = framing_of(ahead.substr(0, head_length));
        ConnectionStream stream(
            connection.fd,
            connection.ends,
            connection.buffered,
            Clock::now() + limits_.body_deadline);
        const bool last = connection.served + 1 >= keep_alive_max_count_ || framing.framing != Framing::Kept;
        bool closed = false;
        last_status = 0;
        const bool answered = process_request(stream, last, closed, nullptr) && stream.flush();
        ++connection.served;
        // A handler that refused a request before reading its body leaves
        // the body's bytes where the next request's head would begin.
        const bool body_unread = stream.read_in_all() < head_length + framing.length;
        keep_unread(connection.buffered, stream.consumed());
        if (answered && (closes_connection(last_status) || body_unread || framing.framing != Framing::Kept))
        {
            close_after_answer(connection.fd);
            return false;
        }
        return answered && !closed && !last;
    }
    catch (const std::exception& e)
    {
        log_.write(
            common::log::Level::Error,
            TARGET,
            "loopback: a connection failed",
            fmt::format("loopback: a connection failed: {}", e.what()));
    }
    return false;
}

Server::Next Server::linger(Connection& connection)
{
    const auto now = Clock::now();
    connection.head_until.reset();
    if (!connection.buffered.empty())
    {
        connection.head_until = now + limits_.head_deadline;
    }
    const auto until = now + limits_.linger;
    std::size_t searched = 0;
    for (;;)
    {
        const std::string_view text(connection.buffered.data(), connection.buffered.size());
        const HeadFound found = find_head(connection.fd, text, searched, payload_max_length_);
        if (found.state != HeadState::Partial)
        {
            return found.state == HeadState::Whole ? Next::Answer : Next::Close;
        }
        searched = text.size();
        if (!connection.lingers)
        {
            return Next::GiveBack;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
        {
            connection.lingers = false;
            return Next::GiveBack;
        }
        std::array<pollfd, 2> polled = {
            pollfd{.fd = connection.fd, .events = POLLIN, .revents = 0},
            pollfd{.fd = stop_fd_, .events = POLLIN, .revents = 0},
        };
        const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        if (ready < 0 || polled[1].revents != 0)
        {
            return Next::Close;
        }
        if (ready == 0)
        {
            connection.lingers = false;
            return Next::GiveBack;
        }
        switch (receive(connection))
        {
            case Received::Nothing:
                continue;
            case Received::Some:
                if (!connection.head_until)
                {
                    connection.head_until = Clock::now() + limits_.head_deadline;
                }
                continue;
            case Received::Closed:
                return Next::Close;
        }
    }
}

void Server::give_back(const std::shared_ptr<Connection>& connection)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
        {
            return;
        }
        const auto now = Clock::now();
        connection->waiting_since = now;
        connection->idle_until = now + std::chrono::seconds(keep_alive_timeout_sec_);
        returned_.push_back(connection);
    }
    wake();
}

} // namespace platform::webview::loopback_server
