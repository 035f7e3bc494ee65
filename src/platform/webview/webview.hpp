#pragma once

// The web view host: one interface over the native window (GTK + WebKitGTK),
// the loopback host (a local HTTP server for a browser) and a fake for tests.
//
// Two origins, kept apart on purpose: the front end ("/__app/" on the front-end
// origin) and the game's content (every path on the content origin). Only the
// front end's top document holds the per-run bridge secret, so a script of the
// content origin reaches no command and no event.
//
// Every back-end hands scheme requests to one `SchemeHandler` and bridge calls
// to one `CommandHandler`, in the same forms.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::webview
{

using Headers = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view SCHEME = "vivovir";
inline constexpr std::string_view FRONT_END_HOST = "localhost";
inline constexpr std::string_view CONTENT_HOST = "game.localhost";
// The front end's address in the window.
inline constexpr std::string_view FRONT_END_URL = "vivovir://localhost/__app/";

// Why a view's web process ended.
enum class Termination
{
    Crashed,
    ExceededMemoryLimit,
    TerminatedByApi, // the client itself ended it
};

enum class Origin
{
    FrontEnd,
    Content,
};

// One request of the view. Back-ends that are not the window map their
// requests to the window's form, so `uri` always begins with "vivovir://"
// and the front-end or content host.
struct Request
{
    Origin origin = Origin::FrontEnd;
    std::string method;
    std::string uri;   // scheme, host, path and query, percent-encoding kept
    std::string path;  // without the query
    std::string query; // without the "?"
    Headers headers;
    std::string body;

    // The first header of that name, letter case ignored.
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

struct Response
{
    int status = 200;
    Headers headers;
    std::string body;

    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

// Answers one scheme request once, from any thread. A responder dropped
// without an answer answers 500 "no answer", so no request stays open.
class Responder
{
public:
    using Deliver = std::function<void(Response)>;

    explicit Responder(Deliver deliver);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    // Later calls do nothing.
    void respond(Response response);

private:
    Deliver deliver_;
};

// Answers keep the member order their handler wrote.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// Answers one bridge command once, from any thread, with a JSON value or an
// error text. Dropped unanswered, it answers the error "command dropped without an answer".
class CommandReply
{
public:
    using Deliver = std::function<void(CommandResult)>;

    explicit CommandReply(Deliver deliver);
    CommandReply(CommandReply&& other) noexcept;
    CommandReply& operator=(CommandReply&& other) noexcept;
    CommandReply(const CommandReply&) = delete;
    CommandReply& operator=(const CommandReply&) = delete;
    ~CommandReply();

    void resolve(nlohmann::ordered_json value);
    void reject(std::string error);

private:
    void deliver(CommandResult result);
    Deliver deliver_;
};

// Both handlers are called on a thread of the back-end (the window's main
// thread, a loopback server thread) and must return quickly: long work moves
// to a task that answers through the responder or reply later.
using SchemeHandler = std::function<void(Request request, Responder responder)>;
using CommandHandler = std::function<void(std::string name, nlohmann::json args, CommandReply reply)>;

struct Handlers
{
    SchemeHandler scheme;
    CommandHandler command;
    // Whether answering this command ends the use of the secrets the bridge
    // carried before it (a lock, a logout). The window then drops its bridge
    // session's key once the answer is sealed, and the page agrees a new one,
    // so what the web engine kept of the earlier traffic opens no more. Unset:
    // none does. Called on the window's main thread.
    std::function<bool(std::string_view command)> ends_secret_use{};
};

// The origins as the view sees them: "vivovir://localhost" and
// "vivovir://game.localhost" in the window, "http://127.0.0.1:PORT" on the
// loopback host.
struct Origins
{
    std::string front_end;
    std::string content;
};

class Host
{
public:
    virtual ~Host() = default;

    [[nodiscard]] virtual Origins origins() const = 0;
    // Where the front end is opened: the window's URL, or on the loopback host
    // the address for a browser, carrying the secret in its fragment.
    [[nodiscard]] virtual std::string front_end_url() const = 0;
    // Starts serving (and shows the window). Once, on the main thread.
    [[nodiscard]] virtual std::expected<void, std::string> start(Handlers handlers) = 0;
    // Blocks the main thread until `quit` (or the window closes, or a stop signal).
    virtual void run() = 0;
    // Any thread.
    virtual void quit() = 0;
    // Queues a named event for the front end. Any thread; never blocks. The
    // payload's objects reach the page with their members in the payload's order.
    [[nodiscard]] virtual std::expected<void, std::string> emit(
        std::string_view event,
        const nlohmann::ordered_json& payload) = 0;
};

// "/__app" or a path below "/__app/", compared by bytes.
[[nodiscard]] bool is_front_end_path(std::string_view path);

// Event names are letters and digits (any script), "-", "/", ":" and "_".
[[nodiscard]] bool is_valid_event_name(std::string_view name);

// Splits "path?query" at the first "?".
[[nodiscard]] std::pair<std::string_view, std::string_view> split_target(std::string_view target);

// A header value as it may be logged: visible ASCII and tabs, else "-".
[[nodiscard]] std::string loggable(std::optional<std::string_view> value);

// A request's path in a log line is cut to this many bytes.
inline constexpr std::size_t LOGGED_PATH_BYTES = 120;

// A path as it may be logged: `loggable`, cut to LOGGED_PATH_BYTES with its
// whole length named when it is longer.
[[nodiscard]] std::string loggable_path(std::string_view path);

} // namespace platform::webview
