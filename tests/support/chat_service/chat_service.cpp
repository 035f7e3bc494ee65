/*
 * Runs a chat server on a loopback port for tests, over WebSocket and HTTP long polling, with
 * answers that a test can script. One thread accepts connections and gives each a worker thread,
 * which answers HTTP requests until one asks for an upgrade and the worker turns into a WebSocket
 * session. Both transports sign in through greet, handle client frames in serve_frame and receive
 * frames through Session::send. Shared state sits under one mutex; where a session's own mutex is
 * held with it, that one is taken second. Destruction stops the accepting thread, then wakes and
 * joins the workers.
 */
#include "support/chat_service/chat_service.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace test_support::chat_service
{

namespace
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

// How long a poll waits for a frame before it answers an empty batch.
constexpr auto POLL_WAIT = std::chrono::milliseconds(500);

// Wall-clock milliseconds, used as they are for message stamps; apply_sanction divides by 1000
// because it works in seconds.
std::uint64_t now_ms()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Returns the raw value of the first matching key, without percent-decoding. For
// "/poll?sid=p1&cursor=4" and "cursor", the pair "sid=p1" does not match, seven characters are cut
// off and "cursor=4" gives "4". A missing key and an empty value both give an empty string.
std::string query_value(std::string_view target, std::string_view key)
{
    const auto question = target.find('?');
    if (question == std::string_view::npos)
    {
        return {};
    }
    std::string_view rest = target.substr(question + 1);
    while (!rest.empty())
    {
        const auto amp = rest.find('&');
        // After the last ampersand amp is npos, and substr then takes the whole rest.
        const auto pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == key)
        {
            return std::string(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos)
        {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    return {};
}

std::string path_of(std::string_view target)
{
    return std::string(target.substr(0, target.find('?')));
}

// A WebSocket session's own side of its stream: every read and write runs on
// the session's thread (its io_context), frames from other threads are posted
// there and written one at a time.
class Link
{
public:
    explicit Link(websocket::stream<tcp::socket>& ws)
        : ws_(ws)
    {}

    // Reads frames and hands each to `serve` until the stream fails or
    // `serve` answers false.
    void read(std::function<bool(const json&)> serve)
    {
        serve_ = std::move(serve);
        read_next();
    }

    // Posts a frame from any thread.
    void post(std::string text)
    {
        // The queue is not touched here but later, in push, on the session's thread, which is why
        // the queue and the flags need no lock. The handler holds a bare this, so the Link has to
        // outlive the running of its io_context.
        asio::post(ws_.get_executor(), [this, text = std::move(text)]() mutable { push(std::move(text)); });
    }

    // Closes the stream once the queued frames are out.
    void finish()
    {
        // Called on the session's thread. With a write in flight this leaves only the flag, and
        // write_next starts the close once the queue is empty.
        closing_ = true;
        if (!writing_)
        {
            start_close();
        }
    }

    [[nodiscard]] bool finished() const
    {
        return finished_;
    }

private:
    // Starts the next read from the handler of the last one, so a single read is pending at a
    // time.
    void read_next()
    {
        ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
            if (error)
            {
                finished_ = true;
                return;
            }
            // Parsing is told not to throw. Broken JSON becomes a discarded value, which is no
            // object, so serve_frame records it and sends no answer.
            const auto frame = json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false);
            // Without this the next frame would be appended to the one just handled.
            buffer_.consume(buffer_.size());
            if (!serve_(frame))
            {
                finished_ = true;
                return;
            }
            read_next();
        });
    }

    void push(std::string text)
    {
        // Frames are dropped once the close has begun or a write has failed. While closing_ alone
        // is set they are still queued and go out before the close.
        if (close_started_ || failed_)
        {
            return;
        }
        queue_.push_back(std::move(text));
        // A write in flight takes the new frame up when it completes. Starting a second one here
        // would overlap two writes on the stream, which Beast does not allow.
        if (!writing_)
        {
            write_next();
        }
    }

    void write_next()
    {
        if (queue_.empty())
        {
            writing_ = false;
            if (closing_)
            {
                start_close();
            }
            return;
        }
        writing_ = true;
        ws_.text(true);
        // The buffer points into the front string, so that string stays queued until the handler
        // pops it. Appending to a deque leaves references to its elements valid.
        ws_.async_write(asio::buffer(queue_.front()), [this](beast::error_code error, std::size_t) {
            queue_.pop_front();
            if (error)
            {
                failed_ = true;
                writing_ = false;
                queue_.clear();
                return;
            }
            write_next();
        });
    }

    void start_close()
    {
        // Both finish and write_next can get here, and the stream must be closed once at most.
        // After a failed write there is nothing left to close in an orderly way.
        if (close_started_ || failed_)
        {
            return;
        }
        close_started_ = true;
        // The outcome is ignored; serve_websocket just runs the context until no work is left.
        ws_.async_close(websocket::close_code::normal, [](beast::error_code) {});
    }

    websocket::stream<tcp::socket>& ws_;
    beast::flat_buffer buffer_;
    std::function<bool(const json&)> serve_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool closing_ = false;
    bool close_started_ = false;
    bool failed_ = false;
    // Set on the read side alone, so a link that was never told to read stays unfinished.
    bool finished_ = false;
};

} // namespace

