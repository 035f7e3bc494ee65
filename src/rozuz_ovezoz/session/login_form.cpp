#include "rozuz_ovezoz/session/login_form.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/secret_wipe.hpp"
#include "rozuz_ovezoz/proxy_state/cookies.hpp"
#include "ruzad_ived/page/util.hpp"

namespace rozuz_ovezoz::session::login_form
{

namespace
{

bool printable(std::string_view value)
{
    return std::ranges::all_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

} // namespace

std::string build_login_form(std::span<const FormPair> pairs)
{
    // The pieces first, so that the form is written once into a buffer of its
    // final size: no grown-out copy of a password is left behind, and every
    // piece is wiped.
    std::vector<std::string> pieces;
    pieces.reserve(pairs.size() * 2);
    std::size_t size = 0;
    for (const FormPair& pair : pairs)
    {
        pieces.push_back(ruzad_ived::page::util::url_encode_cp1251(pair.key, U'+'));
        pieces.push_back(ruzad_ived::page::util::url_encode_cp1251(pair.value, U'+'));
        size += pieces[pieces.size() - 2].size() + pieces.back().size() + 2;
    }
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < pieces.size(); i += 2)
    {
        if (!out.empty())
        {
            out += '&';
        }
        out += pieces[i];
        out += '=';
        out += pieces[i + 1];
    }
    for (std::string& piece : pieces)
    {
        common::secret_wipe::wipe_string(piece);
    }
    return out;
}

std::optional<std::string> redirect_message(std::string_view url)
{
    auto parts = http::parse_url(std::string(url));
    if (!parts || parts->query.find("msg=") == std::string::npos)
    {
        return std::nullopt;
    }
    std::string_view query = parts->query;
    std::size_t start = 0;
    while (start <= query.size())
    {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        if (piece.starts_with("msg="))
        {
            return std::string(piece.substr(4));
        }
        start = end + 1;
    }
    return parts->query;
}

std::string describe_set_cookie(std::string_view header)
{
    const auto parsed = proxy_state::cookies::parse_set_cookie(header);
    if (!parsed)
    {
        return "<unparsed>";
    }
    return fmt::format("{} ({})", parsed->name, proxy_state::cookies::lifetime_text(*parsed));
}

void log_set_cookies(std::string_view label, std::span<const http::Header> headers)
{
    for (const http::Header& header : headers)
    {
        if (!http::iequals(header.name, "Set-Cookie"))
        {
            continue;
        }
        if (printable(header.value))
        {
            common::log::info(LOG_TARGET, "  {} Set-Cookie: {}", label, describe_set_cookie(header.value));
        }
        else
        {
            common::log::warn(
                LOG_TARGET,
                "  {} Set-Cookie (non-ascii): {}",
                label,
                "failed to convert header to a str");
        }
    }
}

std::expected<LoginReply, std::string> post_login_form(
    const http::Client& client,
    std::string_view label,
    const std::string& url,
    std::span<const FormPair> pairs,
    const std::optional<std::string>& referer,
    const std::stop_token& stop)
{
    http::Request request;
    request.method = "POST";
    request.url = url;
    request.stop = stop;
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    if (referer)
    {
        request.headers.push_back({"Referer", *referer});
    }
    request.body = build_login_form(pairs);
    auto sent = client.send(std::move(request));
    if (!sent)
    {
        return std::unexpected(fmt::format("{} POST: {}", label, sent.error().text));
    }
    const http::ResponseHead& head = sent->head();
    if (auto message = redirect_message(head.final_url))
    {
        common::log::warn(LOG_TARGET, "{} rejected: server redirected to {}", label, http::redact_url(head.final_url));
        return std::unexpected(fmt::format("{} rejected by server (msg={})", label, *message));
    }
    if (head.status < 200 || head.status > 299)
    {
        const std::string status = http::status_text(head.status);
        common::log::warn(LOG_TARGET, "{} failed: server returned HTTP {}", label, status);
        return std::unexpected(fmt::format("{} failed (HTTP {})", label, status));
    }
    common::log::info(LOG_TARGET, "{} status: {}", label, http::status_text(head.status));
    log_set_cookies(label, head.headers);
    auto body = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
    if (!body)
    {
        return std::unexpected(fmt::format("read {} body: {}", label, http::describe_http_error(body.error())));
    }
    return LoginReply{.final_url = head.final_url, .body = std::move(*body), .headers = head.headers};
}

} // namespace rozuz_ovezoz::session::login_form
