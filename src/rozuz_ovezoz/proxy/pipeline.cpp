/*
 * Carries one request from its path to the finished answer, with early returns for what can be
 * answered without the game host. The reply's body is kept as it came while a second buffer is
 * rewritten and served, so the recorder, the captcha store and the classifier read the game's own
 * text. One search over a game page's reply gives the text positions that the rewrite, the
 * engraving check, the classifier and the hook share. The origin setup supplies the rewriter, the
 * cache folder and the search set, and guards local to the run hold the captcha fetch, the
 * main-frame accounting and the image permit.
 */
#include "rozuz_ovezoz/proxy/pipeline.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy/addons.hpp"
#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "rozuz_ovezoz/proxy/asset_cache.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy/captcha.hpp"
#include "rozuz_ovezoz/proxy/content_type.hpp"
#include "rozuz_ovezoz/proxy/exchange.hpp"
#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/local_paths.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/palette.hpp"
#include "rozuz_ovezoz/proxy/replay.hpp"
#include "rozuz_ovezoz/proxy/rewrite.hpp"
#include "rozuz_ovezoz/proxy/routing.hpp"
#include "rozuz_ovezoz/proxy/scan.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/upstream/service.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::proxy::pipeline
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy";

using message::Answer;
using routing::HostKind;

// The members of `make_reply_texts`, in order.
constexpr std::size_t GAME_PAGE_TEXTS = 0;
constexpr std::size_t PAGE_KIND_TEXTS = 1;
constexpr std::size_t AFTER_LOAD_TEXTS = 2;
constexpr std::size_t PAGE_FLAG_TEXTS = 3;
constexpr std::size_t ENGRAVING_TEXTS = 4;

// The texts of a game page's reply found in one pass, or none.
using ReplyFound = std::optional<common::JoinedLiteralSet::Found>;

bool is_token_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::expected<std::string, std::string> parse_method(std::string_view method)
{
    // The empty check is needed because all_of is true for an empty range. A method such as "GE T"
    // fails on its space.
    if (method.empty() || !std::ranges::all_of(method, is_token_char))
    {
        return std::unexpected(std::string("invalid HTTP method"));
    }
    return std::string(method);
}

// The answer is a new buffer: `body` is only read. `found`, where set, is
// what one pass found in `body`.
std::string rewrite_by_host(
    std::string_view body,
    HostKind kind,
    std::string_view path,
    const rewrite::PageRewriter& rewriter,
    const ReplyFound& found)
{
    const links::LinkConfig& config = *rewriter.links;
    switch (kind)
    {
        case HostKind::Forum:
            return rewrite::inject_shared_shims(
                links::rewrite_links(std::string(body), config.forum, config),
                rewriter);
        case HostKind::Wiki:
            return rewrite::inject_shared_shims(links::rewrite_wiki_page(std::string(body), config), rewriter);
        case HostKind::Main:
        case HostKind::Image:
        case HostKind::Service:
            break;
    }
    // The positions save the rewriter's chain its own first search. They are copied into a vector
    // because the chain takes them over, while the span only views `found`.
    if (found)
    {
        const std::span<const std::size_t> first = found->of(GAME_PAGE_TEXTS);
        return rewrite::rewrite_kept_game_page(body, path, rewriter, std::vector(first.begin(), first.end()));
    }
    return rewrite::rewrite_kept_game_page(body, path, rewriter);
}

// What every served game document gets after its rewrite.
std::string page_additions(const PipelinePorts& ports, std::string body, bool main_host)
{
    body = addons::inject_hotkey_forwarder(std::move(body), addons::bound_hotkeys(*ports.after_load.player));
    body = addons::inject_banner_hiding(std::move(body), addons::banner_hidden(*ports.after_load.player));
    if (main_host)
    {
        // A palette block set in the state wins; the default block, with the restyle off, stands
        // in until there is one.
        const proxy_state::PaletteBlock block = proxy_state::game_palette_block(*ports.after_load.state);
        body = palette::apply_game_palette(std::move(body), block ? *block : *palette::default_game_palette_block());
    }
    return body;
}