// One open session: a WebSocket's link, or a long poll's outbox.
struct Session
{
    std::mutex mutex;
    std::condition_variable changed;
    // Frames stay here after delivery, because a poll's cursor is an index into this list.
    std::vector<json> outbox; // long poll
    Link* link = nullptr;     // WebSocket, until the session is dropped
    bool closed = false;

    void send(const json& frame)
    {
        std::lock_guard lock(mutex);
        // Has to come before the test of link: drop_session clears the link as well, and a dropped
        // WebSocket session would otherwise collect frames like a long poll.
        if (closed)
        {
            return;
        }
        if (link != nullptr)
        {
            // Posting happens under the session's mutex, and drop_session clears link under the
            // same one, so no post can reach a Link after its session was dropped.
            link->post(frame.dump());
            return;
        }
        outbox.push_back(frame);
        changed.notify_all();
    }
};

struct ChatService::Impl
{
    // This context is not run: sockets built on it are used with blocking calls. A WebSocket
    // session makes a context of its own.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::thread accepting;
    std::atomic<bool> stopping{false};

    // Guards the scripted answers, the records and the lists below. It is not recursive, so
    // broadcast, backlog_frames, add_session and the other methods that lock it must be called
    // without it.
    mutable std::mutex mutex;
    Account account{.nick = "Герой", .session = "s"};
    std::vector<json> roster;
    std::vector<json> backlog;
    // The sanctions the "mod" frames set, as "mod_state" lists them.
    std::vector<json> mutes;
    std::vector<json> bans;
    int refuse_ws = 0;
    std::optional<std::pair<int, std::string>> session_answer;
    bool forbid_moderation = false;
    AfterGreeting after_greeting = AfterGreeting::Serve;
    std::optional<json> refusal;
    int refuse_signins = 0;
    int fail_sends = 0;
    std::vector<std::string> poll_starts;
    std::function<std::string()> live_session;
    std::vector<json> frames;
    std::vector<Handshake> shakes;
    std::vector<HttpExchange> exchanges;
    std::map<std::string, std::shared_ptr<Session>> sessions;
    std::vector<std::shared_ptr<tcp::socket>> sockets;
    std::vector<std::thread> workers;
    // The last number given out. Users increment first, so the first message gets 2.
    std::uint64_t seq = 1;
    std::uint64_t next_sid = 1;

    // Uses up one scripted failure per call, so ask once per request.
    bool take_failed_send()
    {
        std::lock_guard lock(mutex);
        if (fail_sends <= 0)
        {
            return false;
        }
        --fail_sends;
        return true;
    }

    // Reads account without locking; the caller holds the mutex, as greet does. An empty role is
    // left out of the object.
    json player_of_account() const
    {
        json player{{"nick", account.nick}, {"level", account.level}, {"align", account.align}};
        if (!account.role.empty())
        {
            player["role"] = account.role;
        }
        return player;
    }

