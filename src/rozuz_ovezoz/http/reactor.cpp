/*
 * Runs HTTP transfers on one background thread driving a curl multi handle, while callers block on
 * a Transfer's condition variable. begin configures a handle on the caller's thread and posts it
 * as a command; from then on the handle belongs to the loop in run, and cancel and resume are only
 * requests to it. curl's callbacks, on that thread, fill in the answer's head and queue body
 * chunks, which wait_head and next_chunk hand to the caller. The Transfer's mutex guards that
 * shared state, the Reactor's the command queue. A transfer ends in finish, which wakes whoever
 * waits.
 */
#include "rozuz_ovezoz/http/reactor.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "common/log.hpp"
#include "runtime/task.hpp"

namespace rozuz_ovezoz::http::detail
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::http";
constexpr std::chrono::milliseconds IDLE_CHECK_EVERY{200};

std::string_view trim_line_end(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    {
        line.remove_suffix(1);
    }
    return line;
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
    // from_chars stops at the first non-digit, so for "302 Found" end points at " Found", which is
    // trimmed to the reason. "HTTP/2 200" leaves the reason empty, and a code such as 2000 is
    // refused before head is touched.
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
    // Reached only after a throw, which must not unwind through curl's C frames. Both callbacks
    // pass 0, a count short of the bytes offered, and curl fails the transfer on that.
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
    return Error{.kind = kind, .text = std::move(text)};
}

// Receives one header line per call. The answer is assembled in building_ and in_block_, which are
// touched here alone and so need no lock, and is published to head_ at the blank line that closes
// the block.
std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) noexcept
{
    std::size_t bytes = size * count;
    return guarded(
        [&]() -> std::size_t {
            auto* t = static_cast<Transfer*>(self);
            t->last_data_ = std::chrono::steady_clock::now();
            std::string_view line = trim_line_end(std::string_view(data, bytes));
            {
                std::lock_guard lock(t->mutex_);
                if (t->head_ready_)
                {
                    return bytes; // trailers
                }
            }
            if (line.starts_with("HTTP/"))
            {
                // Each status line starts afresh, so headers of an interim answer do not leak into
                // the next. When the line does not parse, in_block_ is false and the headers after
                // it are skipped.
                t->building_ = HopHead{};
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
                HopHead head = std::move(t->building_);
                if (t->decode_gzip_ && find_header(head.headers, "Content-Encoding"))
                {
                    // Content-Length counts the compressed bytes: a body sent as 300 bytes may
                    // reach the reader as 2000, so neither header describes what on_body queues.
                    std::erase_if(head.headers, [](const Header& h) {
                        return iequals(h.name, "Content-Encoding") || iequals(h.name, "Content-Length");
                    });
                }
                {
                    std::lock_guard lock(t->mutex_);
                    t->head_ = std::move(head);
                    t->head_ready_ = true;
                }
                t->cv_.notify_all();
                return bytes;
            }
            // A folded line continues the header before it: the value "a" followed by a line "  b"
            // becomes "a b".
            if ((line.front() == ' ' || line.front() == '\t') && !t->building_.headers.empty())
            {
                t->building_.headers.back().value += " ";
                t->building_.headers.back().value += trim_blanks(line);
                return bytes;
            }
            auto colon = line.find(':');
            if (colon != std::string_view::npos)
            {
                t->building_.headers.push_back(Header{
                    .name = std::string(trim_blanks(line.substr(0, colon))),
                    .value = std::string(trim_blanks(line.substr(colon + 1)))});
            }
            return bytes;
        },
        0);
}

// Queues each piece for next_chunk, or holds the server back when the reader is slow. The size is
// checked before adding, so the queue can pass PAUSE_AT by the last piece: at one byte below the
// mark a 16384-byte piece still goes in, and the next one pauses unless the reader has caught up.
std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept
{
    std::size_t bytes = size * count;
    return guarded(
        [&]() -> std::size_t {
            auto* t = static_cast<Transfer*>(self);
            t->last_data_ = std::chrono::steady_clock::now();
            {
                std::lock_guard lock(t->mutex_);
                if (t->queued_ >= Reactor::PAUSE_AT)
                {
                    // On a pause curl keeps these bytes and offers them again after the resume, so
                    // they must not be queued here as well. Clearing resume_asked_ lets next_chunk
                    // ask once for this new pause.
                    t->paused_ = true;
                    t->resume_asked_ = false;
                    return CURL_WRITEFUNC_PAUSE;
                }
                t->chunks_.emplace_back(data, bytes);
                t->queued_ += bytes;
            }
            t->cv_.notify_all();
            return bytes;
        },
        0);
}

