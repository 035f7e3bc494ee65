#include "platform/webview/loopback.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <httplib.h>
#include <pthread.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "common/log_repeats.hpp"
#include "common/secret_wipe.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/loopback_server.hpp"

namespace platform::webview::loopback
{

namespace
{

constexpr std::string_view TARGET = "platform::webview::loopback";

// Set by a stop signal that reached a thread other than `run`'s: libraries
// start threads of their own before `main` (the JavaScript engine's among
// them), and those keep the signals open.
std::atomic<bool> stray_stop_signal{false};

extern "C" void note_stop_signal(int)
{
    stray_stop_signal.store(true);
}

// A game page's script may learn the front end's origin (its frame's
// ancestors tell it): it connects to no origin but its own, and loads nothing
// over plain HTTP from any other (the front end's is one), not an image, a
// frame or a font. The game's own files come through this origin, its
// pictures under "/__img"; inline scripts and styles stay the pages' own.
constexpr std::string_view CONTENT_SANDBOX =
    "sandbox allow-scripts allow-same-origin allow-forms allow-popups allow-popups-to-escape-sandbox allow-modals "
    "allow-downloads; default-src 'self' https: data: blob: 'unsafe-inline' 'unsafe-eval'; connect-src 'self'";

// The lines of requests are logged once a kind with a count per this interval.
constexpr auto REFUSAL_LOG_INTERVAL = std::chrono::seconds(10);

// Enforced beside the document's own policy.
constexpr std::string_view FRONT_END_ISOLATION = "frame-ancestors 'none'";

// The names the server library gives the peer's and its own address and
// port among a request's headers, after the peer's own headers: none is a
// header the peer sent, and a page's request must not carry them on to the game.
constexpr std::array<std::string_view, 4> SERVER_ADDED_HEADERS =
    {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

Response plain(int status, std::string body)
{
    return Response{
        .status = status,
        .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
        .body = std::move(body)};
}

// A body goes out through a provider of known length: the server library
// compresses only plain bodies, and over the loopback compressing a page
// costs far more than sending it (brotli at its top level, every page).
void write_response(httplib::Response& res, Response answer)
{
    res.status = answer.status;
    std::string content_type;
    for (auto& [name, value] : answer.headers)
    {
        if (loopback_server::same_name(name, "Content-Length"))
        {
            continue;
        }
        if (loopback_server::same_name(name, "Content-Type"))
        {
            content_type = value;
            continue;
        }
        res.set_header(name, value);
    }
    if (answer.body.empty())
    {
        if (!content_type.empty())
        {
            res.set_header("Content-Type", content_type);
        }
        return;
    }
    auto body = std::make_shared<const std::string>(std::move(answer.body));
    res.set_content_provider(
        body->size(),
        content_type.empty() ? std::string("application/octet-stream") : content_type,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, length);
        });
}

// Through the provider too: every event poll's answer would be compressed.
template <class Json>
void write_json(httplib::Response& res, int status, const Json& value)
{
    write_response(
        res,
        Response{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = value.dump()});
}

// Sent from wiped memory and wiped with the response: a command's answer may
// carry a secret (a vault record).
void write_answer_text(httplib::Response& res, bridge::AnswerText answer)
{
    auto text = std::make_shared<bridge::AnswerText>(std::move(answer));
    res.status = 200;
    const std::size_t size = text->size();
    res.set_content_provider(
        size,
        "application/json",
        [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return offset <= text->size() && sink.write(text->data() + offset, std::min(length, text->size() - offset));
        });
}

// The value's own texts are wiped once written.
void write_answer(httplib::Response& res, nlohmann::ordered_json value)
{
    write_answer_text(res, common::secret_wipe::to_wiped_text(value));
}

} // namespace

struct LoopbackHost::Impl
{
    // One answer handed over from whichever thread gives it. A scheme handler
    // mostly answers before it returns, on the thread that waits: then neither
    // side waits, and no shared state is made for it.
    class AwaitedResponse
    {
    public:
        void give(Response response)
        {
            std::lock_guard lock(mutex_);
            response_ = std::move(response);
            // Under the lock: the waiter may end this object as soon as it sees the answer.
            given_.notify_one();
        }