    // The auth frame's verdict: the greeting, or the refusal to send.
    json greet(const json& auth)
    {
        std::function<std::string()> live;
        {
            std::lock_guard lock(mutex);
            live = live_session;
        }
        // Read without the lock held: the source may take locks of its own.
        const std::optional<std::string> session = live ? std::optional(live()) : std::nullopt;
        std::lock_guard lock(mutex);
        if (session)
        {
            // Overwrites the stored session, so the cookie check below compares against the live
            // one.
            account.session = *session;
        }
        // Recorded ahead of the verdict, so refused sign-ins show up in client_frames too.
        frames.push_back(auth);
        // The standing refusal wins and leaves the counter alone. The counter then uses up one
        // refusal per sign-in, whether or not that sign-in was valid.
        if (refusal)
        {
            return *refusal;
        }
        if (refuse_signins > 0)
        {
            --refuse_signins;
            return json{{"t", "error"}, {"code", "auth_failed"}};
        }
        // The is_object test must come first, since value throws on other types, the discarded
        // result of a failed parse included. The session may stand anywhere in the cookie text, so
        // other cookies can surround it.
        const bool valid = auth.is_object() && auth.value("t", "") == "auth" &&
                           auth.value("nick", "") == account.nick &&
                           auth.value("cookie", "").find(account.session) != std::string::npos;
        if (!valid)
        {
            return json{{"t", "error"}, {"code", "auth_failed"}};
        }
        // The account's own player heads the roster, followed by the scripted ones.
        json list = json::array({player_of_account()});
        for (const auto& p : roster)
        {
            list.push_back(p);
        }
        return json{
            {"t", "hello"},
            {"v", 3},
            {"you", player_of_account()},
            {"roster", list},
            {"seq", seq},
            {"limits",
             {{"max_len", 300}, {"max_smileys", 10}, {"rate_per_sec", 2}, {"burst", 5}, {"trade_every", 60}}}};
    }

    std::vector<json> backlog_frames()
    {
        std::lock_guard lock(mutex);
        std::vector<json> out;
        // A line of the backlog is the same message on every connection:
        // its number and stamp are given once, when first sent.
        for (auto& line : backlog)
        {
            if (!line.contains("seq"))
            {
                // Written back into backlog, hence the loop by reference. With seq at 1, a first
                // connection is greeted with 1 and two lines get 2 and 3; the next connection is
                // greeted with 3 and receives the same lines, still numbered 2 and 3. The lines
                // have to be JSON objects.
                line["seq"] = ++seq;
                line["at"] = now_ms();
            }
            out.push_back(json{
                {"t", "msg"},
                {"seq", line["seq"]},
                {"from", line.value("from", "")},
                {"text", line.value("text", "")},
                {"at", line["at"]}});
        }
        return out;
    }

    void broadcast(const json& frame)
    {
        // The pointers are copied so that frames are sent without the shared mutex, and a session
        // dropped meanwhile stays alive until its send returns.
        std::vector<std::shared_ptr<Session>> all;
        {
            std::lock_guard lock(mutex);
            for (const auto& [sid, session] : sessions)
            {
                all.push_back(session);
            }
        }
        for (const auto& session : all)
        {
            session->send(frame);
        }
    }

