#include "rozuz_ovezoz/plugins/global_chat/transport.hpp"

#include <atomic>
#include <utility>
#include <variant>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

#include "common/percent.hpp"
#include "common/record_reader.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::global_chat::transport
{

namespace
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// ---- WebSocket -----------------------------------------------------------------

struct WsAddress
{
    bool secure = false;
    std::string host;
    std::string port;
    std::string host_header;
    std::string target;
};

std::expected<WsAddress, std::string> parse_ws_url(const std::string& url)
{
    WsAddress out;
    std::string_view rest = url;
    if (rest.starts_with("wss://"))
    {
        out.secure = true;
        rest.remove_prefix(6);
    }
    else if (rest.starts_with("ws://"))
    {
        rest.remove_prefix(5);
    }
    else
    {
        return std::unexpected(std::string("unsupported address scheme"));
    }
    const auto slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    {
        authority.remove_prefix(at + 1);
    }
    out.host_header = std::string(authority);
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('['))
    {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
        {
            return std::unexpected(std::string("invalid address"));
        }
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
        {
            port = authority.substr(close + 2);
        }
    }
    else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos)
    {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
    {
        return std::unexpected(std::string("address has no host"));
    }
    out.host = std::string(host);
    out.port = port.empty() ? (out.secure ? "443" : "80") : std::string(port);
    return out;
}

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// One connection's I/O: its own io_context on its own thread. The session's
// task posts writes and waits on a one-shot; reads run continuously and feed
// the frame queue.
template <class Socket>
class WsStream final : public WebSocketStream
{
public:
    template <class... Args>
    explicit WsStream(Args&&... args)
        : work_(asio::make_work_guard(ioc_))
        , ws_(ioc_, std::forward<Args>(args)...)
        , retry_(ioc_)
    {
        ws_.read_message_max(frames::MAX_FRAME_BYTES);
        // The program adds no header of its own, not even the library's agent.
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
        thread_ = std::thread([this] { ioc_.run(); });
    }

    ~WsStream() override
    {
        work_.reset();
        ioc_.stop();
        if (thread_.joinable())
        {
            thread_.join();
        }
        queue_.close_writer();
    }

    WsStream(const WsStream&) = delete;
    WsStream& operator=(const WsStream&) = delete;

    Socket& socket()
    {
        return ws_;
    }

    asio::io_context& context()
    {
        return ioc_;
    }

    void start_reading()
    {
        asio::post(ioc_, [this] { read_next(); });
    }

    bool send_text(std::string text, std::chrono::milliseconds limit) override
    {
        if (broken_)
        {
            return false;
        }
        auto [reply, answer] = rt::oneshot<bool>();
        auto slot = std::make_shared<rt::OneshotSender<bool>>(std::move(reply));
        auto holder = std::make_shared<std::string>(std::move(text));
        asio::post(ioc_, [this, slot, holder] {
            ws_.text(true);
            ws_.async_write(asio::buffer(*holder), [slot, holder](error_code ec, std::size_t) {
                (void)slot->send(!ec);
            });
        });
        auto sent = answer.recv_until(rt::Clock::now() + limit);
        if (!sent || !*sent)
        {
            broken_ = true;
            return false;
        }
        return true;
    }

    void close(std::chrono::milliseconds limit) override
    {
        auto [reply, answer] = rt::oneshot<bool>();
        auto slot = std::make_shared<rt::OneshotSender<bool>>(std::move(reply));
        asio::post(ioc_, [this, slot] {
            ws_.async_close(websocket::close_reason{}, [slot](error_code ec) { (void)slot->send(!ec); });
        });
        (void)answer.recv_until(rt::Clock::now() + limit);
        broken_ = true;
    }

    FrameQueue& frames() override
    {
        return queue_;
    }

private:
    void read_next()
    {
        ws_.async_read(buffer_, [this](error_code ec, std::size_t) {
            if (ec)
            {
                // A close message, a reset or a protocol error all end the stream.
                queue_.close_writer();
                return;
            }
            const bool text = ws_.got_text();
            std::string message = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            if (text)
            {
                if (auto frame = frames::parse_server_frame(message))
                {
                    held_ = std::move(*frame);
                    offer();
                    return;
                }
            }
            read_next();
        });
    }

    // Hands the held frame on; while the queue is full, reading waits.
    void offer()
    {
        if (queue_.try_push(*held_))
        {
            held_.reset();
            read_next();
            return;
        }
        retry_.expires_after(std::chrono::milliseconds(20));
        retry_.async_wait([this](error_code ec) {
            if (!ec)
            {
                offer();
            }
        });
    }

