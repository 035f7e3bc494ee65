/*
 * Turns a map's credentials into a bearer token, exchanges requests with the map service and reads
 * its replies into plain structs. A caller opens a session first, puts the returned token into its
 * later requests, and passes each reply text to the reader that fits it. Every request goes
 * through send_map_request, which leaves the split between success and refusal to reply_text; the
 * readers therefore see only the text of 2xx replies. Failures travel as std::unexpected strings,
 * handed up unchanged once worded. The functions share no mutable state, only the MapService given
 * by the caller.
 */
#include "rozuz_ovezoz/plugins/mines/service.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/json_limits.hpp"
#include "common/record_reader.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/plugins/boss_sightings/report.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"

namespace rozuz_ovezoz::plugins::mines::service
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;
using nlohmann::ordered_json;

// The order matters for credentials given as an array: key, password, then owner token. The
// camel-case ownerToken belongs to this input, while the service's own records spell it
// owner_token.
constexpr std::string_view CREDENTIAL_FIELDS[] = {"key", "password", "ownerToken"};
constexpr std::string_view SESSION_FIELDS[] = {"token"};
constexpr std::string_view CREATED_FIELDS[] = {"key", "owner_token", "protected"};
constexpr std::string_view INFO_FIELDS[] = {"key", "title", "protected", "cells", "updated_at"};
constexpr std::string_view PULL_FIELDS[] = {"bundle", "title", "cursor"};
constexpr std::string_view SUMMARY_FIELDS[] = {"added", "changed", "samples", "sources", "total", "warnings"};

// A reply record read strictly; its failure is the unreadable-reply text.
template <class Read>
auto read_reply(std::string_view text, std::span<const std::string_view> fields, Read read)
    -> std::expected<decltype(read(std::declval<rr::Record&>())), std::string>
{
    // All three stages, parsing, opening and finishing, fail through this one wording, so a caller
    // can't tell them apart except by the reader's message.
    auto unreadable = [](const rr::Error& error) {
        return std::unexpected(fmt::format("{}{}", UNREADABLE_REPLY_PREFIX, error.message));
    };
    auto value = rr::parse_strict_members(text);
    if (!value)
    {
        return unreadable(value.error());
    }
    auto record = rr::Record::open(*value, fields);
    if (!record)
    {
        return unreadable(record.error());
    }
    // The field getters hand back plain values even when a field is bad; the failure comes out
    // only at finish. What read builds must not be used before finish has accepted it.
    auto built = read(*record);
    auto finished = record->finish(std::move(built));
    if (!finished)
    {
        return unreadable(finished.error());
    }
    return std::move(*finished);
}

bool blank(std::string_view text)
{
    return common::utf8::trim_white_space(text).empty();
}

} // namespace

std::expected<MapCredentials, std::string> read_map_credentials(const nlohmann::json& value)
{
    // Works like read_reply but on JSON that is already parsed, and without the unreadable-reply
    // prefix, since the fault here lies in the command's argument and not in a server reply.
    auto record = rr::Record::open(value, CREDENTIAL_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error().message);
    }
    MapCredentials out{
        .key = record->required("key", rr::read_text),
        .password = record->optional("password", rr::read_text),
        .owner_token = record->optional("ownerToken", rr::read_text),
    };
    auto finished = record->finish(std::move(out));
    if (!finished)
    {
        return std::unexpected(finished.error().message);
    }
    return std::move(*finished);
}

std::string percent_encode_strict(std::string_view text)
{
    // The strict set is the one used for proxy user info, so a change to that encoder changes this
    // result too.
    return ruzad_ived::settings::proxy::percent_encode_userinfo(text);
}

bool key_fits_path(std::string_view key)
{
    // Both dot names consist of permitted characters and would pass the check below, yet as whole
    // segments they mean the current and the parent directory. Longer names with dots, such as
    // "a..b", are accepted.
    if (key.empty() || key == "." || key == "..")
    {
        return false;
    }
    // A path segment's own characters (RFC 3986 "pchar") without escapes.
    constexpr std::string_view SIGNS = "-._~!$&'()*+,;=:@";
    // The test is per byte, so any non-ASCII letter fails, its UTF-8 bytes being outside every
    // range and absent from SIGNS.
    return std::ranges::all_of(key, [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               SIGNS.find(c) != std::string_view::npos;
    });
}