    // A client frame after the greeting: recorded, then answered. False when
    // the session ends with it.
    bool serve_frame(Session& self, const json& frame)
    {
        std::string tag;
        std::string nick;
        bool forbidden = false;
        {
            std::lock_guard lock(mutex);
            frames.push_back(frame);
            // A frame that is no object gets an empty tag, matches no branch and is left
            // unanswered.
            tag = frame.is_object() ? frame.value("t", "") : "";
            nick = account.nick;
            forbidden = forbid_moderation;
        }
        const auto id = frame.is_object() && frame.contains("id") ? frame["id"] : json();
        // "recheck" is not in this group, so it is acknowledged even while moderation is
        // forbidden.
        const bool moderation =
            tag == "mod" || tag == "grant" || tag == "revoke" || tag == "mod_state" || tag == "mod_log";
        if (forbidden && moderation)
        {
            json error{{"t", "error"}, {"code", "forbidden"}};
            if (!id.is_null())
            {
                error["id"] = id;
            }
            self.send(error);
        }
        else if (tag == "send" || tag == "trade")
        {
            json line{{"t", tag == "send" ? "msg" : "trade"}, {"from", nick}, {"text", frame.value("text", "")}};
            {
                // Locked for the number alone; broadcast takes the same mutex a few lines down and
                // would deadlock inside this scope.
                std::lock_guard lock(mutex);
                line["seq"] = ++seq;
            }
            line["at"] = now_ms();
            // The line goes to every session, the sender's included, and carries the sender's
            // nonce back.
            if (frame.contains("nonce"))
            {
                line["nonce"] = frame["nonce"];
            }
            broadcast(line);
        }
        else if (tag == "whisper")
        {
            self.send(json{
                {"t", "whisper"},
                {"from", nick},
                {"to", frame.value("to", "")},
                {"text", frame.value("text", "")},
                {"at", now_ms()}});
        }
        else if (tag == "ping")
        {
            self.send(json{{"t", "pong"}});
        }
        else if (tag == "mod" || tag == "grant" || tag == "revoke" || tag == "recheck")
        {
            if (tag == "mod")
            {
                // Applied before the acknowledgement, so a client that waits for it finds the
                // change in its next "mod_state".
                apply_sanction(frame, nick);
            }
            json ack{{"t", "ack"}};
            if (!id.is_null())
            {
                ack["id"] = id;
            }
            self.send(ack);
        }
        else if (tag == "mod_state")
        {
            json answer{{"t", "mod_state"}, {"mods", json::array()}};
            {
                std::lock_guard lock(mutex);
                answer["bans"] = bans;
                answer["mutes"] = mutes;
            }
            if (!id.is_null())
            {
                answer["id"] = id;
            }
            self.send(answer);
        }
        else if (tag == "mod_log")
        {
            json answer{{"t", "mod_log"}, {"entries", json::array()}, {"more", false}};
            if (!id.is_null())
            {
                answer["id"] = id;
            }
            self.send(answer);
        }
        else if (tag == "bye")
        {
            return false;
        }
        return true;
    }

    // A "mod" frame: mute and ban add (or replace) the nick's sanction,
    // unmute and unban lift it.
    void apply_sanction(const json& frame, const std::string& by)
    {
        const auto action = frame.value("action", "");
        const auto target = frame.value("nick", "");
        std::lock_guard lock(mutex);
        auto& list = action == "mute" || action == "unmute" ? mutes : bans;
        // The old entry goes first in every case: for unmute and unban that is all, and for mute
        // and ban it keeps one entry per nick.
        std::erase_if(list, [&](const json& s) { return s.value("nick", "") == target; });
        if (action == "mute" || action == "ban")
        {
            const auto now = now_ms() / 1000;
            json sanction{{"nick", target}, {"at", now}, {"by", by}};
            // Without a non-negative whole number of seconds the sanction has no "until". With
            // secs 600 at second 1000 it ends at 1600.
            if (frame.contains("secs") && frame["secs"].is_number_unsigned())
            {
                sanction["until"] = now + frame["secs"].get<std::uint64_t>();
            }
            if (frame.contains("reason") && frame["reason"].is_string())
            {
                sanction["reason"] = frame["reason"];
            }
            list.push_back(std::move(sanction));
        }
    }

    std::string add_session(const std::shared_ptr<Session>& session)
    {
        std::lock_guard lock(mutex);
        // Both transports draw from this counter, giving p1, p2 and so on.
        auto sid = "p" + std::to_string(next_sid++);
        sessions[sid] = session;
        return sid;
    }

    void drop_session(const std::string& sid)
    {
        // Keeps the session alive past the erase, so that the shared mutex is released before the
        // session's is taken. An unknown id, or a second drop, does nothing.
        std::shared_ptr<Session> session;
        {
            std::lock_guard lock(mutex);
            auto found = sessions.find(sid);
            if (found == sessions.end())
            {
                return;
            }
            session = found->second;
            sessions.erase(found);
        }
        std::lock_guard lock(session->mutex);
        session->closed = true;
        session->link = nullptr;
        session->changed.notify_all();
    }