    asio::io_context ioc_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    Socket ws_;
    asio::steady_timer retry_;
    beast::flat_buffer buffer_;
    std::optional<frames::ServerFrame> held_;
    FrameQueue queue_;
    std::thread thread_;
    std::atomic<bool> broken_{false};
};

std::string describe(const error_code& ec)
{
    return ec.message();
}

// Resolve, connect, TLS and the handshake, all on the stream's own thread.
template <class Socket, class Secure>
void start_handshake(
    WsStream<Socket>& stream,
    const WsAddress& address,
    std::shared_ptr<rt::OneshotSender<std::string>> done,
    Secure secure)
{
    auto resolver = std::make_shared<tcp::resolver>(stream.context());
    auto target = std::make_shared<WsAddress>(address);
    resolver->async_resolve(
        target->host,
        target->port,
        [&stream, resolver, target, done, secure](error_code ec, tcp::resolver::results_type results) {
            if (ec)
            {
                (void)done->send(describe(ec));
                return;
            }
            beast::get_lowest_layer(stream.socket())
                .async_connect(results, [&stream, target, done, secure](error_code ec2, const tcp::endpoint&) {
                    if (ec2)
                    {
                        (void)done->send(describe(ec2));
                        return;
                    }
                    auto handshake = [&stream, target, done] {
                        stream.socket().async_handshake(target->host_header, target->target, [done](error_code ec3) {
                            (void)done->send(ec3 ? describe(ec3) : std::string());
                        });
                    };
                    secure(stream, *target, done, handshake);
                });
        });
}

template <class Socket, class Secure, class... Args>
std::expected<std::unique_ptr<WebSocketStream>, ConnectFailure> connect_with(
    const WsAddress& address,
    std::chrono::milliseconds limit,
    Secure secure,
    Args&&... args)
{
    auto stream = std::make_unique<WsStream<Socket>>(std::forward<Args>(args)...);
    auto [reply, answer] = rt::oneshot<std::string>();
    auto done = std::make_shared<rt::OneshotSender<std::string>>(std::move(reply));
    asio::post(stream->context(), [&stream = *stream, address, done, secure] {
        start_handshake(stream, address, done, secure);
    });
    auto outcome = answer.recv_until(rt::Clock::now() + limit);
    if (!outcome)
    {
        return std::unexpected(
            ConnectFailure{.timed_out = outcome.error() == rt::RecvError::Timeout, .text = "connect abandoned"});
    }
    if (!outcome->empty())
    {
        return std::unexpected(ConnectFailure{.timed_out = false, .text = std::move(*outcome)});
    }
    stream->start_reading();
    return std::unique_ptr<WebSocketStream>(std::move(stream));
}

// ---- Long poll -------------------------------------------------------------------

std::string query(std::string_view sid)
{
    return "sid=" + form_encode(sid);
}

void run_long_poll(
    const std::stop_token& stop,
    std::string base,
    std::string sid,
    std::shared_ptr<http::Client> client,
    std::shared_ptr<FrameQueue> queue)
{
    std::uint64_t cursor = 0;
    while (!stop.stop_requested() && client)
    {
        http::Request request;
        request.method = "GET";
        request.url = base + "/poll?" + query(sid) + "&cursor=" + std::to_string(cursor);
        request.timeout = POLL_LIMIT;
        request.stop = stop;
        auto response = client->send(std::move(request));
        if (!response || response->status() < 200 || response->status() > 299)
        {
            break;
        }
        auto body = response->read_body_limited(frames::MAX_FRAME_BYTES);
        if (!body)
        {
            break;
        }
        auto batch = read_poll_batch(*body);
        if (!batch)
        {
            break;
        }
        cursor = batch->cursor;
        bool open = true;
        for (auto& frame : batch->frames)
        {
            if (!queue->push(std::move(frame), stop))
            {
                open = false;
                break;
            }
        }
        if (!open)
        {
            break;
        }
    }
    queue->close_writer();
}

} // namespace

// ---- FrameQueue ------------------------------------------------------------------

FrameQueue::FrameQueue()
    : FrameQueue(rt::unbounded_channel<frames::ServerFrame>())
{}

FrameQueue::FrameQueue(std::pair<rt::Sender<frames::ServerFrame>, rt::Receiver<frames::ServerFrame>> ends)
    : sender_(std::move(ends.first))
    , receiver_(std::move(ends.second))
{}

