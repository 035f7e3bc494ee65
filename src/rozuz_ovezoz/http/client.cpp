// The client's redirect loop: each hop is sent on a pooled lane, its
// cookies go to the provider, and the next hop is worked out here, so that a
// cookie set by a redirect is sent on the next hop and the Cookie header is
// computed afresh for every hop.

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include <arpa/inet.h>
#include <fmt/format.h>

#include "common/secret_wipe.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/http/plain_url.hpp"
#include "rozuz_ovezoz/http/transfer.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::http
{

namespace
{

using Clock = std::chrono::steady_clock;

// A redirect's body is read up to this much so the connection can be reused;
// a longer one is cut off.
constexpr std::size_t REDIRECT_BODY_DRAIN = 64 * 1024;

bool has_bad_header_bytes(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

std::string origin_of(const UrlParts& url)
{
    return fmt::format("{}://{}:{}", url.scheme, url.host, url.port);
}

bool is_followed_redirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request as it stands for the next hop.
struct HopRequest
{
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
};

// Wipes a request body when the send is done with it: a body may be a login form.
struct BodyWipe
{
    std::optional<std::string>& body;

    ~BodyWipe()
    {
        if (body)
        {
            common::secret_wipe::wipe_string(*body);
        }
    }
};

} // namespace

bool iequals(std::string_view a, std::string_view b)
{
    // ASCII only, without the locale's tolower on every byte.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

bool is_ip_literal(const std::string& host)
{
    std::array<unsigned char, 16> buffer{};
    return inet_pton(AF_INET, host.c_str(), buffer.data()) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer.data()) == 1;
}

std::string describe_http_error(const Error& error)
{
    std::string_view reason = "transfer failed";
    switch (error.kind)
    {
        case ErrorKind::Timeout:
            reason = "timed out";
            break;
        case ErrorKind::Connect:
            reason = "connect failed";
            break;
        case ErrorKind::TooManyRedirects:
            reason = "too many redirects";
            break;
        case ErrorKind::MalformedBody:
            reason = "malformed body";
            break;
        case ErrorKind::TooLarge:
            reason = "body too large";
            break;
        default:
            break;
    }
    return fmt::format("{}: {}", reason, error.text);
}

std::optional<std::string> find_header(std::span<const Header> headers, std::string_view name)
{
    for (const auto& header : headers)
    {
        if (iequals(header.name, name))
        {
            return header.value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> header_values(std::span<const Header> headers, std::string_view name)
{
    std::vector<std::string> out;
    for (const auto& header : headers)
    {
        if (iequals(header.name, name))
        {
            out.push_back(header.value);
        }
    }
    return out;
}

namespace
{

// A dotted quad as curl writes it: four decimal parts of 0 to 255 without
// leading zeros.
bool is_plain_ipv4(std::string_view host)
{
    int parts = 0;
    std::size_t i = 0;
    for (;;)
    {
        const std::size_t start = i;
        unsigned value = 0;
        while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3)
        {
            value = value * 10 + static_cast<unsigned>(host[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && host[start] == '0'))
        {
            return false;
        }
        ++parts;
        if (i == host.size())
        {
            return parts == 4;
        }
        if (host[i] != '.' || parts == 4)
        {
            return false;
        }
        ++i;
    }
}

// The bytes a path or query is read with here: letters, digits and the
// marks that curl's parser keeps as they are; "?" only in a query.
constexpr std::array<bool, 256> plain_path_bytes(bool query)
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
    {
        table[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    for (const char c : std::string_view("-._~!$&'()*+,;=:@/%"))
    {
        table[static_cast<unsigned char>(c)] = true;
    }
    table['?'] = query;
    return table;
}

constexpr auto PATH_BYTES = plain_path_bytes(false);
constexpr auto QUERY_BYTES = plain_path_bytes(true);

// The path and query of what follows the host and port ("", or from its
// "/", "?" or "#"), as curl's parser answers them: the path "/" when there
// is none, the query without its "?", the fragment left off. False for a
// byte outside the plain ones or a "/." anywhere in the path, where curl
// would remove dot segments.
bool read_plain_path(std::string_view rest, UrlParts& parts)
{
    rest = rest.substr(0, rest.find('#'));
    const std::size_t mark = rest.find('?');
    const std::string_view path = rest.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 1);
    const auto plain = [](std::string_view text, const std::array<bool, 256>& bytes) {
        return std::ranges::all_of(text, [&](char c) { return bytes[static_cast<unsigned char>(c)]; });
    };
    if (!plain(path, PATH_BYTES) || !plain(query, QUERY_BYTES) || path.find("/.") != std::string_view::npos)
    {
        return false;
    }
    parts.path = path.empty() ? std::string_view("/") : path;
    parts.query = query;
    return true;
}

} // namespace

std::optional<UrlParts> plain_url::read_plain_url(std::string_view url, bool whole)
{
    constexpr std::size_t LONGEST = 4096;
    if (url.size() > LONGEST)
    {
        return std::nullopt;
    }
    UrlParts parts;
    std::uint16_t default_port = 0;
    const auto starts = [&](std::string_view scheme) {
        return url.size() > scheme.size() && iequals(url.substr(0, scheme.size()), scheme);
    };
    if (starts("http://"))
    {
        parts.scheme = "http";
        default_port = 80;
        url.remove_prefix(7);
    }
    else if (starts("https://"))
    {
        parts.scheme = "https";
        default_port = 443;
        url.remove_prefix(8);
    }
    else
    {
        return std::nullopt;
    }
    // Printable ASCII only, without backslashes (the scheme is letters);
    // every byte is looked at, without a branch, so the loop goes by blocks.
    unsigned bad = 0;
    for (const char c : url)
    {
        const auto byte = static_cast<unsigned char>(c);
        bad |= static_cast<unsigned>(static_cast<unsigned char>(byte - 0x21) > 0x7e - 0x21) |
               static_cast<unsigned>(byte == '\\');
    }
    if (bad != 0)
    {
        return std::nullopt;
    }
    // The host: labels of letters, digits and dashes between single dots,
    // written in lower case as it is read.
    std::size_t i = 0;
    while (i < url.size() && url[i] != ':' && url[i] != '/' && url[i] != '?' && url[i] != '#')
    {
        ++i;
    }
    parts.host.resize(i);
    bool every_label_numeric = true;
    bool label_start = true;
    for (std::size_t at = 0; at < i; ++at)
    {
        char c = url[at];
        if (c == '.')
        {
            if (label_start)
            {
                return std::nullopt;
            }
            label_start = true;
            parts.host[at] = c;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
        else if (!digit && !(c >= 'a' && c <= 'z') && c != '-')
        {
            return std::nullopt;
        }
        if (label_start)
        {
            every_label_numeric = every_label_numeric && digit;
            label_start = false;
        }
        parts.host[at] = c;
    }
    if (parts.host.empty() || label_start || parts.host.front() == '-' ||
        (every_label_numeric && !is_plain_ipv4(parts.host)))
    {
        return std::nullopt;
    }
    parts.port = default_port;
    if (i < url.size() && url[i] == ':')
    {
        ++i;
        const std::size_t start = i;
        unsigned value = 0;
        for (; i < url.size() && url[i] >= '0' && url[i] <= '9' && i - start < 6; ++i)
        {
            value = value * 10 + static_cast<unsigned>(url[i] - '0');
        }
        const std::size_t digits = i - start;
        const bool ends = i == url.size() || url[i] == '/' || url[i] == '?' || url[i] == '#';
        if (digits == 0 || digits > 5 || url[start] == '0' || !ends || value > 65535)
        {
            return std::nullopt;
        }
        parts.port = static_cast<std::uint16_t>(value);
    }
    if (whole && !read_plain_path(url.substr(i), parts))
    {
        return std::nullopt;
    }
    return parts;
}

namespace
{

// The scheme, host and port of `url`, and with `whole` its path and query
// too; a hop needs only the first three.
std::expected<UrlParts, std::string> read_url(const std::string& url, bool whole)
{
    if (auto plain = plain_url::read_plain_url(url, whole))
    {
        return std::move(*plain);
    }
    return plain_url::read_url_with_curl(url, whole);
}

} // namespace

std::expected<UrlParts, std::string> plain_url::read_url_with_curl(const std::string& url, bool whole)
{
    auto parsed = curl_handle::parse(url);
    if (!parsed)
    {
        return std::unexpected("invalid URL: " + parsed.error());
    }
    CURLU* handle = parsed->get();
    UrlParts parts;
    std::string port;
    if (!curl_handle::get_part(handle, CURLUPART_SCHEME, parts.scheme) ||
        !curl_handle::get_part(handle, CURLUPART_HOST, parts.host) ||
        !curl_handle::get_part(handle, CURLUPART_PORT, port, CURLU_DEFAULT_PORT))
    {
        return std::unexpected("invalid URL: no scheme, host or port");
    }
    std::ranges::transform(parts.scheme, parts.scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (parts.scheme != "http" && parts.scheme != "https")
    {
        return std::unexpected("invalid URL: scheme is not http or https");
    }
    std::ranges::transform(parts.host, parts.host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
    {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    parts.port = static_cast<std::uint16_t>(std::stoi(port));
    if (!whole)
    {
        return parts;
    }
    if (!curl_handle::get_part(handle, CURLUPART_PATH, parts.path) || parts.path.empty())
    {
        parts.path = "/";
    }
    curl_handle::get_part(handle, CURLUPART_QUERY, parts.query);
    return parts;
}

std::expected<UrlParts, std::string> parse_url(const std::string& url)
{
    return read_url(url, true);
}

std::expected<std::string, std::string> resolve_url(const std::string& base, const std::string& location)
{
    auto handle = curl_handle::parse(base);
    if (!handle)
    {
        return std::unexpected("invalid base URL");
    }
    CURLUcode rc = curl_url_set(handle->get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE);
    if (rc != CURLUE_OK)
    {
        return std::unexpected(std::string("invalid Location: ") + curl_url_strerror(rc));
    }
    std::string out;
    if (!curl_handle::get_part(handle->get(), CURLUPART_URL, out))
    {
        return std::unexpected("invalid Location");
    }
    return out;
}

std::string redact_url(const std::string& url)
{
    auto handle = curl_handle::parse(url);
    if (!handle)
    {
        // Not parseable: cut anything that could be user-info.
        auto at = url.find('@');
        auto scheme_end = url.find("://");
        if (at != std::string::npos && scheme_end != std::string::npos && at > scheme_end)
        {
            return url.substr(0, scheme_end + 3) + url.substr(at + 1);
        }
        return url;
    }
    curl_url_set(handle->get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(handle->get(), CURLUPART_PASSWORD, nullptr, 0);
    std::string out;
    curl_handle::get_part(handle->get(), CURLUPART_URL, out);
    return out;
}

Response::Response(ResponseHead head, std::unique_ptr<transfer::Transfer> transfer)
    : head_(std::move(head))
    , transfer_(std::move(transfer))
{}

Response::~Response()
{
    cancel();
}

Response::Response(Response&&) noexcept = default;

Response& Response::operator=(Response&& other) noexcept
{
    if (this != &other)
    {
        cancel();
        head_ = std::move(other.head_);
        transfer_ = std::move(other.transfer_);
        finished_ = std::exchange(other.finished_, false);
    }
    return *this;
}

std::expected<std::optional<std::string>, Error> Response::next_chunk()
{
    if (!transfer_)
    {
        return std::unexpected(Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"});
    }
    auto chunk = transfer_->next_chunk();
    if (!chunk || !*chunk)
    {
        // Ended or failed: nothing is left to cancel.
        auto result = std::move(chunk);
        transfer_.reset();
        if (result)
        {
            finished_ = true;
        }
        return result;
    }
    return chunk;
}

namespace
{

// The most a declared Content-Length reserves ahead of the bytes.
constexpr std::size_t LARGEST_RESERVE = std::size_t{64} << 20;

std::optional<std::size_t> declared_length(const ResponseHead& head)
{
    const auto value = head.header("Content-Length");
    if (!value)
    {
        return std::nullopt;
    }
    const auto length = ruzad_ived::page::text::parse_decimal(*value, LARGEST_RESERVE);
    return length ? std::optional<std::size_t>(static_cast<std::size_t>(*length)) : std::nullopt;
}

} // namespace

std::expected<std::string, Error> Response::read_body()
{
    return read_body_limited(std::numeric_limits<std::size_t>::max());
}

std::expected<std::string, Error> Response::read_body_limited(std::size_t limit)
{
    std::string body;
    if (finished_)
    {
        return body;
    }
    if (!transfer_)
    {
        return std::unexpected(Error{.kind = ErrorKind::Cancelled, .text = "request cancelled"});
    }
    // The whole body goes into one buffer sized from the declared length
    // (never more than the limit or a named cap), so a large page is not
    // copied again at each doubling.
    const std::size_t declared = std::min({declared_length(head_).value_or(0), limit, LARGEST_RESERVE});
    auto read = transfer_->read_rest(body, limit, declared);
    // Ended or failed: nothing is left to cancel.
    transfer_.reset();
    if (!read)
    {
        return std::unexpected(read.error());
    }
    finished_ = true;
    return body;
}

void Response::cancel()
{
    if (transfer_)
    {
        transfer_->cancel();
    }
    transfer_.reset();
}

Client::Client(Private, ClientOptions options, std::shared_ptr<transfer::LanePool> lanes)
    : options_(std::move(options))
    , lanes_(std::move(lanes))
{
    connect_to_.reserve(options_.pins.size());
    for (const auto& pin : options_.pins)
    {
        connect_to_.push_back(fmt::format("{}::{}:", pin.host, pin.address));
    }
}

Client::~Client() = default;

std::expected<std::shared_ptr<Client>, std::string> Client::build(ClientOptions options)
{
    if (options.proxy)
    {
        if (auto checked = check_proxy_url(options.proxy->url); !checked)
        {
            return std::unexpected(checked.error());
        }
    }
    for (const auto& pin : options.pins)
    {
        if (pin.host.empty() || !is_ip_literal(pin.address) || has_bad_header_bytes(pin.host) ||
            pin.host.find(':') != std::string::npos)
        {
            return std::unexpected("invalid address pin for " + pin.host);
        }
    }
    auto lanes = transfer::LanePool::create();
    if (!lanes)
    {
        return std::unexpected(lanes.error());
    }
    return std::make_shared<Client>(Private{}, std::move(options), std::move(*lanes));
}

std::expected<void, std::string> check_proxy_url(const std::string& url)
{
    // curl knows the SOCKS schemes only as proxies, not as URLs of their own.
    auto parsed = curl_handle::parse(url, CURLU_NON_SUPPORT_SCHEME);
    if (!parsed)
    {
        return std::unexpected(parsed.error());
    }
    CURLU* handle = parsed->get();
    std::string scheme;
    std::string host;
    std::string port;
    if (!curl_handle::get_part(handle, CURLUPART_SCHEME, scheme) ||
        !curl_handle::get_part(handle, CURLUPART_HOST, host) || !curl_handle::get_part(handle, CURLUPART_PORT, port))
    {
        return std::unexpected("proxy URL needs a scheme, a host and a port");
    }
    if (scheme != "socks5h" && scheme != "socks5" && scheme != "http" && scheme != "https")
    {
        return std::unexpected("unsupported proxy scheme");
    }
    return {};
}

std::expected<FullResponse, Error> Client::fetch(Request request) const
{
    auto response = send(std::move(request));
    if (!response)
    {
        return std::unexpected(response.error());
    }
    auto body = response->read_body();
    if (!body)
    {
        return std::unexpected(body.error());
    }
    // Read to its end, the response has no more use for its head.
    return FullResponse{.head = std::move(response->head_), .body = std::move(*body)};
}

std::expected<Response, Error> Client::send(Request request) const
{
    unsigned redirects = 0;
    auto response = follow_hops(std::move(request), redirects);
    if (!response && redirects > 0)
    {
        // An earlier hop reached the server: the request has left, however
        // early the later hop failed.
        response.error().request_sent = true;
    }
    return response;
}

std::expected<Response, Error> Client::follow_hops(Request request, unsigned& redirects) const
{
    auto limit = request.timeout ? request.timeout : options_.total_timeout;
    std::optional<Clock::time_point> deadline;
    if (limit)
    {
        deadline = Clock::now() + *limit;
    }
    for (const auto& header : request.headers)
    {
        if (header.name.empty() || has_bad_header_bytes(header.name) || has_bad_header_bytes(header.value) ||
            header.name.find(':') != std::string::npos)
        {
            return std::unexpected(Error{.kind = ErrorKind::InvalidRequest, .text = "invalid request header"});
        }
    }

    HopRequest hop{
        .method = request.method.empty() ? "GET" : request.method,
        .url = std::move(request.url),
        .headers = std::move(request.headers),
        .body = request.body.empty() && request.method != "POST" && request.method != "PUT" && request.method != "PATCH"
                    ? std::nullopt
                    : std::optional<std::string>(std::move(request.body))};
    const BodyWipe hop_body{hop.body};

    for (;;)
    {
        auto url = read_url(hop.url, false);
        if (!url)
        {
            return std::unexpected(Error{.kind = ErrorKind::InvalidRequest, .text = url.error()});
        }
        transfer::HopSpec spec;
        spec.method = hop.method;
        if (hop.body)
        {
            spec.body = std::string_view(*hop.body);
        }
        spec.stop = request.stop;
        spec.at_most_once = request.at_most_once || (hop.method != "GET" && hop.method != "HEAD");
        spec.connect_timeout = options_.connect_timeout;
        spec.read_timeout = options_.read_timeout;
        spec.proxy = options_.proxy ? &*options_.proxy : nullptr;
        spec.forbid_reuse = options_.forbid_reuse;
        spec.ca_file = options_.ca_file;
        if (deadline)
        {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
            {
                return std::unexpected(Error{
                    .kind = ErrorKind::Timeout,
                    .text = fmt::format("request took longer than {} ms", limit->count())});
            }
            spec.timeout = left;
        }

        bool has_cookie = false;
        bool has_user_agent = false;
        bool has_accept_encoding = false;
        for (const auto& header : hop.headers)
        {
            has_cookie = has_cookie || iequals(header.name, "Cookie");
            has_user_agent = has_user_agent || iequals(header.name, "User-Agent");
            has_accept_encoding = has_accept_encoding || iequals(header.name, "Accept-Encoding");
            // "Name;" is how curl sends a header with an empty value.
            spec.header_lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
        }
        if (!has_cookie && options_.cookies)
        {
            if (auto cookie = options_.cookies->cookie_header_for(hop.url))
            {
                spec.header_lines.push_back("Cookie: " + *cookie);
            }
        }
        if (hop.body)
        {
            // curl would ask for "100-continue" before a large body.
            spec.header_lines.emplace_back("Expect:");
        }
        if (!has_user_agent)
        {
            spec.user_agent = options_.user_agent;
        }
        spec.decode_gzip = !has_accept_encoding;

        spec.connect_to_entries = connect_to_;
        const bool pinned =
            std::ranges::any_of(options_.pins, [&](const AddressPin& pin) { return iequals(pin.host, url->host); });
        if (options_.resolver && !pinned && !is_ip_literal(url->host))
        {
            auto addresses = options_.resolver->resolve(url->host);
            if (!addresses)
            {
                return std::unexpected(Error{
                    .kind = ErrorKind::Connect,
                    .text = fmt::format("dns error: {}", addresses.error()),
                    .request_sent = false});
            }
            if (addresses->empty())
            {
                return std::unexpected(Error{
                    .kind = ErrorKind::Connect,
                    .text = fmt::format("dns error: no addresses for {}", url->host),
                    .request_sent = false});
            }
            std::string entry = fmt::format("{}:{}:", url->host, url->port);
            for (std::size_t i = 0; i < addresses->size(); ++i)
            {
                const std::string& address = (*addresses)[i];
                entry += i == 0 ? "" : ",";
                entry += address.find(':') != std::string::npos ? "[" + address + "]" : address;
            }
            spec.resolve_entries.push_back(std::move(entry));
        }

        // The hop's URL is lent to the transfer's settings while it is set up.
        spec.url = std::move(hop.url);
        auto transfer = transfer::Transfer::begin(lanes_, spec);
        hop.url = std::move(spec.url);
        if (!transfer)
        {
            return std::unexpected(transfer.error());
        }
        auto head = (*transfer)->wait_head();
        if (!head)
        {
            return std::unexpected(head.error());
        }
        if (options_.cookies)
        {
            auto set_cookies = header_values(head->headers, "Set-Cookie");
            if (!set_cookies.empty())
            {
                options_.cookies->accept_set_cookies(hop.url, set_cookies);
            }
        }

        std::optional<std::string> next_url;
        if (is_followed_redirect(head->status))
        {
            if (auto location = find_header(head->headers, "Location"); location && !location->empty())
            {
                if (auto resolved = resolve_url(hop.url, *location))
                {
                    const auto parts = read_url(*resolved, false);
                    if (parts && (!options_.https_redirects_only || parts->scheme == "https"))
                    {
                        next_url = std::move(*resolved);
                    }
                }
            }
        }
        bool same_origin = true;
        if (next_url)
        {
            same_origin = origin_of(*read_url(*next_url, false)) == origin_of(*url);
            bool keeps_body = head->status == 307 || head->status == 308;
            // A request body goes to the origin it was meant for, never on to another.
            if (keeps_body && hop.body && !same_origin)
            {
                next_url.reset();
            }
        }
        if (!next_url)
        {
            ResponseHead final{
                .status = head->status,
                .reason = std::move(head->reason),
                .headers = std::move(head->headers),
                .final_url = std::move(hop.url),
                .redirects = redirects};
            return Response(std::move(final), std::move(*transfer));
        }
        if (redirects >= options_.max_redirects)
        {
            (*transfer)->cancel();
            return std::unexpected(Error{
                .kind = ErrorKind::TooManyRedirects,
                .text = fmt::format(
                    "too many redirects (more than {}) at {}",
                    options_.max_redirects,
                    redact_url(*next_url))});
        }

        // Drain the redirect's body so its connection can serve the next hop.
        std::size_t drained = 0;
        for (;;)
        {
            auto chunk = (*transfer)->next_chunk();
            if (!chunk)
            {
                if (chunk.error().kind == ErrorKind::Cancelled && request.stop.stop_requested())
                {
                    return std::unexpected(chunk.error());
                }
                break;
            }
            if (!*chunk)
            {
                break;
            }
            drained += (*chunk)->size();
            if (drained > REDIRECT_BODY_DRAIN)
            {
                (*transfer)->cancel();
                break;
            }
        }

        int status = head->status;
        bool to_get = status == 303 ? hop.method != "HEAD" : (status == 301 || status == 302) && hop.method == "POST";
        if (to_get)
        {
            hop.method = "GET";
            if (hop.body)
            {
                common::secret_wipe::wipe_string(*hop.body);
            }
            hop.body.reset();
            std::erase_if(hop.headers, [](const Header& h) {
                return iequals(h.name, "Content-Type") || iequals(h.name, "Content-Length");
            });
        }
        if (!same_origin)
        {
            std::erase_if(hop.headers, [](const Header& h) {
                return iequals(h.name, "Cookie") || iequals(h.name, "Referer") ||
                       iequals(h.name, "Proxy-Authorization") || iequals(h.name, "Authorization");
            });
        }
        hop.url = std::move(*next_url);
        ++redirects;
    }
}

std::string status_text(int status)
{
    static constexpr std::pair<int, std::string_view> PHRASES[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [code, phrase] : PHRASES)
    {
        if (code == status)
        {
            return fmt::format("{} {}", status, phrase);
        }
    }
    return fmt::format("{} <unknown status code>", status);
}

} // namespace rozuz_ovezoz::http