std::expected<std::shared_ptr<http::Client>, std::string> mine_sync_client(
    const std::optional<ruzad_ived::settings::proxy::ProxyConfig>& proxy,
    std::chrono::seconds timeout)
{
    // Stays empty for a proxy that is saved but switched off, so the builder sees the same input
    // as with no proxy at all.
    std::optional<ruzad_ived::settings::proxy::ProxyConfig> used;
    if (proxy && proxy->enabled)
    {
        used = proxy;
    }
    return upstream::build_proxied_client(used, timeout);
}

std::expected<std::string, std::string> reply_text(int status, std::string_view body)
{
    // Done before the status is looked at, because the success text and the JSON parse below both
    // need valid UTF-8.
    std::string text = common::utf8::sanitize(body);
    if (status >= 200 && status <= 299)
    {
        return text;
    }
    const auto value = common::json_limits::parse_checked(text, MAP_REPLY_LIMIT);
    if (value && value->is_object())
    {
        // Only a string counts. A 403 with {"error":"closed"} yields "closed", while {"error":5},
        // an array or an HTML page falls through to the status text.
        if (const auto found = value->find("error"); found != value->end() && found->is_string())
        {
            return std::unexpected(found->get<std::string>());
        }
    }
    return std::unexpected(fmt::format("сервер ответил {}", status));
}

std::expected<std::string, std::string> send_map_request(const MapService& service, MapRequest request)
{
    http::Request out;
    out.method = request.method;
    out.url = service.base + request.path;
    if (request.token)
    {
        out.headers.push_back({"authorization", "Bearer " + *request.token});
    }
    if (request.body)
    {
        out.headers.push_back({"content-type", "application/json"});
        out.body = std::move(*request.body);
    }
    // Copied before out is moved into send, because both failure branches below still need the
    // address for the error formatter.
    const std::string url = out.url;
    auto sent = service.client->send(std::move(out));
    if (!sent)
    {
        // A failed send is worded with the caller's action, a failed body read with the fixed
        // reply-reading phrase, so the two stages can be told apart.
        return std::unexpected(plugins::boss_sightings::format_map_service_error(request.action, sent.error(), url));
    }
    // The body is read whatever the status is, since a refusal may carry its reason there.
    auto body = sent->read_body_limited(MAP_REPLY_LIMIT);
    if (!body)
    {
        return std::unexpected(plugins::boss_sightings::format_map_service_error(ACTION_READ_REPLY, body.error(), url));
    }
    return reply_text(sent->status(), *body);
}

std::expected<std::string, std::string> open_map_session(const MapService& service, const MapCredentials& credentials)
{
    // Comes before the path check, which would also refuse an empty or blank key but with the text
    // about bad characters.
    if (blank(credentials.key))
    {
        return std::unexpected(std::string(NO_KEY_TEXT));
    }
    if (!key_fits_path(credentials.key))
    {
        return std::unexpected(std::string(BAD_KEY_TEXT));
    }
    json body = json::object();
    // Just one proof is sent, and an empty string counts as absent: an owner token of "" with
    // password "p" sends only the password.
    if (credentials.owner_token && !credentials.owner_token->empty())
    {
        body["owner_token"] = *credentials.owner_token;
    }
    else if (credentials.password && !credentials.password->empty())
    {
        body["password"] = *credentials.password;
    }
    else
    {
        return std::unexpected(std::string(NO_PROOF_TEXT));
    }
    // The key goes into the path unescaped, which relies on the key_fits_path check above. The
    // replace handler matters because dump by default throws on invalid UTF-8, and a password may
    // hold such bytes. No token is set, as this request is the one that obtains it.
    auto reply = send_map_request(
        service,
        {.method = "POST",
         .path = "/v1/maps/" + credentials.key + "/session",
         .body = body.dump(-1, ' ', false, json::error_handler_t::replace),
         .action = ACTION_CONNECT});
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    return read_session_reply(*reply);
}