// The reply becomes the served body, in the order the steps must run.
// `found`, where set, is what one pass found in the reply's body.
std::string body_steps(
    const PipelinePorts& ports,
    const service::OriginSetup& origin,
    const exchange::Reply& reply,
    HostKind kind,
    const std::string& path,
    bool static_file,
    const ReplyFound& found)
{
    const bool passthrough = content_type::is_passthrough_content(reply.headers);
    const bool html = content_type::is_html_response(reply.headers);
    // The reply's body stays as it came: the readers after these steps take it.
    std::string body = passthrough ? reply.body : rewrite_by_host(reply.body, kind, path, *origin.rewriter, found);
    // Only a change of length is logged, so a rewrite that keeps the size leaves no trace line.
    if (!passthrough && body.size() != reply.body.size())
    {
        common::log::trace(LOG_TARGET, "body rewrite + shim: {} -> {} bytes", reply.body.size(), body.size());
    }
    // The rewritten body is what gets stored, so a later cache hit is served with no further work.
    // The two steps below skip static files, which makes this body already the final one. Error
    // replies and HTML are kept out of the cache.
    if (!html && static_file && reply.status == 200)
    {
        asset_cache::store_in_asset_cache(origin.cache_folder, path, body, reply.headers);
    }
    // Where a game page's rewrite writes only ASCII text into it, the word its
    // reply lacks is not in the body either, and that body is not read again.
    const bool engraving_possible = !found || found->of(ENGRAVING_TEXTS)[0] != common::LiteralSet::NPOS ||
                                    !origin.rewriter->writes_ascii || !scan::is_ascii(path);
    // The path counts in this test because the base reference writes the route into the page, and
    // a non-ASCII route could bring in the word the reply lacks. With no search result nothing is
    // known, so the body is read.
    if (!passthrough && !static_file && engraving_possible)
    {
        body = addons::annotate_engravings(std::move(body), ports.tile_labels());
    }
    if (html && !static_file)
    {
        body = page_additions(ports, std::move(body), kind == HostKind::Main);
    }
    return body;
}

} // namespace

// The null result makes `proxy_request` leave `found` empty, and each reader then searches the
// body for itself.
std::shared_ptr<const common::JoinedLiteralSet> make_reply_texts(const rewrite::PageRewriter& rewriter)
{
    if (!rewriter.game_page)
    {
        return nullptr;
    }
    // The order must match the index constants at the top: a result is taken by number, so
    // swapping two members would hand one reader the positions of another's texts.
    const std::array<const common::LiteralSet*, 5> members = {
        &rewriter.game_page->needles(),
        &ruzad_ived::page::body_mark_set(),
        &after_load::reply_marker_set(),
        &page_flags::page_mark_set(),
        &addons::engraving_mark_set(),
    };
    return std::make_shared<const common::JoinedLiteralSet>(members);
}

std::string prepare_main_page(const PipelinePorts& ports, std::string body, const ruzad_ived::page::PageKind& kind)
{
    // The kind comes from the caller, so nothing is classified here. A missing proxy service is
    // treated like a missing origin, and the body goes back untouched.
    const auto origin = ports.after_load.proxy ? service::origin_setup(*ports.after_load.proxy) : nullptr;
    if (!origin)
    {
        return body;
    }
    body = rewrite::rewrite_game_page(std::move(body), "/main.php", *origin->rewriter);
    body = page_additions(ports, std::move(body), true);
    return overlays::inject_overlays(
        std::move(body),
        kind,
        after_load::overlay_inputs(ports.after_load, origin->local_origin));
}

void ensure_host_probed(const PipelinePorts& ports, HostKind kind)
{
    upstream::service::ensure_upstream_bases(
        upstream::service::session_service_ports(ports.hosts, ports.after_load.state),
        kind);
}

