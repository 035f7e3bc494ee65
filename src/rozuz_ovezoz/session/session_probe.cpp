#include "rozuz_ovezoz/session/session_probe.hpp"

#include <utility>

#include "common/log.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::session::session_probe
{

namespace
{

namespace ps = proxy_state;
using Variant = ruzad_ived::page::PageKind::Variant;

void pause(const Sleep& sleep, std::chrono::milliseconds delay, const std::stop_token& stop)
{
    (void)rt::pause_for(sleep, delay, stop);
}

} // namespace

std::expected<http::Response, http::Error> get_with_retry(
    const http::Client& client,
    const std::string& url,
    std::string_view what,
    const Sleep& sleep,
    const std::stop_token& stop)
{
    for (std::size_t counter = 0;; ++counter)
    {
        const bool may_retry = counter < RETRY_DELAYS.size() && !stop.stop_requested();
        http::Request request;
        request.url = url;
        request.stop = stop;
        auto sent = client.send(std::move(request));
        if (may_retry)
        {
            const auto delay = RETRY_DELAYS[counter];
            if (!sent)
            {
                common::log::warn(
                    LOG_TARGET,
                    "{} send failed ({}); retry {} in {}ms",
                    what,
                    sent.error().text,
                    counter + 1,
                    delay.count());
                pause(sleep, delay, stop);
                continue;
            }
            if (sent->status() >= 500 && sent->status() <= 599)
            {
                common::log::warn(
                    LOG_TARGET,
                    "{} HTTP {}; retry {} in {}ms",
                    what,
                    http::status_text(sent->status()),
                    counter + 1,
                    delay.count());
                sent = std::unexpected(http::Error{});
                pause(sleep, delay, stop);
                continue;
            }
        }
        return sent;
    }
}

std::optional<std::string_view> no_session_marker(std::string_view body)
{
    for (std::string_view marker : SESSION_END_MARKERS)
    {
        if (body.find(marker) != std::string_view::npos)
        {
            return marker;
        }
    }
    for (std::string_view marker : {PLACEHOLDER_MARKER, FLASH_GATE_MARKER})
    {
        if (body.find(marker) != std::string_view::npos)
        {
            return marker;
        }
    }
    return std::nullopt;
}

void record_live_page(const access::SessionAccess& session, std::string_view body)
{
    ps::ProxyState& state = *session.state;
    const auto kind = ruzad_ived::page::classify_page(PROBE_PATH, body);
    state.main_page_observations.fetch_add(1);
    if (kind.variant != Variant::Battle && kind.variant != Variant::Chat && kind.variant != Variant::Unknown)
    {
        ps::clear_auto_logout_mute(state);
    }
    *locks::lock_named(state.current_page, ps::slot::CURRENT_PAGE) = kind;
    *locks::lock_named(state.session_page, ps::slot::SESSION_PAGE) = kind;
    if (session.page_flags)
    {
        session.page_flags(kind, body);
    }
}

SessionProbeOutcome run_session_probe(const access::SessionAccess& session, std::string_view tag, const Sleep& sleep)
{
    ps::ProxyState& state = *session.state;
    const auto client = ps::upstream_client(state);
    const std::string url = upstream::hosts::upstream_url(*session.hosts, PROBE_PATH);
    const std::string label = std::string(tag) + " probe";
    auto outcome = [&]() -> SessionProbeOutcome {
        auto got = get_with_retry(*client, url, label, sleep, session.stop);
        if (!got)
        {
            common::log::warn(LOG_TARGET, "{} probe unreachable: {}", tag, http::describe_http_error(got.error()));
            return SessionProbeOutcome::NeverReached;
        }
        if (got->status() < 200 || got->status() > 299)
        {
            common::log::info(
                LOG_TARGET,
                "{} probe: HTTP {} → inconclusive (proves nothing about the session)",
                tag,
                http::status_text(got->status()));
            return SessionProbeOutcome::Inconclusive;
        }
        auto body = got->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
        if (!body)
        {
            common::log::warn(LOG_TARGET, "{} probe body read error: {}", tag, http::describe_http_error(body.error()));
            return SessionProbeOutcome::Inconclusive;
        }
        if (auto marker = no_session_marker(*body))
        {
            if (*marker == PLACEHOLDER_MARKER)
            {
                common::log::info(LOG_TARGET, "{} probe: bootstrap placeholder → no session", tag);
            }
            else if (*marker == FLASH_GATE_MARKER)
            {
                common::log::info(LOG_TARGET, "{} probe: flash-password gate → session not usable yet", tag);
            }
            else
            {
                common::log::info(LOG_TARGET, "{} probe: {} present → session dead", tag, *marker);
            }
            return SessionProbeOutcome::NoSession;
        }
        common::log::info(LOG_TARGET, "{} probe OK: {} bytes returned, session looks valid", tag, body->size());
        record_live_page(session, *body);
        return SessionProbeOutcome::Live;
    }();
    if (outcome != SessionProbeOutcome::Live)
    {
        locks::lock_named(state.session_page, ps::slot::SESSION_PAGE)->reset();
    }
    return outcome;
}

} // namespace rozuz_ovezoz::session::session_probe
