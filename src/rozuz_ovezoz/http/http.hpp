#pragma once

// The one HTTP layer of the engine, over libcurl. A `Client` is built once from
// `ClientOptions` and never changed; it is shared by handle and any thread may
// send through it. `send` runs the whole redirect loop on the calling thread
// and returns once the final answer's head is in; the body is then read whole
// or chunk by chunk from the `Response`. The transfer is driven by the thread
// that waits on it, on a handle the client keeps for reuse with its open
// connections; no thread of the client's own runs.
//
// Cookies never go through libcurl's own engine: a `CookieProvider` supplies
// the Cookie header of each hop and takes the Set-Cookie values of each answer.
// Environment proxy variables never apply: the configured proxy, or none, is
// set on every transfer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/guarded_text.hpp"

namespace rozuz_ovezoz::http
{

enum class ErrorKind
{
    Connect,          // the connection (or the proxy) could not be set up, or broke
    Timeout,          // a deadline, the connect limit or the idle-read limit passed
    TooManyRedirects, // the redirect limit was reached
    MalformedBody,    // the body failed to decode
    Cancelled,        // the caller's stop token fired or the response was dropped
    InvalidRequest,   // the request itself is unusable (bad URL, bad header)
    TooLarge,         // the body passed the reader's limit
    Transfer,         // anything else
};

struct Error
{
    ErrorKind kind = ErrorKind::Transfer;
    // The error's display form followed by its causes, joined by ": ". Never
    // holds proxy credentials or cookie values.
    std::string text;
    // False when the request never left: the failure came before the
    // transfer began (a refused connect, the name, the proxy's tunnel, a
    // connect time-out). A connect error after it began (a send, a receive,
    // an empty answer) may have reached the server.
    bool request_sent = true;
};

// "{reason}: {text}" with the reason "timed out", "connect failed", "too many
// redirects", "malformed body", "body too large" or "transfer failed".
[[nodiscard]] std::string describe_http_error(const Error& error);

// "503 Service Unavailable"; a code without a standard phrase gets
// "<unknown status code>".
[[nodiscard]] std::string status_text(int status);

// Most bytes of a game reply read whole. The largest real game page is far
// below the 8 MiB the replay store keeps of a main page; four times that leaves
// room for any page while a runaway or hostile upstream cannot fill memory.
inline constexpr std::size_t GAME_REPLY_BODY_LIMIT = std::size_t{32} << 20;

struct Header
{
    std::string name;
    std::string value;
};

// The first value of a header, names compared without regard to ASCII case.
[[nodiscard]] std::optional<std::string> find_header(std::span<const Header> headers, std::string_view name);
[[nodiscard]] std::vector<std::string> header_values(std::span<const Header> headers, std::string_view name);

struct Request
{
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;
    // Limit for the whole request, redirects and body included, in place of
    // the client's.
    std::optional<std::chrono::milliseconds> timeout;
    // Fires cancellation of the request at any point, body reading included.
    std::stop_token stop;
    // Sent once at most: when a kept connection closes after the request
    // went out and before any of the answer came, the request fails as sent
    // rather than going out again on a new connection, as curl would send
    // it. Always so for a method other than GET and HEAD.
    bool at_most_once = false;
};

struct ResponseHead
{
    int status = 0;
    std::string reason; // as the server sent it, possibly empty
    // The final answer's headers in order. When the client decoded the body,
    // Content-Encoding and Content-Length are left out.
    std::vector<Header> headers;
    std::string final_url; // the URL the final answer came from
    unsigned redirects = 0;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const
    {
        return find_header(headers, name);
    }
};

namespace transfer
{
class Transfer;
class LanePool;
} // namespace transfer

// The final answer. Move-only; dropping it before the body's end aborts the
// transfer. Its reading calls are made by one thread at a time, and the
// transfer moves on only while one of them waits.
class Response
{
public:
    Response(ResponseHead head, std::unique_ptr<transfer::Transfer> transfer);
    ~Response();
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    [[nodiscard]] const ResponseHead& head() const
    {
        return head_;
    }

    [[nodiscard]] int status() const
    {
        return head_.status;
    }

    // The next piece of the body, or none at its end. Blocks until data comes.
    [[nodiscard]] std::expected<std::optional<std::string>, Error> next_chunk();
    // The rest of the body.
    [[nodiscard]] std::expected<std::string, Error> read_body();
    // The rest of the body, or TooLarge (the transfer cancelled) once it
    // passes `limit` bytes.
    [[nodiscard]] std::expected<std::string, Error> read_body_limited(std::size_t limit);
    // Stops the transfer; later reads fail as cancelled.
    void cancel();

private:
    // Takes the head of a response read to its end.
    friend class Client;