Error Transfer::ended(std::unique_lock<std::mutex>& lock, Reactor& reactor, std::string_view closed_text)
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
    lock.unlock();
    reactor.cancel(shared_from_this());
    return Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"};
}

// Blocks until the head is published, the transfer is done or the caller's token fires. A head
// that arrived wins over a later error, which next_chunk then reports; it is copied out, so head_
// stays in place.
std::expected<HopHead, Error> Transfer::wait_head(Reactor& reactor)
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, stop_, [&] { return head_ready_ || done_; });
    if (head_ready_)
    {
        return head_;
    }
    return std::unexpected(ended(lock, reactor, "connection closed before an answer"));
}

// Hands out queued chunks before it looks at the end or an error, so what was queued ahead of a
// broken connection still reaches the caller. An empty optional means the body ended in order.
std::expected<std::optional<std::string>, Error> Transfer::next_chunk(Reactor& reactor)
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, stop_, [&] { return !chunks_.empty() || done_; });
    if (!chunks_.empty())
    {
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        queued_ -= chunk.size();
        // resume_asked_ stops each further chunk taken from posting another command until on_body
        // pauses anew. An emptied queue counts 0 and so is within RESUME_AT, which means a reader
        // that keeps taking chunks does not leave the transfer paused.
        bool wake = paused_ && !resume_asked_ && queued_ <= Reactor::RESUME_AT;
        if (wake)
        {
            resume_asked_ = true;
        }
        lock.unlock();
        if (wake)
        {
            reactor.resume(shared_from_this());
        }
        return chunk;
    }
    if (done_ && !error_)
    {
        return std::optional<std::string>{};
    }
    return std::unexpected(ended(lock, reactor, ""));
}

std::expected<std::shared_ptr<Reactor>, std::string> Reactor::start()
{
    curl::ensure_global_init();
    curl::Multi multi(curl_multi_init());
    if (!multi)
    {
        return std::unexpected("curl multi handle could not be created");
    }
    return std::make_shared<Reactor>(Private{}, std::move(multi));
}

Reactor::Reactor(Private, curl::Multi multi)
    : multi_(std::move(multi))
{
    thread_ = std::thread([this] {
        rt::detail::name_current_thread("http-reactor");
        run();
    });
}

// Joining here, before the members are destroyed, keeps run from using a freed multi handle. The
// wakeup cuts short a poll in progress, so the stop is seen without waiting out the sleep.
Reactor::~Reactor()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_.get());
    if (thread_.joinable())
    {
        thread_.join();
    }
}