    // The handshake, the greeting and the backlog go out in order on the
    // connection's thread; after them the session's reads and writes run on
    // its own io_context on that thread.
    void serve_websocket(tcp::socket socket, bhttp::request<bhttp::string_body> request)
    {
        beast::error_code error;
        // Hides the member of the same name. This context is run by the connection's thread, as
        // the asynchronous reads and writes of Link require.
        asio::io_context io;
        tcp::socket own(io);
        // A socket is bound to the context it was made with, so its native handle is released and
        // assigned to a new socket on this one. The entry left in sockets no longer owns the
        // connection, which is why this session watches `stopping` itself.
        const auto handle = socket.release(error);
        if (error)
        {
            return;
        }
        own.assign(tcp::v4(), handle, error);
        if (error)
        {
            return;
        }
        websocket::stream<tcp::socket> ws(std::move(own));
        ws.read_message_max(4 * 1024 * 1024);
        ws.accept(request, error);
        if (error)
        {
            return;
        }
        beast::flat_buffer buffer;
        ws.read(buffer, error);
        if (error)
        {
            return;
        }
        const auto first = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        const auto answer = greet(first);
        ws.text(true);
        ws.write(asio::buffer(answer.dump()), error);
        // The refusal itself has been sent by now; the close follows it.
        if (error || answer.value("t", "") != "hello")
        {
            ws.close(websocket::close_code::policy_error, error);
            return;
        }
        // Written directly while the session is still unregistered, so no broadcast can land
        // between the greeting and the backlog.
        for (const auto& line : backlog_frames())
        {
            ws.write(asio::buffer(line.dump()), error);
        }
        Link link(ws);
        auto session = std::make_shared<Session>();
        // Set before add_session makes the session visible; with a null link a broadcast would go
        // into the outbox.
        session->link = &link;
        const auto sid = add_session(session);
        AfterGreeting mode = AfterGreeting::Serve;
        {
            std::lock_guard lock(mutex);
            mode = after_greeting;
        }
        if (mode == AfterGreeting::Reset)
        {
            // Comes first, because returning destroys the Link and no other thread may post to it
            // after that.
            drop_session(sid);
            // With a linger time of zero the close sends a TCP reset, so the client sees a broken
            // connection and no WebSocket close.
            ws.next_layer().set_option(asio::socket_base::linger(true, 0), error);
            ws.next_layer().close(error);
            return;
        }
        // StopReading holds the connection open and reads nothing more, but
        // still writes what is pushed to it.
        if (mode == AfterGreeting::Serve)
        {
            link.read([this, &session](const json& frame) { return serve_frame(*session, frame); });
        }
        // Keeps the context from stopping when nothing is pending, as happens in StopReading,
        // where frames may still be posted later.
        auto work = asio::make_work_guard(io);
        while (!link.finished() && !stopping)
        {
            // Short slices let the loop notice `stopping`, which no handler reports. A link that
            // does not read ends by that alone.
            io.run_for(std::chrono::milliseconds(20));
        }
        // The order matters: first no more frames can be posted, then the close is requested, then
        // the guard is lifted so that the context can run dry.
        drop_session(sid);
        link.finish();
        work.reset();
        while (!io.stopped())
        {
            if (stopping)
            {
                // Closing the socket cancels whatever read, write or close is still pending, so
                // the context can stop without waiting for the client.
                ws.next_layer().close(error);
            }
            io.run_for(std::chrono::milliseconds(20));
        }
    }

    // Takes the scripted answer of the next session request, if any.
    bool scripted_session(bhttp::response<bhttp::string_body>& response)
    {
        std::lock_guard lock(mutex);
        if (!session_answer)
        {
            return false;
        }
        response.result(static_cast<bhttp::status>(session_answer->first));
        response.body() = std::move(session_answer->second);
        // One answer serves one request; later ones go through greet again.
        session_answer.reset();
        return true;
    }