std::expected<std::string, std::string> read_session_reply(std::string_view text)
{
    // The token is required, so a 2xx reply without it is a failure and not an empty token.
    return read_reply(text, SESSION_FIELDS, [](rr::Record& record) { return record.required("token", rr::read_text); });
}

std::expected<CreatedMap, std::string> read_created_reply(std::string_view text)
{
    // The key and owner token have no default because a created map can't be reported without
    // them; a missing protected flag reads as false.
    return read_reply(text, CREATED_FIELDS, [](rr::Record& record) {
        return CreatedMap{
            .key = record.required("key", rr::read_text),
            .owner_token = record.required("owner_token", rr::read_text),
            .is_protected = record.or_default("protected", rr::read_bool, false),
        };
    });
}

std::expected<MapInfo, std::string> read_map_info(std::string_view text)
{
    // Every field has a default, so an empty object is a valid reply and gives empty texts, false
    // and zeros. A caller can't tell a missing cells from a real 0.
    return read_reply(text, INFO_FIELDS, [](rr::Record& record) {
        return MapInfo{
            .key = record.or_default("key", rr::read_text, std::string()),
            .title = record.or_default("title", rr::read_text, std::string()),
            .is_protected = record.or_default("protected", rr::read_bool, false),
            .cells = record.or_default("cells", rr::read_integer<std::uint32_t>, 0u),
            .updated_at = record.or_default("updated_at", rr::read_integer<std::uint64_t>, std::uint64_t{0}),
        };
    });
}

std::expected<MapPull, std::string> read_map_pull(std::string_view text)
{
    // The bundle stays an opaque string here; its content isn't parsed or checked.
    return read_reply(text, PULL_FIELDS, [](rr::Record& record) {
        return MapPull{
            .bundle = record.or_default("bundle", rr::read_text, std::string()),
            .title = record.or_default("title", rr::read_text, std::string()),
            .cursor = record.or_default("cursor", rr::read_integer<std::uint64_t>, std::uint64_t{0}),
        };
    });
}

std::expected<MergeSummary, std::string> read_merge_summary(std::string_view text)
{
    return read_reply(text, SUMMARY_FIELDS, [](rr::Record& record) {
        // One list reader serves both sources and warnings; either list is empty when its field is
        // missing.
        const auto texts = rr::list_of(rr::read_text);
        return MergeSummary{
            .added = record.or_default("added", rr::read_integer<std::uint64_t>, std::uint64_t{0}),
            .changed = record.or_default("changed", rr::read_integer<std::uint64_t>, std::uint64_t{0}),
            .samples = record.or_default("samples", rr::read_integer<std::uint64_t>, std::uint64_t{0}),
            .sources = record.or_default("sources", texts, {}),
            .total = record.or_default("total", rr::read_integer<std::uint64_t>, std::uint64_t{0}),
            .warnings = record.or_default("warnings", texts, {}),
        };
    });
}

ordered_json created_json(const CreatedMap& created)
{
    // An ordered_json keeps keys in the order they are assigned, where plain json would sort them,
    // so moving these lines changes the output.
    ordered_json out = ordered_json::object();
    out["key"] = created.key;
    out["owner_token"] = created.owner_token;
    out["protected"] = created.is_protected;
    return out;
}

ordered_json map_info_json(const MapInfo& info)
{
    ordered_json out = ordered_json::object();
    out["key"] = info.key;
    out["title"] = info.title;
    out["protected"] = info.is_protected;
    out["cells"] = info.cells;
    out["updated_at"] = info.updated_at;
    return out;
}

ordered_json merge_summary_json(const MergeSummary& summary)
{
    ordered_json out = ordered_json::object();
    out["added"] = summary.added;
    out["changed"] = summary.changed;
    out["samples"] = summary.samples;
    out["sources"] = summary.sources;
    out["total"] = summary.total;
    out["warnings"] = summary.warnings;
    return out;
}

} // namespace rozuz_ovezoz::plugins::mines::service