// Builds the transfer completely before posting it, because after post the handle is the reactor
// thread's to use. A failure on the way returns without posting, and the Transfer releases what it
// holds as it goes.
std::expected<std::shared_ptr<Transfer>, Error> Reactor::begin(const HopSpec& spec)
{
    auto t = std::make_shared<Transfer>(spec.stop);
    t->easy_.reset(curl_easy_init());
    CURL* e = t->easy_.get();
    if (e == nullptr)
    {
        return std::unexpected(Error{.kind = ErrorKind::Transfer, .text = "curl easy handle could not be created"});
    }
    t->decode_gzip_ = spec.decode_gzip;
    t->read_timeout_ = spec.read_timeout;

    bool ok = true;
    auto set = [&](CURLcode code) {
        ok = ok && code == CURLE_OK;
    };
    set(curl_easy_setopt(e, CURLOPT_URL, spec.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer_));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get()));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, t.get()));
    set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    // Proxy settings of the environment never apply: the proxy is always set,
    // "" meaning direct, and no host bypasses it.
    set(curl_easy_setopt(e, CURLOPT_PROXY, spec.proxy ? spec.proxy->url.c_str() : ""));
    set(curl_easy_setopt(e, CURLOPT_NOPROXY, ""));

    // NOBODY keeps curl from waiting for a body that HEAD never brings. CUSTOMREQUEST changes only
    // the method word, so "PUT" with a body is curl's POST sent under another name, and a POST
    // without a body takes that last branch and carries none.
    if (spec.method == "HEAD")
    {
        set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    }
    else if (spec.method == "POST" && spec.body)
    {
        // POSTFIELDS stores the pointer and not the bytes, so the body is copied into the Transfer
        // and must stay unchanged while curl uses the handle. The header, resolve and connect-to
        // lists below are kept there for the same reason. The explicit size lets the body contain
        // zero bytes.
        t->post_body_ = *spec.body;
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->post_body_.size())));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->post_body_.data()));
    }
    else if (spec.method != "GET")
    {
        set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, spec.method.c_str()));
        if (spec.body)
        {
            t->post_body_ = *spec.body;
            set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->post_body_.size())));
            set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->post_body_.data()));
        }
    }
    if (spec.user_agent)
    {
        set(curl_easy_setopt(e, CURLOPT_USERAGENT, spec.user_agent->c_str()));
    }
    // Asking for gzip makes curl decode it too. With decoding off the body arrives as sent, and
    // on_header leaves Content-Encoding in place to describe it.
    if (spec.decode_gzip)
    {
        set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip"));
    }
    else
    {
        set(curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L));
    }
    for (const auto& line : spec.header_lines)
    {
        ok = ok && t->header_list_.append(line);
    }
    if (!t->header_list_.empty())
    {
        set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list_.get()));
    }
    for (const auto& entry : spec.resolve_entries)
    {
        ok = ok && t->resolve_list_.append(entry);
    }
    if (!t->resolve_list_.empty())
    {
        set(curl_easy_setopt(e, CURLOPT_RESOLVE, t->resolve_list_.get()));
    }
    for (const auto& entry : spec.connect_to_entries)
    {
        ok = ok && t->connect_to_list_.append(entry);
    }
    if (!t->connect_to_list_.empty())
    {
        set(curl_easy_setopt(e, CURLOPT_CONNECT_TO, t->connect_to_list_.get()));
    }
    if (spec.connect_timeout)
    {
        set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(spec.connect_timeout->count())));
    }
    // curl reads 0 as no limit, so a deadline already used up, say with 0 or -20 ms left, becomes
    // 1 ms and fails almost at once.
    if (spec.timeout)
    {
        set(curl_easy_setopt(
            e,
            CURLOPT_TIMEOUT_MS,
            static_cast<long>(std::max<std::int64_t>(1, spec.timeout->count()))));
    }
    if (spec.forbid_reuse)
    {
        set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L));
    }
    if (spec.ca_file)
    {
        set(curl_easy_setopt(e, CURLOPT_CAINFO, spec.ca_file->c_str()));
    }
    if (!ok)
    {
        return std::unexpected(Error{.kind = ErrorKind::InvalidRequest, .text = "the request could not be configured"});
    }
    if (spec.stop.stop_requested())
    {
        return std::unexpected(Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"});
    }
    post(Command{.kind = CommandKind::Add, .transfer = t});
    return t;
}

void Reactor::cancel(const std::shared_ptr<Transfer>& transfer)
{
    post(Command{.kind = CommandKind::Cancel, .transfer = transfer});
}

void Reactor::resume(const std::shared_ptr<Transfer>& transfer)
{
    post(Command{.kind = CommandKind::Resume, .transfer = transfer});
}

// The queue keeps the order of calls, so a transfer's Add comes before its Cancel or Resume. A
// wakeup sent while the loop is not polling makes its next poll return at once, so a command
// posted just after the swap in run does not wait out the sleep.
void Reactor::post(Command command)
{
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_.get());
}

// Records the outcome under the lock, then wakes the waiters. The first call wins: a cancel that
// comes after a normal end leaves done_ and error_ as they were.
void Reactor::finish(const std::shared_ptr<Transfer>& t, std::optional<Error> error)
{
    {
        std::lock_guard lock(t->mutex_);
        if (!t->done_)
        {
            t->done_ = true;
            if (error && !t->error_)
            {
                t->error_ = std::move(error);
            }
        }
    }
    t->cv_.notify_all();
}

// Takes a transfer out of the loop, whatever the reason. The local shared_ptr keeps the callbacks'
// target and the error buffer alive while the handle is detached from the multi and then freed, in
// that order; the emptied easy_ tells later commands that the transfer is over.
void Reactor::drop(CURL* easy, std::optional<Error> error)
{
    auto it = active_.find(easy);
    if (it == active_.end())
    {
        return;
    }
    std::shared_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_.get(), easy);
    t->easy_.reset();
    finish(t, std::move(error));
}