    bhttp::response<bhttp::string_body> answer_http(const bhttp::request<bhttp::string_body>& request)
    {
        const std::string target(request.target());
        const auto path = path_of(target);
        bhttp::response<bhttp::string_body> response{bhttp::status::ok, request.version()};
        response.set(bhttp::field::content_type, "application/json");
        response.keep_alive(request.keep_alive());
        const auto respond = [&](bhttp::status status, const json& body) {
            response.result(status);
            response.body() = body.dump();
        };
        // The order of the branches counts. scripted_session runs inside its condition and fills
        // the response itself, hence the empty branch, and such a request does not reach greet or
        // the recorded frames.
        if (path == "/health")
        {
            respond(bhttp::status::ok, json{{"ok", true}});
        }
        else if (path == "/session" && request.method() == bhttp::verb::post && scripted_session(response))
        {}
        else if (path == "/session" && request.method() == bhttp::verb::post)
        {
            const auto greeting = greet(json::parse(request.body(), nullptr, false));
            if (greeting.value("t", "") != "hello")
            {
                respond(bhttp::status::forbidden, greeting);
            }
            else
            {
                // With no link the backlog lands in the outbox. It is queued before add_session,
                // so it stands ahead of all broadcasts.
                auto session = std::make_shared<Session>();
                for (const auto& line : backlog_frames())
                {
                    session->send(line);
                }
                respond(bhttp::status::ok, json{{"sid", add_session(session)}, {"hello", greeting}});
            }
        }
        else if (path == "/poll" || path == "/send" || path == "/bye")
        {
            // The three paths share this lookup, so an unknown or missing sid gets 404 before
            // anything else is done.
            const auto sid = query_value(target, "sid");
            std::shared_ptr<Session> session;
            {
                std::lock_guard lock(mutex);
                if (auto found = sessions.find(sid); found != sessions.end())
                {
                    session = found->second;
                }
            }
            if (!session)
            {
                respond(bhttp::status::not_found, json{{"t", "error"}, {"code", "no_session"}});
            }
            else if (path == "/poll")
            {
                {
                    // Noted before the wait, so a test can see a poll that is still pending.
                    std::lock_guard lock(mutex);
                    poll_starts.push_back(target);
                }
                // Stays 0 when the cursor is missing or unreadable, which replays the whole
                // outbox.
                std::size_t cursor = 0;
                try
                {
                    cursor = std::stoul(query_value(target, "cursor"));
                }
                catch (const std::exception&)
                {}
                std::unique_lock lock(session->mutex);
                // Returns at once when there are frames past the cursor. With three frames and
                // cursor 1 the answer holds frames 1 and 2 and the new cursor 3. After a timeout
                // the batch is empty and the cursor is the current size.
                session->changed.wait_for(lock, POLL_WAIT, [&] {
                    return session->closed || session->outbox.size() > cursor || stopping.load();
                });
                json batch = json::array();
                for (std::size_t i = cursor; i < session->outbox.size(); ++i)
                {
                    batch.push_back(session->outbox[i]);
                }
                respond(bhttp::status::ok, json{{"cursor", session->outbox.size()}, {"frames", batch}});
            }
            else if (path == "/send" && take_failed_send())
            {
                // The frame of a failed send is neither recorded nor served. A failure is used up
                // only when the session exists.
                respond(bhttp::status::internal_server_error, json{{"error", "failed"}});
            }
            else if (path == "/send")
            {
                (void)serve_frame(*session, json::parse(request.body(), nullptr, false));
                // The result of serve_frame is not used, so a "bye" frame sent this way leaves the
                // session open; the /bye path is what drops it.
                respond(bhttp::status::ok, json{{"ok", true}});
            }
            else
            {
                {
                    std::lock_guard lock(mutex);
                    // This branch does not read the request's body, so a frame is recorded in its
                    // place and client_frames shows the farewell.
                    frames.push_back(json{{"t", "bye"}});
                }
                drop_session(sid);
                respond(bhttp::status::ok, json{{"ok", true}});
            }
        }
        else
        {
            respond(bhttp::status::not_found, json{{"error", "not found"}});
        }
        response.prepare_payload();
        return response;
    }