    ResponseHead head_;
    std::unique_ptr<transfer::Transfer> transfer_;
    bool finished_ = false;
};

struct FullResponse
{
    ResponseHead head;
    std::string body;
};

// Where the client's cookies live. Called from the sending threads.
class CookieProvider
{
public:
    virtual ~CookieProvider() = default;
    // The Set-Cookie values of one answer received from `url`, in order.
    virtual void accept_set_cookies(const std::string& url, std::span<const std::string> values) = 0;
    // The Cookie header for a request to `url`, or none.
    [[nodiscard]] virtual std::optional<std::string> cookie_header_for(const std::string& url) = 0;
};

// Resolves host names on this machine for a proxy that takes addresses
// (socks5). Called on the sending thread; may block.
class Resolver
{
public:
    virtual ~Resolver() = default;
    // Addresses as text ("127.0.0.1", "::1"), the one to use first.
    [[nodiscard]] virtual std::expected<std::vector<std::string>, std::string> resolve(const std::string& host) = 0;
};

enum class ProxyKind
{
    Socks5h,
    Socks5,
    Http,
    Https,
};

struct ProxyOptions
{
    ProxyKind kind = ProxyKind::Socks5h;
    // "scheme://host:port", never with user-info.
    std::string url;
    // The proxy's login, handed to curl on its own; no username means none.
    // Every copy of the options shares the one guarded password.
    std::string username;
    std::shared_ptr<const common::guarded_text::GuardedText> password;
};

// A host name answered by a fixed address, the port kept from each URL. The
// Host header, TLS name and certificate check stay on the name.
struct AddressPin
{
    std::string host;
    std::string address;
};

struct ClientOptions
{
    // Sent when a request carries no User-Agent of its own.
    std::optional<std::string> user_agent;
    std::shared_ptr<CookieProvider> cookies;
    unsigned max_redirects = 5;
    std::optional<std::chrono::milliseconds> connect_timeout;
    // Longest time without data from the server while waiting for or reading the answer.
    std::optional<std::chrono::milliseconds> read_timeout;
    std::optional<std::chrono::milliseconds> total_timeout;
    std::optional<ProxyOptions> proxy;
    // Used for socks5: names are resolved here and the proxy is given addresses.
    std::shared_ptr<Resolver> resolver;
    std::vector<AddressPin> pins;
    // No idle connection is kept for reuse (the HTTP(S) proxies).
    bool forbid_reuse = false;
    // Test hook: a CA bundle in place of the system's.
    std::optional<std::string> ca_file;
    // Redirects are followed to https URLs only: a hop to any other scheme is
    // never sent, and the redirect is the final answer.
    bool https_redirects_only = false;
};

class Client
{
public:
    // Checks the options (the proxy URL among them) and makes the first handle.
    [[nodiscard]] static std::expected<std::shared_ptr<Client>, std::string> build(ClientOptions options);

    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request, follows redirects, and returns the final answer's head
    // with its body still to read.
    [[nodiscard]] std::expected<Response, Error> send(Request request) const;
    // `send`, then the whole body.
    [[nodiscard]] std::expected<FullResponse, Error> fetch(Request request) const;

    [[nodiscard]] const ClientOptions& options() const
    {
        return options_;
    }

private:
    struct Private
    {};

public:
    Client(Private, ClientOptions options, std::shared_ptr<transfer::LanePool> lanes);

private:
    // `send`'s hops; `redirects` counts those followed, so a failure after
    // the first can be told from one before anything reached the server.
    [[nodiscard]] std::expected<Response, Error> follow_hops(Request request, unsigned& redirects) const;

    ClientOptions options_;
    std::shared_ptr<transfer::LanePool> lanes_;
    // The pins as curl takes them, "host::address:", the same for every hop.
    std::vector<std::string> connect_to_;
};

// Whether curl takes the proxy URL; the error text never holds the URL.
[[nodiscard]] std::expected<void, std::string> check_proxy_url(const std::string& url);

// ASCII case-insensitive equality (header names, host names).
[[nodiscard]] bool iequals(std::string_view a, std::string_view b);
// An IPv4 or IPv6 address literal (no brackets).
[[nodiscard]] bool is_ip_literal(const std::string& host);

// Parts of an absolute http(s) URL, as the client reads them.
struct UrlParts
{
    std::string scheme;     // lower case
    std::string host;       // lower case, IPv6 without brackets
    std::uint16_t port = 0; // the scheme's default when the URL names none
    std::string path;       // "/" at least
    std::string query;      // without "?"
};

[[nodiscard]] std::expected<UrlParts, std::string> parse_url(const std::string& url);
// Resolves a Location value against the URL it came from.
[[nodiscard]] std::expected<std::string, std::string> resolve_url(const std::string& base, const std::string& location);
// The URL without user-info, for messages.
[[nodiscard]] std::string redact_url(const std::string& url);

} // namespace rozuz_ovezoz::http