        Response take()
        {
            std::unique_lock lock(mutex_);
            given_.wait(lock, [this] { return response_.has_value(); });
            return std::move(*response_);
        }

    private:
        std::mutex mutex_;
        std::condition_variable given_;
        std::optional<Response> response_;
    };

    Options options;
    std::string secret;
    // Every line a request makes, refused or not: one a kind with a count per
    // interval. Before the servers: their workers log into it until they end.
    common::log_repeats::RepeatLimiter refusals{REFUSAL_LOG_INTERVAL};
    std::unique_ptr<loopback_server::Server> front;
    std::unique_ptr<loopback_server::Server> content;
    std::uint16_t front_port = 0;
    std::uint16_t content_port = 0;
    Handlers handlers;
    bridge::EventQueue events;
    std::thread front_thread;
    std::thread content_thread;
    std::mutex mutex;
    std::condition_variable stopped;
    bool quit_requested = false;
    bool started = false;
    bool accept_stopped = false;
    sigset_t stop_signals{};
    // Bodies of requests without the secret being read now, both ports.
    std::atomic<std::size_t> front_uploads{0};
    std::atomic<std::size_t> content_uploads{0};

    [[nodiscard]] std::string front_origin(std::string_view host) const
    {
        return fmt::format("http://{}:{}", host, front_port);
    }

    // The Host header must name this server: a page under another name
    // (a rebound domain) gets nothing.
    static bool host_matches(const httplib::Request& req, std::uint16_t port)
    {
        const auto host = req.get_header_value("Host");
        return host == fmt::format("127.0.0.1:{}", port) || host == fmt::format("localhost:{}", port);
    }

    [[nodiscard]] bool origin_matches(const httplib::Request& req) const
    {
        if (!req.has_header("Origin"))
        {
            return false;
        }
        const auto origin = req.get_header_value("Origin");
        return origin == front_origin("127.0.0.1") || origin == front_origin("localhost");
    }

    // Each kind once with a count per interval: a script of any page that
    // learns the front end's address can send refused requests in a loop.
    void log_refused(std::string_view target, std::string text)
    {
        refusals.write(common::log::Level::Warn, target, std::move(text));
    }

    void refuse(httplib::Response& res, std::string_view why)
    {
        log_refused(TARGET, fmt::format("loopback: refused a request ({})", why));
        write_response(res, plain(403, "forbidden"));
    }

    Request to_request(const httplib::Request& req, Origin origin, std::string body) const
    {
        Request request;
        request.origin = origin;
        request.method = req.method;
        const auto [path, query] = split_target(req.target);
        request.path = std::string(path);
        request.query = std::string(query);
        request.uri =
            fmt::format("{}://{}{}", SCHEME, origin == Origin::FrontEnd ? FRONT_END_HOST : CONTENT_HOST, req.target);
        // The library's own entries come last among those of their name.
        std::array<const httplib::Headers::value_type*, SERVER_ADDED_HEADERS.size()> added{};
        for (std::size_t i = 0; i < added.size(); ++i)
        {
            const auto [from, to] = req.headers.equal_range(std::string(SERVER_ADDED_HEADERS[i]));
            if (from != to)
            {
                added[i] = &*std::prev(to);
            }
        }
        request.headers.reserve(req.headers.size());
        for (const auto& header : req.headers)
        {
            if (std::ranges::find(added, &header) == added.end())
            {
                request.headers.emplace_back(header.first, header.second);
            }
        }
        request.body = std::move(body);
        return request;
    }

    void serve_scheme(const httplib::Request& req, httplib::Response& res, Origin origin, std::string body)
    {
        if (!handlers.scheme)
        {
            write_response(res, plain(503, "not started"));
            return;
        }
        AwaitedResponse answer;
        try
        {
            handlers.scheme(to_request(req, origin, std::move(body)), Responder([&answer](Response response) {
                                answer.give(std::move(response));
                            }));
        }
        catch (const std::exception& e)
        {
            refusals.write(
                common::log::Level::Error,
                TARGET,
                "loopback: the scheme handler failed",
                fmt::format("loopback: the scheme handler failed: {}", e.what()));
        }
        // The responder answers once, at the latest when it is dropped.
        write_response(res, answer.take());
    }