    void serve_connection(std::shared_ptr<tcp::socket> socket)
    {
        // Lives across requests, because a read may already have taken in bytes of the next one.
        beast::flat_buffer buffer;
        for (;;)
        {
            // A parser handles one message, so each request gets a new one.
            bhttp::request_parser<bhttp::string_body> parser;
            parser.body_limit(4 * 1024 * 1024);
            beast::error_code error;
            bhttp::read(*socket, buffer, parser, error);
            if (error)
            {
                return;
            }
            auto request = parser.release();
            if (websocket::is_upgrade(request))
            {
                bool refuse = false;
                {
                    std::lock_guard lock(mutex);
                    Handshake shake;
                    shake.target = std::string(request.target());
                    if (auto it = request.find(bhttp::field::user_agent); it != request.end())
                    {
                        shake.user_agent = std::string(it->value());
                    }
                    if (auto it = request.find(bhttp::field::cookie); it != request.end())
                    {
                        shake.cookie = std::string(it->value());
                    }
                    if (auto it = request.find(bhttp::field::sec_websocket_version); it != request.end())
                    {
                        shake.version = std::string(it->value());
                    }
                    // Recorded before the refusal is decided, so handshakes also lists refused
                    // upgrades.
                    shakes.push_back(std::move(shake));
                    if (refuse_ws > 0)
                    {
                        --refuse_ws;
                        refuse = true;
                    }
                }
                if (refuse)
                {
                    bhttp::response<bhttp::string_body> no{bhttp::status::service_unavailable, request.version()};
                    no.keep_alive(false);
                    no.prepare_payload();
                    bhttp::write(*socket, no, error);
                    return;
                }
                // The socket is moved away here, so this loop cannot read from it again.
                serve_websocket(std::move(*socket), std::move(request));
                return;
            }
            auto response = answer_http(request);
            {
                std::lock_guard lock(mutex);
                // Recorded before the response is written, so a client that has its answer is sure
                // to find the exchange listed. Upgrades go to shakes instead.
                exchanges.push_back(HttpExchange{
                    .method = std::string(request.method_string()),
                    .target = std::string(request.target()),
                    .body = request.body(),
                    .status = static_cast<int>(response.result_int())});
            }
            bhttp::write(*socket, response, error);
            if (error || !response.keep_alive())
            {
                return;
            }
        }
    }

    void accept_loop()
    {
        for (;;)
        {
            auto socket = std::make_shared<tcp::socket>(io);
            beast::error_code error;
            acceptor.accept(*socket, error);
            if (error || stopping)
            {
                return;
            }
            std::lock_guard lock(mutex);
            // Kept so that the destructor can shut the connection down while its worker is blocked
            // in a read.
            sockets.push_back(socket);
            workers.emplace_back([this, socket] { serve_connection(socket); });
        }
    }
};

ChatService::ChatService()
    : impl_(std::make_shared<Impl>())
{
    auto& impl = *impl_;
    // Port 0 lets the system pick a free port, which is read back once the socket is bound.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl.acceptor.open(endpoint.protocol());
    impl.acceptor.set_option(asio::socket_base::reuse_address(true));
    impl.acceptor.bind(endpoint);
    impl.acceptor.listen();
    impl.port = impl.acceptor.local_endpoint().port();
    // The socket is listening by now, so a client may connect as soon as the constructor returns,
    // even before the thread runs.
    impl.accepting = std::thread([&impl] { impl.accept_loop(); });
}

