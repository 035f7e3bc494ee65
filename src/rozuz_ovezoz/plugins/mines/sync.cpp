/*
 * Runs the map operations against the service, each as a chain of steps that stops at the first
 * error and hands its text up to one logging wrapper. Except for creating a map, each operation
 * that reaches the service first opens a session from the map's credentials and sends its requests
 * with that token. Sync pulls and merges before it builds its own bundle, and publish only sends.
 * Both leave out what is filed under the map's own source, so the name built from
 * MAP_SOURCE_PREFIX and the key must be the same in both.
 */
#include "rozuz_ovezoz/plugins/mines/sync.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/plugins/mines/bundle.hpp"
#include "rozuz_ovezoz/plugins/mines/records/knowledge.hpp"
#include "ruzad_ived/settings/bundles.hpp"

namespace rozuz_ovezoz::plugins::mines::sync
{

namespace
{

using nlohmann::json;
using nlohmann::ordered_json;
using service::MapCredentials;
using service::MapService;

// The bundle writer answers "{}" when it fails; that is never sent.
constexpr std::string_view FAILED_BUNDLE = "{}";
constexpr std::string_view BUNDLE_FAILED_TEXT = "не удалось собрать файл знаний о шахтах";

// Logs the failure of `op` once and passes it on.
Answer logged(std::string_view op, Answer answer)
{
    // Takes a finished answer, so the steps below only return their errors; logging there too
    // would report one failure twice.
    if (!answer)
    {
        common::log::warn(LOG_TARGET, "mine map: {} failed: {}", op, answer.error());
    }
    return answer;
}

std::expected<MapService, std::string> connect(const MineSyncPorts& ports)
{
    auto client = ports.build_client();
    if (!client)
    {
        return std::unexpected(std::move(client.error()));
    }
    return MapService{.client = std::move(*client), .base = ports.base};
}

// A token of nothing but white space counts as none. Changing and deleting a map ask this first,
// so a missing token costs no request.
bool has_owner_token(const MapCredentials& credentials)
{
    return credentials.owner_token && !common::utf8::trim_white_space(*credentials.owner_token).empty();
}

// The key as it is: the session opened before it refused one that does not fit.
std::string map_path(const MapCredentials& credentials)
{
    return "/v1/maps/" + credentials.key;
}

std::string body_text(const json& body)
{
    // Compact output. The replace handler puts U+FFFD in place of invalid UTF-8, where the default
    // one would throw on a title or password with broken bytes.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A service session on the map: the service to send to and the token.
struct Session
{
    MapService service;
    std::string token;
};

std::expected<Session, std::string> open_session(const MineSyncPorts& ports, const MapCredentials& credentials)
{
    auto service = connect(ports);
    if (!service)
    {
        return std::unexpected(std::move(service.error()));
    }
    // The token is fetched through the same service that the session then keeps, so the service
    // may be moved only after this call.
    auto token = service::open_map_session(*service, credentials);
    if (!token)
    {
        return std::unexpected(std::move(token.error()));
    }
    return Session{.service = std::move(*service), .token = std::move(*token)};
}

// The label is free text inside a query string, so it is percent-encoded; a raw "&" or "#" would
// cut it short. The bundle is taken by value and moved into the request body.
std::expected<service::MergeSummary, std::string> push_mine_map(
    const Session& session,
    const MapCredentials& credentials,
    const std::string& label,
    std::string bundle)
{
    auto reply = service::send_map_request(
        session.service,
        {.method = "POST",
         .path = map_path(credentials) + "/tiles?by=" + service::percent_encode_strict(label),
         .token = session.token,
         .body = std::move(bundle),
         .action = service::ACTION_PUSH});
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    return service::read_merge_summary(*reply);
}

// Gives the local merge report the shape of the service's summary, so "pulled" and "pushed" are
// rendered by the same function.
service::MergeSummary summary_of(const tiles::ImportReport& report)
{
    return service::MergeSummary{
        .added = report.added,
        .changed = report.changed,
        .samples = report.samples,
        .sources = report.sources,
        .total = report.total,
        .warnings = report.warnings,
    };
}

// Order matters: session, pull, merge, then push. A push that fails comes after the merge, so the
// pulled cells stay in the store while the caller gets only the error. It then still holds its old
// cursor, and the next sync asks for the same cells again.
Answer run_sync(const MineSyncPorts& ports, const SyncRequest& request)
{
    const auto& credentials = request.credentials;
    auto session = open_session(ports, credentials);
    if (!session)
    {
        return std::unexpected(std::move(session.error()));
    }
    const std::string source_id = bundle::ensure_source_id(ports.tiles_path, ports.emit_tiles);
    auto reply = service::send_map_request(
        session->service,
        {.method = "GET",
         .path = fmt::format(
             "{}?format=sync&src={}&since={}",
             map_path(credentials),
             service::percent_encode_strict(source_id),
             request.cursor),
         .token = session->token,
         .action = service::ACTION_PULL});
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    auto pull = service::read_map_pull(*reply);
    if (!pull)
    {
        return std::unexpected(std::move(pull.error()));
    }
    // A pull without a bundle reads as an empty text, which the reader refuses.
    auto read = knowledge::import_mine_knowledge(pull->bundle);
    if (!read)
    {
        return std::unexpected(std::move(read.error()));
    }
    tiles::MineKnowledgeBatch batch = std::move(*read);
    // For the key "abc" this is "map:abc". The same string files the pulled cells and excludes
    // them from the bundle below, which keeps the map from getting its own knowledge back.
    const std::string map_source = std::string(MAP_SOURCE_PREFIX) + credentials.key;
    const auto pulled = tiles::merge_mine_tiles(
        ports.tiles_path,
        file_under_source(std::move(batch), map_source),
        tiles::NamedSource{.id = map_source, .name = pull->title},
        ports.emit_tiles);
    common::log::info(
        LOG_TARGET,
        "mine sync: pulled map {} — {} new cell(s), {} changed, {} sample(s), cursor {} -> {}",
        credentials.key,
        pulled.added,
        pulled.changed,
        pulled.samples,
        request.cursor,
        pull->cursor);

    // Taken before the bundle is built, because the caller passes it back as the start of the next
    // push. If the last push was at 1000 and this reads 2000, the bundle is built with since 1000
    // and the answer says 2000. Reading the clock after the push would leave a gap for cells
    // learned meanwhile.
    const std::uint64_t pushed_at = ports.now_ms();
    std::string bundle = bundle::build_mine_knowledge_bundle(
        ports.tiles_path,
        request.app_version,
        pushed_at,
        {.since = request.pushed_at, .exclude_source = map_source},
        ports.emit_tiles);
    // Has to be checked before the test for tiles, so that a failed build ends as an error and not
    // as a sync with nothing to push.
    if (bundle == FAILED_BUNDLE)
    {
        return std::unexpected(std::string(BUNDLE_FAILED_TEXT));
    }
    // Stays null when there is nothing to push, which is still a successful sync.
    ordered_json pushed = nullptr;
    if (ruzad_ived::settings::bundles::bundle_has_no_tiles(bundle))
    {
        common::log::info(LOG_TARGET, "mine sync: nothing local to push to map {}", credentials.key);
    }
    else
    {
        auto summary = push_mine_map(*session, credentials, request.label, std::move(bundle));
        if (!summary)
        {
            return std::unexpected(std::move(summary.error()));
        }
        common::log::info(
            LOG_TARGET,
            "mine sync: pushed to map {} — {} new cell(s), {} changed, {} sample(s)",
            credentials.key,
            summary->added,
            summary->changed,
            summary->samples);
        pushed = service::merge_summary_json(*summary);
    }
    ordered_json out = ordered_json::object();
    out["pulled"] = service::merge_summary_json(summary_of(pulled));
    out["pushed"] = std::move(pushed);
    // The service's new cursor, not the one from the request; the caller needs it for the next
    // pull.
    out["cursor"] = pull->cursor;
    out["pushed_at"] = pushed_at;
    return out;
}

// Sends everything regardless of earlier pushes: since is 0, and the request's cursor and
// pushed_at play no part. Unlike a sync, it pulls nothing and does not test the bundle for tiles,
// so one without any is sent too.
Answer run_publish(const MineSyncPorts& ports, const SyncRequest& request)
{
    const auto& credentials = request.credentials;
    auto session = open_session(ports, credentials);
    if (!session)
    {
        return std::unexpected(std::move(session.error()));
    }
    std::string bundle = bundle::build_mine_knowledge_bundle(
        ports.tiles_path,
        request.app_version,
        ports.now_ms(),
        {.since = 0, .exclude_source = std::string(MAP_SOURCE_PREFIX) + credentials.key},
        ports.emit_tiles);
    if (bundle == FAILED_BUNDLE)
    {
        return std::unexpected(std::string(BUNDLE_FAILED_TEXT));
    }
    auto summary = push_mine_map(*session, credentials, request.label, std::move(bundle));
    if (!summary)
    {
        return std::unexpected(std::move(summary.error()));
    }
    return service::merge_summary_json(*summary);
}

} // namespace

tiles::MineKnowledgeBatch file_under_source(tiles::MineKnowledgeBatch batch, const std::string& source)
{
    for (auto& [key, tile] : batch.tiles)
    {
        // Folded into a copy first, since the next two lines empty the samples it is made from. A
        // tile with an own sample and two shared ones ends with a single shared sample under the
        // source.
        const tiles::TileSample folded = tiles::merge_tile_samples(tile);
        tile.own = {};
        tile.shared.clear();
        // A tile whose samples fold to nothing stays in the batch under its key, but gets no entry
        // for the source.
        if (!tiles::sample_is_empty(folded))
        {
            tile.shared.emplace(source, folded);
        }
    }
    return batch;
}

Answer create_mine_map(const MineSyncPorts& ports, const std::string& title, const std::optional<std::string>& password)
{
    // The lambda is called on the spot, so each early return inside it ends up in logged and not
    // in the caller.
    return logged("create", [&]() -> Answer {
        // Only a connection here: there is no map yet, so no credentials to open a session with.
        auto service = connect(ports);
        if (!service)
        {
            return std::unexpected(std::move(service.error()));
        }
        json body = json::object();
        body["title"] = title;
        // The "password" member is always sent, as null when none or an empty one is given.
        // Changing a map leaves the member out instead.
        body["password"] = password && !password->empty() ? json(*password) : json(nullptr);
        auto reply = service::send_map_request(
            *service,
            {.method = "POST", .path = "/v1/maps", .body = body_text(body), .action = service::ACTION_CONNECT});
        if (!reply)
        {
            return std::unexpected(std::move(reply.error()));
        }
        auto created = service::read_created_reply(*reply);
        if (!created)
        {
            return std::unexpected(std::move(created.error()));
        }
        return service::created_json(*created);
    }());
}

// Opening the session already tests the credentials against the service; the request after it
// fetches what the front end shows of the map.
Answer link_mine_map(const MineSyncPorts& ports, const MapCredentials& credentials)
{
    return logged("link", [&]() -> Answer {
        auto session = open_session(ports, credentials);
        if (!session)
        {
            return std::unexpected(std::move(session.error()));
        }
        auto reply = service::send_map_request(
            session->service,
            {.method = "GET",
             .path = map_path(credentials),
             .token = session->token,
             .action = service::ACTION_READ_MAP});
        if (!reply)
        {
            return std::unexpected(std::move(reply.error()));
        }
        auto info = service::read_map_info(*reply);
        if (!info)
        {
            return std::unexpected(std::move(info.error()));
        }
        return service::map_info_json(*info);
    }());
}

Answer set_mine_map_meta(
    const MineSyncPorts& ports,
    const MapCredentials& credentials,
    const std::optional<std::string>& title,
    const std::optional<std::string>& password)
{
    return logged("set_meta", [&]() -> Answer {
        // Comes before the check for an empty change, so a caller without the owner token gets the
        // error even when there is nothing to change.
        if (!has_owner_token(credentials))
        {
            return std::unexpected(std::string(NO_OWNER_TOKEN_TEXT));
        }
        json body = json::object();
        // A given title is sent even when it is empty, whereas an empty password counts as not
        // given. A title of "" with no password therefore still makes a request.
        if (title)
        {
            body["title"] = *title;
        }
        if (password && !password->empty())
        {
            body["password"] = *password;
        }
        // Answers before a session is opened, so an empty change never touches the network.
        if (body.empty())
        {
            return ordered_json(nullptr);
        }
        auto session = open_session(ports, credentials);
        if (!session)
        {
            return std::unexpected(std::move(session.error()));
        }
        auto reply = service::send_map_request(
            session->service,
            {.method = "PATCH",
             .path = map_path(credentials),
             .token = session->token,
             .body = body_text(body),
             .action = service::ACTION_CHANGE_MAP});
        if (!reply)
        {
            return std::unexpected(std::move(reply.error()));
        }
        // The reply's content is not read; that the request succeeded is the whole answer.
        return ordered_json(nullptr);
    }());
}

// Concerns the map on the service only: the local tiles store is not touched, so cells pulled from
// the map earlier stay filed under its source.
Answer delete_mine_map(const MineSyncPorts& ports, const MapCredentials& credentials)
{
    return logged("delete", [&]() -> Answer {
        if (!has_owner_token(credentials))
        {
            return std::unexpected(std::string(NO_OWNER_TOKEN_TEXT));
        }
        auto session = open_session(ports, credentials);
        if (!session)
        {
            return std::unexpected(std::move(session.error()));
        }
        auto reply = service::send_map_request(
            session->service,
            {.method = "DELETE",
             .path = map_path(credentials),
             .token = session->token,
             .action = service::ACTION_DELETE_MAP});
        if (!reply)
        {
            return std::unexpected(std::move(reply.error()));
        }
        return ordered_json(nullptr);
    }());
}

Answer sync_mine_map(const MineSyncPorts& ports, const SyncRequest& request)
{
    // run_sync is a plain function with its own early returns, so its finished answer can be
    // passed straight to the logging wrapper.
    return logged("sync", run_sync(ports, request));
}

Answer publish_mine_map(const MineSyncPorts& ports, const SyncRequest& request)
{
    return logged("publish", run_publish(ports, request));
}

} // namespace rozuz_ovezoz::plugins::mines::sync