// The order of the steps matters. Local answers come first and cost no upstream work, the
// recorders see a request before it leaves, and the guards are taken only once the method is known
// to be valid.
std::expected<Answer, std::string> proxy_request(message::Request request, const PipelinePorts& ports)
{
    proxy_state::ProxyState& state = *ports.after_load.state;
    const proxy_state::SharedClient client = proxy_state::upstream_client(state);

    const message::UriParts parts = message::split_uri(request.uri);
    const std::string request_path = message::request_path(parts);
    // Compared before `strip_replay_prefix` runs, since the constant itself begins with
    // "/__replay".
    if (request_path == replay::REPLAY_PATH)
    {
        replay::mark_replay_load(state);
        return replay::serve_replay_main(state);
    }
    // A relative link in a page shown at "/__replay/main" resolves below "/__replay/": the
    // fallback's "main.php" is asked for as "/__replay/main.php". Everything from here on works
    // with the stripped path, query included.
    const std::string path = local_paths::strip_replay_prefix(request_path);
    if (const int beacon = local_paths::parse_ch_list_beacon(path); beacon != local_paths::NOT_BEACON)
    {
        return replay::on_ch_list_beacon(state, ports.after_load.chat, beacon == local_paths::BEACON_LOADING);
    }

    // Declared at function scope so that it outlives the exchange and the storing of the image,
    // and is let go on every return after that.
    std::optional<captcha::CaptchaFetchGuard> captcha_guard;
    if (const auto key = captcha::captcha_image_key(path))
    {
        // The gate gives either a ready answer, which ends the run here, or a guard that leaves
        // the fetch to this request.
        auto gated = captcha::captcha_gate(ports.after_load.proxy->captcha, *key, ports.after_load.proxy->captcha_wait);
        if (auto* answer = std::get_if<Answer>(&gated))
        {
            return std::move(*answer);
        }
        captcha_guard.emplace(std::move(std::get<captcha::CaptchaFetchGuard>(gated)));
    }

    // The shared pointer keeps this setup alive to the end of the run, so the rewriter, the cache
    // folder and the search set all come from one setup. The replay, the beacon and a ready
    // captcha answer need no origin and are handled above.
    const std::shared_ptr<const service::OriginSetup> origin = service::origin_setup(*ports.after_load.proxy);
    if (!origin)
    {
        return std::unexpected(std::string("the local origin is not set yet"));
    }
    // The whole path is compared, so a query after the name makes it an ordinary request.
    if (path == origin->rewriter->game_shim_path && http::iequals(request.method, "GET"))
    {
        // A ".js" path: the gate marks it cacheable as any static file, and
        // its name changes with its text.
        return Answer{
            .status = 200,
            .headers = {{"Content-Type", "text/javascript; charset=utf-8"}},
            .body = origin->rewriter->game_shim_script,
            .page = std::nullopt,
        };
    }
    const bool static_file = asset_cache::is_get_for_page(request.method, path);
    if (static_file)
    {
        // The stored body was rewritten before it was kept, so it goes out as it is. A hit also
        // skips the recorders, the host probe and the image permit below.
        if (auto cached = asset_cache::serve_from_asset_cache(origin->cache_folder, path))
        {
            return Answer{
                .status = cached->status,
                .headers = {{"Content-Type", std::move(cached->content_type)}},
                .body = std::move(cached->body),
                .page = std::nullopt,
            };
        }
    }

    treasury_recorder::record_treasury_take(ports.after_load.proxy->treasury, *ports.after_load.sink, path);
    // The craft recorder sees the workshop's requests, the dwarf shop's
    // orders (posted forms) and its recipe lists.
    const bool workshop_request = ruzad_ived::page::text::query_has_get_id_6(path);
    const bool posted = request.method != "GET";
    const bool craft = workshop_request || posted || path.find("type=dwarfshop") != std::string::npos;
    if (workshop_request)
    {
        ports.craft.workshop_request(path);
    }
    // This has to read the form before the body is moved into the outgoing request. The result is
    // kept so that the reply of an order can be handed over later.
    const bool dwarf_craft = posted && ports.craft.dwarf_craft_request(request.body);

    const routing::HostRoute route = routing::split_host_prefix(path);
    // The probe comes before the bases are read, because the address below is built from that one
    // reading and would otherwise miss what the probe found.
    if (route.kind == HostKind::Wiki)
    {
        ensure_host_probed(ports, HostKind::Wiki);
    }
    const upstream::hosts::HostBases bases = ports.hosts->bases();
    const std::string url = *bases.of(route.kind) + route.rest;
    common::log::trace(LOG_TARGET, "{} {} -> {}", request.method, request.uri, url);

    // Checked before any accounting starts, so a bad method returns with no frame fetch begun and
    // no permit held.
    auto method = parse_method(request.method);
    if (!method)
    {
        return std::unexpected("method parse: " + method.error());
    }
    const bool is_get = *method == "GET";
    const bool page_candidate = route.kind == HostKind::Main && !routing::is_auxiliary_main_path(path);

    // Held until the function returns, so the accounting spans the exchange, the rewrite and the
    // after-load hook, not the network part alone.
    std::optional<bookkeeping::MainFrameFetch> main_frame;
    if (page_candidate)
    {
        main_frame.emplace(bookkeeping::begin_main_frame_fetch(ports.after_load.state));
        if (!request.engine_made)
        {
            // The query is cut off first: a GET of "/main.php?a=1" passes true, while a POST to it
            // or a GET of another page passes false. Requests the engine made say nothing about
            // the frame and leave its link alone.
            const std::string_view route_path = std::string_view(path).substr(0, path.find('?'));
            proxy_state::mark_frame_linked(state, is_get && route_path == "/main.php");
        }
    }

    std::optional<rt::SemaphorePermit> image_permit;
    if (route.kind == HostKind::Image)
    {
        // Taken last before the exchange, so an image request holds a permit for the fetch and
        // little else.
        image_permit = state.proxy_fetch_permits.acquire();
    }
    const exchange::Outgoing outgoing{
        .method = *method,
        .url = url,
        .headers = exchange::forwarded_request_headers(request.headers),
        .body = std::move(request.body),
        .host = route.kind,
        .stop = ports.stop,
    };
    auto reply = exchange::upstream_exchange(
        *client,
        outgoing,
        captcha_guard ? &*captcha_guard : nullptr,
        service::retry_sleep(*ports.after_load.proxy));
    // Given back at once, so that rewriting and caching this image do not keep the next fetch
    // waiting.
    image_permit.reset();
    // A tab's own page that failed is told to the tab, which shows its own
    // text in place of the raw body; the page's pictures and styles are not.
    const bool tab_document =
        is_get && !static_file &&
        (routing::is_auxiliary_main_path(path) || route.kind == HostKind::Forum || route.kind == HostKind::Wiki);
    // Stands before the error return below, so that a tab also hears of an exchange that gave no
    // reply. A 404 is announced as failed too, but its body still goes on through the steps and is
    // served.
    if (tab_document && (!reply || reply->status >= 400))
    {
        common::log::debug(LOG_TARGET, "tab:page {} -> {} failed", path, url);
        events::event_sink::emit_event(
            *ports.after_load.sink,
            TAB_PAGE_EVENT,
            nlohmann::json{{"path", path}, {"url", url}, {"failed", true}});
    }
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    if (page_candidate)
    {
        common::log::debug(
            LOG_TARGET,
            "upstream {} — {} bytes in {} ms{}",
            path,
            reply->body.size(),
            reply->elapsed.count(),
            reply->retries > 0 ? fmt::format(" ({} retries)", reply->retries) : std::string());
    }

    const bool html = content_type::is_html_response(reply->headers);
    // Gets the untouched reply while the captcha guard is still held.
    captcha::store_captcha_image(ports.after_load.proxy->captcha, path, reply->status, reply->headers, reply->body);

    // A tab reply below 400 that is not HTML is announced neither as shown nor as failed.
    if (tab_document && html && reply->status < 400)
    {
        common::log::debug(LOG_TARGET, "tab:page {} -> {}", path, url);
        events::event_sink::emit_event(
            *ports.after_load.sink,
            TAB_PAGE_EVENT,
            nlohmann::json{{"path", path}, {"url", url}});
    }

    // A game page's reply is read by its rewrite, the classifier, the hook
    // and the page flags: one pass finds what all of them look for.
    ReplyFound found;
    // The positions are offsets into `reply->body` and hold for that text only; they must not be
    // used on `served`.
    if (html && page_candidate && origin->reply_texts)
    {
        found = origin->reply_texts->find_first(reply->body);
    }
    std::string served = body_steps(ports, *origin, *reply, route.kind, path, static_file, found);

    if (craft)
    {
        // The recorder reads the game's own text, without the shims and additions of the served
        // body.
        ports.craft.recipe_list(path, reply->body);
        if (dwarf_craft)
        {
            ports.craft.dwarf_craft_reply(reply->body);
        }
    }

    // Stays empty for anything but an HTML game page. The hook takes both bodies, the raw one for
    // reading and the served one, so `served` may be moved into the answer only after this call.
    std::optional<ruzad_ived::page::PageKind> page;
    if (html && page_candidate)
    {
        // Classified here once; the hook and everything it feeds take this kind.
        page = after_load::on_page_loaded(
            ports.after_load,
            path,
            reply->body,
            served,
            reply->status,
            found ? ruzad_ived::page::classify_marked_page(path, reply->body, found->of(PAGE_KIND_TEXTS))
                  : ruzad_ived::page::classify_page(path, reply->body),
            found ? std::optional(after_load::reply_markers_from(found->of(AFTER_LOAD_TEXTS))) : std::nullopt,
            found ? found->of(PAGE_FLAG_TEXTS) : std::span<const std::size_t>());
    }
    return Answer{
        .status = reply->status,
        .headers = exchange::filter_response_headers(reply->headers),
        .body = std::move(served),
        .page = std::move(page),
    };
}

} // namespace rozuz_ovezoz::proxy::pipeline