ChatService::~ChatService()
{
    auto& impl = *impl_;
    // Set before the wake-up connection, or the accepting thread would serve it and wait for
    // another.
    impl.stopping = true;
    beast::error_code error;
    // Wakes the accepting thread: a connection of our own.
    {
        tcp::socket poke(impl.io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), impl.port), error);
    }
    // Once this thread has ended, nothing adds to sockets or workers any more, so the lists taken
    // below are complete.
    impl.accepting.join();
    impl.acceptor.close(error);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(impl.mutex);
        for (const auto& [sid, session] : impl.sessions)
        {
            // A WebSocket session sees `stopping` on its own thread.
            std::lock_guard session_lock(session->mutex);
            // The session's mutex makes the wake-up reliable: a poll has either not yet tested
            // `stopping` or is already waiting, and cannot be caught in between.
            session->changed.notify_all();
        }
        for (const auto& socket : impl.sockets)
        {
            // Ends blocking reads in the workers. Errors are ignored, since some of these sockets
            // are already closed or were moved into a WebSocket session.
            socket->shutdown(tcp::socket::shutdown_both, error);
        }
        // Taken out of the list so that the joins run without the mutex, which workers may still
        // need in order to finish.
        workers = std::move(impl.workers);
    }
    for (auto& worker : workers)
    {
        worker.join();
    }
}

std::string ChatService::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

void ChatService::set_account(Account account)
{
    std::lock_guard lock(impl_->mutex);
    // Takes effect for open sessions too: serve_frame reads the nick anew for each frame.
    impl_->account = std::move(account);
}

void ChatService::set_roster(std::vector<json> players)
{
    std::lock_guard lock(impl_->mutex);
    impl_->roster = std::move(players);
}

void ChatService::set_backlog(std::vector<json> lines)
{
    std::lock_guard lock(impl_->mutex);
    // Lines given without a "seq" are numbered when a connection first receives them.
    impl_->backlog = std::move(lines);
}

void ChatService::refuse_auth(json error)
{
    std::lock_guard lock(impl_->mutex);
    // Stays in force for later sign-ins, unlike the counted refusals.
    impl_->refusal = std::move(error);
}

void ChatService::refuse_next_signins(int count)
{
    std::lock_guard lock(impl_->mutex);
    impl_->refuse_signins = std::max(count, 0);
}

void ChatService::follow_session(std::function<std::string()> session)
{
    std::lock_guard lock(impl_->mutex);
    // The function is called on the worker threads at each sign-in, so it must be fit to run
    // there.
    impl_->live_session = std::move(session);
}

void ChatService::answer_next_session(int status, std::string body)
{
    std::lock_guard lock(impl_->mutex);
    // There is one slot, so a second call before the next session request replaces the first
    // answer.
    impl_->session_answer = std::pair{status, std::move(body)};
}

void ChatService::forbid_moderation(bool forbid)
{
    std::lock_guard lock(impl_->mutex);
    impl_->forbid_moderation = forbid;
}

void ChatService::after_greeting(AfterGreeting mode)
{
    std::lock_guard lock(impl_->mutex);
    // Read once per WebSocket, after its backlog; sessions already past that point keep their
    // mode.
    impl_->after_greeting = mode;
}

void ChatService::refuse_websockets(int count)
{
    std::lock_guard lock(impl_->mutex);
    // Counts upgrades to refuse with 503. Zero or less refuses none.
    impl_->refuse_ws = count;
}

void ChatService::fail_next_sends(int count)
{
    std::lock_guard lock(impl_->mutex);
    impl_->fail_sends = std::max(count, 0);
}

std::vector<std::string> ChatService::poll_starts() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->poll_starts;
}

void ChatService::broadcast(json frame)
{
    // Called without the lock, because Impl::broadcast takes it itself.
    impl_->broadcast(frame);
}

std::vector<json> ChatService::client_frames() const
{
    std::lock_guard lock(impl_->mutex);
    // Returns a copy made under the lock, so the caller can walk it while workers go on recording.
    return impl_->frames;
}

std::vector<Handshake> ChatService::handshakes() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->shakes;
}

std::vector<HttpExchange> ChatService::http_exchanges() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->exchanges;
}

int ChatService::open_websockets() const
{
    std::lock_guard lock(impl_->mutex);
    int count = 0;
    for (const auto& [sid, session] : impl_->sessions)
    {
        std::lock_guard session_lock(session->mutex);
        // A long poll has no link, so it is not counted.
        count += session->link != nullptr ? 1 : 0;
    }
    return count;
}

} // namespace test_support::chat_service
