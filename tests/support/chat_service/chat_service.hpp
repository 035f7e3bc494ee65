#pragma once

// A stateful stand-in of the cross-player chat service for end-to-end tests:
// one server on 127.0.0.1 that speaks HTTP ("/health", "/session", "/poll",
// "/send", "/bye") and WebSocket ("/ws") on the same port. It knows one
// account (nick and session cookie value), greets it with a roster, echoes
// its lines to every session, answers the moderation frames, and records
// every exchange. A test can refuse the next WebSocket upgrades and queue
// lines that follow the greeting.
//
// Thread: any; the server runs one thread per connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support::chat_service
{

struct Handshake
{
    std::string target{};
    std::string user_agent{}; // empty when the header was absent
    std::string cookie{};     // empty when the header was absent
    std::string version{};    // Sec-WebSocket-Version
};

struct HttpExchange
{
    std::string method{};
    std::string target{};
    std::string body{};
    int status = 0;
};

struct Account
{
    std::string nick{};
    // The value of the game's session cookie the auth frame must carry.
    std::string session{};
    std::uint32_t level = 10;
    std::uint8_t align = 0;
    // "owner", "mod" or empty.
    std::string role{};
};

// What a WebSocket session does once it has sent its greeting.
enum class AfterGreeting : std::uint8_t
{
    Serve,       // answers the client's frames
    StopReading, // holds the connection open and reads nothing more
    Reset,       // resets the TCP connection
};

class ChatService
{
public:
    ChatService();
    ~ChatService();
    ChatService(const ChatService&) = delete;
    ChatService& operator=(const ChatService&) = delete;

    // "http://127.0.0.1:PORT".
    [[nodiscard]] std::string base_url() const;

    void set_account(Account account);
    // The players besides the account, as "player" records of the wire.
    void set_roster(std::vector<nlohmann::json> players);
    // Lines {"from", "text"} sent as "msg" frames right after each greeting.
    void set_backlog(std::vector<nlohmann::json> lines);
    // Every auth frame from now on is answered with this "error" frame.
    void refuse_auth(nlohmann::json error);
    // The next `count` auth frames, however good, are answered "auth_failed".
    void refuse_next_signins(int count);
    // The account's session cookie ("ZadurAruv=…") is read from this at
    // every auth frame, as the service asks the game about the session.
    void follow_session(std::function<std::string()> session);
    // The next "/session" request is answered with this status and raw body,
    // whatever its auth frame holds.
    void answer_next_session(int status, std::string body);
    // While set, every moderation frame ("mod", "grant", "revoke",
    // "mod_state", "mod_log") is answered with a "forbidden" error carrying
    // the frame's id.
    void forbid_moderation(bool forbid);
    // How the WebSocket sessions greeted from now on go on.
    void after_greeting(AfterGreeting mode);
    // The next `count` upgrades to "/ws" are answered 503.
    void refuse_websockets(int count);
    // The next `count` long-poll "/send" requests are answered 500.
    void fail_next_sends(int count);
    // Sends the frame to every open session.
    void broadcast(nlohmann::json frame);

    // Every client frame received, over either transport, in order.
    [[nodiscard]] std::vector<nlohmann::json> client_frames() const;
    [[nodiscard]] std::vector<Handshake> handshakes() const;
    [[nodiscard]] std::vector<HttpExchange> http_exchanges() const;
    // The target of every "/poll" request, as it arrives (before its answer).
    [[nodiscard]] std::vector<std::string> poll_starts() const;
    // Sessions now open, by transport.
    [[nodiscard]] int open_websockets() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace test_support::chat_service