    // The secret among a whole head's header lines, before the server reads it.
    [[nodiscard]] bool head_has_secret(std::string_view head) const
    {
        std::size_t at = head.find('\n');
        while (at != std::string_view::npos)
        {
            const std::size_t start = at + 1;
            at = head.find('\n', start);
            std::string_view line = head.substr(start, at == std::string_view::npos ? head.npos : at - start);
            const auto colon = line.find(':');
            if (colon == std::string_view::npos ||
                !loopback_server::same_name(line.substr(0, colon), bridge::TOKEN_HEADER))
            {
                continue;
            }
            line.remove_prefix(colon + 1);
            const auto first = line.find_first_not_of(" \t");
            const auto last = line.find_last_not_of(" \t\r");
            return first != std::string_view::npos &&
                   bridge::secret_matches(secret, line.substr(first, last + 1 - first));
        }
        return false;
    }

    [[nodiscard]] bool has_secret(const httplib::Request& req) const
    {
        const std::string header(bridge::TOKEN_HEADER);
        return req.has_header(header.c_str()) && bridge::secret_matches(secret, req.get_header_value(header.c_str()));
    }

    // Reads the body into `append` within the deadline, a request without
    // the secret only while fewer than the cap are being read on its port.
    // False once the request is answered (refused or cut) and its
    // connection's reading side ended, so the rest of its body is never read.
    bool read_body(
        const httplib::Request& req,
        httplib::Response& res,
        const httplib::ContentReader& reader,
        const std::function<void(const char*, std::size_t)>& append)
    {
        const auto local_port = static_cast<std::uint16_t>(req.local_port);
        const auto close_reading = [&] {
            (local_port == front_port ? front : content)->end_reading(static_cast<std::uint16_t>(req.remote_port));
        };
        std::atomic<std::size_t>& uploads = local_port == front_port ? front_uploads : content_uploads;
        const bool counted = !has_secret(req);
        if (counted && uploads.fetch_add(1) >= options.max_uploads_without_secret)
        {
            uploads.fetch_sub(1);
            log_refused(
                TARGET,
                fmt::format(
                    "loopback: refused an upload (already {} uploads without the secret)",
                    options.max_uploads_without_secret));
            write_response(res, plain(503, "busy"));
            close_reading();
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + options.body_deadline;
        bool late = false;
        const bool whole = reader([&](const char* data, std::size_t size) {
            if (std::chrono::steady_clock::now() > deadline)
            {
                late = true;
                return false;
            }
            append(data, size);
            return true;
        });
        late = late || (!whole && std::chrono::steady_clock::now() > deadline);
        if (counted)
        {
            uploads.fetch_sub(1);
        }
        if (whole)
        {
            return true;
        }
        const std::string what =
            late ? fmt::format("took longer than {}", common::debug_text::duration(options.body_deadline))
                 : std::string("ended early");
        log_refused(TARGET, fmt::format("loopback: a request's body {}", what));
        write_response(res, plain(late ? 408 : 400, late ? "request timeout" : "bad request"));
        close_reading();
        return false;
    }

    // A request with a body, the body read here rather than by the server.
    void on_upload(
        const httplib::Request& req,
        httplib::Response& res,
        const httplib::ContentReader& reader,
        Origin origin)
    {
        std::string body;
        if (!read_body(req, res, reader, [&body](const char* data, std::size_t size) { body.append(data, size); }))
        {
            return;
        }
        if (origin == Origin::FrontEnd)
        {
            on_front(req, res, std::move(body));
        }
        else
        {
            on_content(req, res, std::move(body));
        }
    }

    void on_front(const httplib::Request& req, httplib::Response& res, std::string body = {})
    {
        if (!host_matches(req, front_port))
        {
            refuse(res, "foreign host");
            return;
        }
        const auto [path, query] = split_target(req.target);
        if (path == INVOKE_PATH || path == EVENTS_PATH)
        {
            // A bridge call other than a POST (those take the route below).
            on_bridge(req, res, path, {});
            return;
        }
        if (!is_front_end_path(path))
        {
            // The front end's origin serves the front end only, so no page of
            // the content can ever share its origin.
            refusals.write(
                common::log::Level::Debug,
                TARGET,
                "loopback: no front-end path",
                fmt::format("loopback: no front-end path: {}", loggable_path(path)));
            write_response(res, plain(404, ""));
            return;
        }
        serve_scheme(req, res, Origin::FrontEnd, std::move(body));
        // In a browser any page may frame the front end's document or open it
        // in a window of its own: neither may share it.
        if (res.get_header_value("Content-Type").starts_with("text/html"))
        {
            res.set_header("Content-Security-Policy", std::string(FRONT_END_ISOLATION));
            res.set_header("Cross-Origin-Opener-Policy", "same-origin");
        }
    }

    // A bridge POST, its body read straight into memory that is zeroed when
    // freed: the body may carry a password.
    void on_bridge_post(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
    {
        if (!host_matches(req, front_port))
        {
            refuse(res, "foreign host");
            return;
        }
        // Answered as a command's refusal: a call refused for its size is one
        // the front end made, and it shows the text of either alike.
        const auto refuse_size = [this, &res](std::size_t size) {
            const auto error =
                fmt::format("message of {} bytes exceeds the limit of {} bytes", size, bridge::MAX_MESSAGE_BYTES);
            log_refused(bridge::LOG_TARGET, fmt::format("loopback: message refused: {}", error));
            write_json(res, 200, nlohmann::json{{"error", error}});
        };
        // A body past the limit is read to its end (the peer waits to send it
        // all) and dropped, then refused.
        const std::size_t announced = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
        common::secret_wipe::WipedString body;
        body.reserve(std::min(announced, bridge::MAX_MESSAGE_BYTES));
        std::size_t received = 0;
        if (!read_body(req, res, reader, [&](const char* data, std::size_t size) {
                received += size;
                if (received <= bridge::MAX_MESSAGE_BYTES)
                {
                    body.append(data, size);
                }
            }))
        {
            return;
        }
        if (received > bridge::MAX_MESSAGE_BYTES)
        {
            refuse_size(received);
            return;
        }
        const auto [path, query] = split_target(req.target);
        on_bridge(req, res, path, std::string_view(body.data(), body.size()));
    }

    void on_bridge(const httplib::Request& req, httplib::Response& res, std::string_view path, std::string_view text)
    {
        if (req.method != "POST")
        {
            write_response(res, plain(405, "method not allowed"));
            return;
        }
        if (!origin_matches(req))
        {
            refuse(res, "foreign origin");
            return;
        }
        if (!req.has_header(std::string(bridge::TOKEN_HEADER).c_str()))
        {
            refuse(res, "no token");
            return;
        }
        if (!bridge::secret_matches(secret, req.get_header_value(std::string(bridge::TOKEN_HEADER).c_str())))
        {
            refuse(res, "wrong token");
            return;
        }
        auto body = bridge::parse_message_text(text);
        if (!body)
        {
            log_refused(bridge::LOG_TARGET, fmt::format("loopback: message refused: {}", body.error()));
            write_json(res, 400, nlohmann::json{{"error", body.error()}});
            return;
        }
        if (path == EVENTS_PATH)
        {
            auto poll = bridge::read_page_poll(*body);
            if (!poll)
            {
                log_refused(bridge::LOG_TARGET, fmt::format("loopback: poll refused: {}", poll.error()));
                write_json(res, 400, nlohmann::json{{"error", poll.error()}});
                return;
            }
            on_poll(res, *poll);
            return;
        }
        auto call = bridge::read_invoke(std::move(*body));
        if (!call)
        {
            write_json(res, 400, nlohmann::json{{"error", call.error()}});
            return;
        }
        std::promise<CommandResult> answer;
        auto done = answer.get_future();
        bridge::dispatch(handlers.command, std::move(*call), [&answer](CommandResult result) {
            answer.set_value(std::move(result));
        });
        write_answer(res, bridge::answer_json(done.get()));
    }

    // Waits on the request's own thread.
    void on_poll(httplib::Response& res, const bridge::PagePoll& poll)
    {
        auto batch = events.wait_page(poll, std::chrono::steady_clock::now() + options.poll_wait, options.poll_gather);
        if (batch.elsewhere)
        {
            write_json(res, ELSEWHERE_STATUS, nlohmann::json{{"elsewhere", true}});
            return;
        }
        write_answer_text(res, std::move(batch.events));
        res.set_header(std::string(BATCH_HEADER), std::to_string(batch.seq));
    }

    void on_content(const httplib::Request& req, httplib::Response& res, std::string body = {})
    {
        if (!host_matches(req, content_port))
        {
            refuse(res, "foreign host");
            return;
        }
        serve_scheme(req, res, Origin::Content, std::move(body));
        // A browser lets a frame of the same site navigate the top document;
        // a sandboxed document without "allow-top-navigation" cannot, wherever
        // it is shown.
        res.set_header("Content-Security-Policy", std::string(CONTENT_SANDBOX));
    }

    // A request with a body goes to `upload`, which reads it; the rest to `handler`.
    static void route_all(
        httplib::Server& server,
        const httplib::Server::Handler& handler,
        const httplib::Server::HandlerWithContentReader& upload)
    {
        server.Get(".*", handler);
        server.Post(".*", handler);
        server.Put(".*", handler);
        server.Patch(".*", handler);
        server.Delete(".*", handler);
        server.Options(".*", handler);
        server.Post(".*", upload);
        server.Put(".*", upload);
        server.Patch(".*", upload);
        server.Delete(".*", upload);
    }

    // Closes both listening sockets; requests already taken run on.
    void stop_accepting()
    {
        if (std::exchange(accept_stopped, true))
        {
            return;
        }
        if (front)
        {
            front->stop();
            content->stop();
            // A content upload being read ends now rather than at its deadline.
            content->end_reading();
        }
    }

    void stop()
    {
        events.close();
        stop_accepting();
        // An upload still trickling in would hold its worker to its deadline.
        if (front)
        {
            front->end_reading();
        }
        if (front_thread.joinable())
        {
            front_thread.join();
        }
        if (content_thread.joinable())
        {
            content_thread.join();
        }
    }
};

LoopbackHost::LoopbackHost(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{}

LoopbackHost::~LoopbackHost()
{
    impl_->stop();
}

std::expected<std::unique_ptr<LoopbackHost>, std::string> create(Options options)
{
    auto secret = bridge::new_secret();
    if (!secret)
    {
        return std::unexpected(secret.error());
    }
    auto impl = std::make_unique<LoopbackHost::Impl>();
    impl->options = options;
    impl->secret = std::move(*secret);
    if (options.stop_on_signals)
    {
        // Blocked before any server thread exists, so every thread inherits it
        // and `run` alone takes the signal.
        sigemptyset(&impl->stop_signals);
        sigaddset(&impl->stop_signals, SIGINT);
        sigaddset(&impl->stop_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &impl->stop_signals, nullptr);
        struct sigaction noted = {};
        noted.sa_handler = note_stop_signal;
        sigemptyset(&noted.sa_mask);
        sigaction(SIGINT, &noted, nullptr);
        sigaction(SIGTERM, &noted, nullptr);
    }
    auto* raw = impl.get();
    const loopback_server::Limits limits{
        .head_deadline = options.head_deadline,
        // The body's own check cuts first and says why; the server's cut,
        // a little later, ends a read that waits on a silent peer.
        .body_deadline = options.body_deadline + std::chrono::milliseconds(500),
        .max_waiting = options.max_waiting_connections,
        .shed_after = options.shed_after,
        .first_workers = options.threads,
        .most_workers = MAX_WORKERS,
        .trusted_workers = MAX_TRUSTED_WORKERS,
        .linger = FRONT_LINGER};
    loopback_server::Limits content_limits = limits;
    content_limits.linger = CONTENT_LINGER;
    const auto trusted = [raw](std::string_view head) {
        return raw->head_has_secret(head);
    };
    impl->front = std::make_unique<loopback_server::Server>(limits, trusted);
    impl->content = std::make_unique<loopback_server::Server>(content_limits, trusted);
    // A web view keeps its connections to the game's pages and to the front
    // end (its event poll among them) for as long as it lives rather than
    // opening one every few requests.
    for (auto* server : {impl->front.get(), impl->content.get()})
    {
        server->set_payload_max_length(MAX_BODY_BYTES);
        server->set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
        server->set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
    }
    impl->front_port = impl->front->bind_loopback();
    impl->content_port = impl->content->bind_loopback();
    if (impl->front_port == 0 || impl->content_port == 0)
    {
        return std::unexpected(std::string("loopback: cannot bind a port on 127.0.0.1"));
    }
    // Taken before the catch-all routes, which read the whole body first.
    impl->front->Post(
        fmt::format("{}|{}", INVOKE_PATH, EVENTS_PATH),
        [raw](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            raw->on_bridge_post(req, res, reader);
        });
    LoopbackHost::Impl::route_all(
        *impl->front,
        [raw](const httplib::Request& req, httplib::Response& res) { raw->on_front(req, res); },
        [raw](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            raw->on_upload(req, res, reader, Origin::FrontEnd);
        });
    LoopbackHost::Impl::route_all(
        *impl->content,
        [raw](const httplib::Request& req, httplib::Response& res) { raw->on_content(req, res); },
        [raw](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            raw->on_upload(req, res, reader, Origin::Content);
        });
    for (auto* server : {impl->front.get(), impl->content.get()})
    {
        server->set_exception_handler([raw](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            constexpr std::string_view FAILED = "loopback: a request failed";
            try
            {
                std::rethrow_exception(ep);
            }
            catch (const std::exception& e)
            {
                raw->refusals.write(
                    common::log::Level::Error,
                    TARGET,
                    std::string(FAILED),
                    fmt::format("{}: {}", FAILED, e.what()));
            }
            catch (...)
            {
                raw->refusals.write(common::log::Level::Error, TARGET, std::string(FAILED));
            }
            write_response(res, plain(500, "internal error"));
        });
    }
    return std::unique_ptr<LoopbackHost>(new LoopbackHost(std::move(impl)));
}

Origins LoopbackHost::origins() const
{
    return Origins{
        .front_end = impl_->front_origin("127.0.0.1"),
        .content = fmt::format("http://127.0.0.1:{}", impl_->content_port)};
}

std::string LoopbackHost::front_end_url() const
{
    return fmt::format("{}/__app/#kd-token={}", impl_->front_origin("127.0.0.1"), impl_->secret);
}

std::expected<void, std::string> LoopbackHost::start(Handlers handlers)
{
    if (impl_->started)
    {
        return std::unexpected(std::string("loopback: already started"));
    }
    impl_->started = true;
    impl_->handlers = std::move(handlers);
    impl_->front_thread = std::thread([this] { impl_->front->serve(); });
    impl_->content_thread = std::thread([this] { impl_->content->serve(); });
    // Both sockets listen from `create` on, so connections wait in the backlog
    // until the accept loops run.
    return {};
}

void LoopbackHost::run()
{
    if (!impl_->options.stop_on_signals)
    {
        std::unique_lock lock(impl_->mutex);
        impl_->stopped.wait(lock, [this] { return impl_->quit_requested; });
        return;
    }
    for (;;)
    {
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->quit_requested)
            {
                return;
            }
        }
        // The count of a flood's lines is written once its interval is over.
        impl_->refusals.flush_due();
        const timespec wait{.tv_sec = 0, .tv_nsec = 200'000'000};
        if (sigtimedwait(&impl_->stop_signals, nullptr, &wait) > 0 || stray_stop_signal.exchange(false))
        {
            common::log::info(TARGET, "loopback: stop signal received");
            return;
        }
    }
}

void LoopbackHost::stop_accepting()
{
    impl_->stop_accepting();
}

void LoopbackHost::stop()
{
    impl_->stop();
}

void LoopbackHost::quit()
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->quit_requested = true;
    }
    impl_->stopped.notify_all();
}

std::expected<void, std::string> LoopbackHost::emit(std::string_view event, const nlohmann::ordered_json& payload)
{
    return impl_->events.push(event, payload);
}

std::uint16_t LoopbackHost::front_end_port() const
{
    return impl_->front_port;
}

std::uint16_t LoopbackHost::content_port() const
{
    return impl_->content_port;
}

const std::string& LoopbackHost::secret_for_tests() const
{
    return impl_->secret;
}

} // namespace platform::webview::loopback