bool FrameQueue::push(frames::ServerFrame frame, const std::stop_token& stop)
{
    while (!room_.try_acquire_for(std::chrono::milliseconds(50)))
    {
        if (stop.stop_requested() || !sender_ || sender_->is_closed())
        {
            return false;
        }
    }
    if (!sender_ || !sender_->send(std::move(frame)))
    {
        room_.release();
        return false;
    }
    return true;
}

bool FrameQueue::try_push(frames::ServerFrame& frame)
{
    if (!sender_ || !room_.try_acquire())
    {
        return false;
    }
    if (!sender_->send(std::move(frame)))
    {
        room_.release();
        return false;
    }
    return true;
}

void FrameQueue::close_writer()
{
    sender_.reset();
}

std::optional<frames::ServerFrame> FrameQueue::pop(rt::Instant deadline, bool* timed_out)
{
    auto frame = receiver_.recv_until(deadline);
    if (timed_out)
    {
        *timed_out = !frame && frame.error() == rt::RecvError::Timeout;
    }
    if (!frame)
    {
        return std::nullopt;
    }
    room_.release();
    return std::move(*frame);
}

rt::Waitable& FrameQueue::waitable()
{
    return receiver_.waitable();
}

// ---- Opening -----------------------------------------------------------------------

std::expected<std::unique_ptr<WebSocketStream>, ConnectFailure> open_websocket(
    const std::string& url,
    std::chrono::milliseconds limit)
{
    auto address = parse_ws_url(url);
    if (!address)
    {
        return std::unexpected(ConnectFailure{.timed_out = false, .text = address.error()});
    }
    if (!address->secure)
    {
        auto plain = [](auto&, const WsAddress&, auto&, auto handshake) {
            handshake();
        };
        return connect_with<PlainSocket>(*address, limit, plain);
    }
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    tls->set_default_verify_paths();
    tls->set_verify_mode(asio::ssl::verify_peer);
    auto secure = [tls](auto& stream, const WsAddress& target, auto& done, auto handshake) {
        auto& layer = stream.socket().next_layer();
        if (!SSL_set_tlsext_host_name(layer.native_handle(), target.host.c_str()))
        {
            (void)done->send(std::string("TLS server name not set"));
            return;
        }
        layer.set_verify_callback(asio::ssl::host_name_verification(target.host));
        layer.async_handshake(asio::ssl::stream_base::client, [done, handshake](error_code ec) {
            if (ec)
            {
                (void)done->send(describe(ec));
                return;
            }
            handshake();
        });
    };
    return connect_with<TlsSocket>(*address, limit, secure, *tls);
}

// ---- Long poll ----------------------------------------------------------------------

LongPollTransport::~LongPollTransport()
{
    if (poll_task.joinable())
    {
        poll_task.request_stop();
        poll_task.join();
    }
}

std::string form_encode(std::string_view text)
{
    std::string encoded = common::percent::percent_encode(text);
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i)
    {
        if (encoded.compare(i, 3, "%20") == 0)
        {
            out.push_back('+');
            i += 2;
            continue;
        }
        out.push_back(encoded[i]);
    }
    return out;
}

std::optional<PollBatch> read_poll_batch(std::string_view body)
{
    namespace rr = common::record_reader;
    // A repeated "cursor" or "frames" is refused where it is read, a repeat of
    // a skipped member is not; frames are read as values, a repeated key
    // inside one keeping its last value.
    auto value = rr::parse_marking_outer_repeats(body);
    if (!value)
    {
        return std::nullopt;
    }
    const nlohmann::json* cursor = nullptr;
    const nlohmann::json* list = nullptr;
    if (value->is_object())
    {
        if (auto it = value->find("cursor"); it != value->end())
        {
            cursor = &*it;
        }
        if (auto it = value->find("frames"); it != value->end())
        {
            list = &*it;
        }
    }
    else if (value->is_array() && value->size() == 2)
    {
        cursor = &(*value)[0];
        list = &(*value)[1];
    }
    if (cursor == nullptr || list == nullptr || !list->is_array())
    {
        return std::nullopt;
    }
    auto position = rr::read_integer<std::uint64_t>(*cursor);
    if (!position)
    {
        return std::nullopt;
    }
    PollBatch batch{.cursor = *position, .frames = {}};
    for (const auto& element : *list)
    {
        if (auto frame = frames::decode_frame_value(element))
        {
            batch.frames.push_back(std::move(*frame));
        }
    }
    return batch;
}