void Reactor::run()
{
    CURLM* m = multi_.get();
    for (;;)
    {
        std::deque<Command> commands;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            commands.swap(commands_);
            stopping = stopping_;
        }
        for (auto& command : commands)
        {
            Transfer& t = *command.transfer;
            CURL* easy = t.easy_.get();
            switch (command.kind)
            {
                case CommandKind::Add:
                    if (easy != nullptr && !active_.contains(easy))
                    {
                        // The idle clock starts when the loop takes the transfer, so time spent in
                        // the queue is not counted as the server's silence.
                        t.last_data_ = std::chrono::steady_clock::now();
                        if (curl_multi_add_handle(m, easy) == CURLM_OK)
                        {
                            active_.emplace(easy, command.transfer);
                        }
                        else
                        {
                            t.easy_.reset();
                            finish(
                                command.transfer,
                                Error{.kind = ErrorKind::Transfer, .text = "transfer not started"});
                        }
                    }
                    break;
                case CommandKind::Cancel:
                    if (easy != nullptr && active_.contains(easy))
                    {
                        drop(easy, Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"});
                    }
                    else
                    {
                        // Cancelled before the reactor took it: it never starts.
                        t.easy_.reset();
                        // A cancel that arrives after the end comes here too: easy_ is empty by
                        // then, and finish keeps the earlier outcome.
                        finish(command.transfer, Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"});
                    }
                    break;
                case CommandKind::Resume:
                    if (easy != nullptr && active_.contains(easy))
                    {
                        {
                            // paused_ has to be cleared before the call below, since
                            // curl_easy_pause may run on_body at once and that may pause again;
                            // clearing it later would lose the new pause. The lock ends first
                            // because on_body takes it.
                            std::lock_guard lock(t.mutex_);
                            t.paused_ = false;
                        }
                        t.last_data_ = std::chrono::steady_clock::now();
                        curl_easy_pause(easy, CURLPAUSE_CONT);
                    }
                    break;
            }
        }
        // Commands of this round ran first, so a transfer just added is in active_ and its waiter
        // gets an error here instead of blocking. drop erases the entry, so the loop takes the
        // first one each time.
        if (stopping)
        {
            while (!active_.empty())
            {
                drop(active_.begin()->first, Error{.kind = ErrorKind::Cancelled, .text = "client shut down"});
            }
            return;
        }

        int running = 0;
        curl_multi_perform(m, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left))
        {
            if (msg->msg != CURLMSG_DONE)
            {
                continue;
            }
            // Both values are copied out because msg is no longer valid once drop removes the
            // handle.
            CURL* easy = msg->easy_handle;
            CURLcode result = msg->data.result;
            auto it = active_.find(easy);
            if (it == active_.end())
            {
                continue;
            }
            std::optional<Error> error;
            if (result != CURLE_OK)
            {
                error = curl_error(result, it->second->error_buffer_);
                // A time-out before the transfer began (the connect limit)
                // never reached the game.
                curl_off_t pretransfer = 0;
                if (error->kind == ErrorKind::Timeout &&
                    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK && pretransfer == 0)
                {
                    error->request_sent = false;
                }
            }
            drop(easy, std::move(error));
        }

        // The idle-read limit: curl's own low-speed check is an average.
        auto now = std::chrono::steady_clock::now();
        // Collected first and dropped afterwards, because drop erases from active_ and would break
        // the iteration over it.
        std::vector<std::pair<CURL*, std::chrono::milliseconds>> idle;
        for (auto& [easy, t] : active_)
        {
            if (!t->read_timeout_)
            {
                continue;
            }
            bool paused = false;
            {
                std::lock_guard lock(t->mutex_);
                paused = t->paused_;
            }
            // A paused transfer is silent because of its reader, so it is exempt. last_data_ needs
            // no lock, being written and read on this thread only.
            if (!paused && now - t->last_data_ > *t->read_timeout_)
            {
                idle.emplace_back(easy, *t->read_timeout_);
            }
        }
        for (auto& [easy, limit] : idle)
        {
            drop(
                easy,
                Error{
                    .kind = ErrorKind::Timeout,
                    .text = fmt::format("no data from the server for {} ms", limit.count())});
        }

        long wait_ms = -1;
        curl_multi_timeout(m, &wait_ms);
        // A negative value means curl has no timer set. So 50 stays 50, while -1 and 3000 both
        // become 200, which bounds how late the idle check above can run when no socket stirs.
        if (wait_ms < 0 || wait_ms > IDLE_CHECK_EVERY.count())
        {
            wait_ms = IDLE_CHECK_EVERY.count();
        }
        curl_multi_poll(m, nullptr, 0, static_cast<int>(wait_ms), nullptr);
    }
}

} // namespace rozuz_ovezoz::http::detail