std::optional<SessionOpened> read_session_opened(std::string_view body)
{
    namespace rr = common::record_reader;
    // Only a repeated "sid" or "hello" is refused, by its read.
    auto value = rr::parse_marking_outer_repeats(body);
    if (!value || !value->is_object())
    {
        return std::nullopt;
    }
    const auto sid = value->find("sid");
    const auto hello = value->find("hello");
    if (sid == value->end() || hello == value->end() || !sid->is_string())
    {
        return std::nullopt;
    }
    auto frame = frames::decode_frame_value(*hello);
    if (!frame)
    {
        return std::nullopt;
    }
    return SessionOpened{.sid = sid->get<std::string>(), .hello = std::move(*frame)};
}

std::unique_ptr<LongPollTransport> start_long_poll(
    std::string base,
    std::string sid,
    std::shared_ptr<http::Client> client)
{
    auto poll = std::make_unique<LongPollTransport>();
    poll->base = base;
    poll->sid = sid;
    poll->client = client;
    poll->frames = std::make_shared<FrameQueue>();
    poll->poll_task =
        std::jthread([base = std::move(base), sid = std::move(sid), client = std::move(client), queue = poll->frames](
                         std::stop_token stop) mutable {
            run_long_poll(stop, std::move(base), std::move(sid), std::move(client), std::move(queue));
        });
    return poll;
}

// ---- ChatTransport ------------------------------------------------------------------

ChatTransport::ChatTransport(std::unique_ptr<WebSocketStream> socket)
    : socket_(std::move(socket))
{}

ChatTransport::ChatTransport(std::unique_ptr<LongPollTransport> poll)
    : poll_(std::move(poll))
{}

bool ChatTransport::send_client_frame(const frames::ClientFrame& frame)
{
    const std::string text = frames::encode_client_frame(frame);
    if (socket_)
    {
        return socket_->send_text(text, SEND_LIMIT);
    }
    if (!poll_->client)
    {
        return false;
    }
    http::Request request;
    request.method = "POST";
    request.url = poll_->base + "/send?" + query(poll_->sid);
    request.headers.push_back({"content-type", "application/json"});
    request.body = text;
    request.timeout = SEND_LIMIT;
    auto response = poll_->client->send(std::move(request));
    if (!response)
    {
        return false;
    }
    if (response->status() >= 200 && response->status() <= 299)
    {
        return true;
    }
    auto body = response->read_body_limited(frames::MAX_FRAME_BYTES);
    if (!body)
    {
        return false;
    }
    auto refused = frames::parse_server_frame(*body);
    if (!refused)
    {
        return false;
    }
    poll_->pending.push_back(std::move(*refused));
    return true;
}

std::optional<frames::ServerFrame> ChatTransport::receive_server_frame(rt::Instant deadline, bool* timed_out)
{
    if (timed_out)
    {
        *timed_out = false;
    }
    if (poll_ && !poll_->pending.empty())
    {
        auto frame = std::move(poll_->pending.front());
        poll_->pending.pop_front();
        return frame;
    }
    if (ended_)
    {
        return std::nullopt;
    }
    FrameQueue& queue = socket_ ? socket_->frames() : *poll_->frames;
    bool expired = false;
    auto frame = queue.pop(deadline, &expired);
    if (!frame && !expired)
    {
        ended_ = true;
    }
    if (timed_out)
    {
        *timed_out = expired;
    }
    return frame;
}

bool ChatTransport::has_pending() const
{
    return (poll_ && !poll_->pending.empty()) || ended_;
}

rt::Waitable& ChatTransport::waitable()
{
    return socket_ ? socket_->frames().waitable() : poll_->frames->waitable();
}

void ChatTransport::close_transport()
{
    if (socket_)
    {
        (void)socket_->send_text(frames::encode_client_frame(frames::client::Bye{}), SEND_LIMIT);
        socket_->close(SEND_LIMIT);
        socket_.reset();
        return;
    }
    if (poll_ && poll_->client)
    {
        http::Request request;
        request.method = "POST";
        request.url = poll_->base + "/bye?" + query(poll_->sid);
        request.timeout = SEND_LIMIT;
        (void)poll_->client->fetch(std::move(request));
    }
    poll_.reset();
}

} // namespace rozuz_ovezoz::plugins::global_chat::transport
