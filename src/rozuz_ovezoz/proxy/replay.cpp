/*
 * Builds the answers that need no game host from the shared proxy state, and keeps the frame link
 * in step with replays. Each state slot is read under its own named lock, held only briefly.
 */
#include "rozuz_ovezoz/proxy/replay.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace rozuz_ovezoz::proxy::replay
{

namespace
{
constexpr std::string_view REPLAY_TARGET = "rozuz_ovezoz::proxy::replay";
constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy";
} // namespace

message::Answer serve_replay_main(proxy_state::ProxyState& state)
{
    // The copy leaves the kept page in place for the next replay and frees the lock before the
    // answer is built.
    std::optional<std::string> kept = *locks::lock_named(state.replay_main, proxy_state::slot::REPLAY_MAIN);
    std::string body;
    if (kept)
    {
        common::log::trace(REPLAY_TARGET, "replay: serving {} cached bytes", kept->size());
        body = std::move(*kept);
    }
    else
    {
        common::log::debug(REPLAY_TARGET, "replay: cache empty — meta-refresh fallback to main.php");
        body = std::string(REPLAY_FALLBACK);
    }
    return message::Answer{
        .status = 200,
        .headers = {{"Content-Type", "text/html; charset=windows-1251"}, {"Cache-Control", "no-store"}},
        .body = std::move(body),
        .page = std::nullopt,
    };
}

void mark_replay_load(proxy_state::ProxyState& state)
{
    // One lock covers the test and the write, so a reload requested meanwhile cannot be
    // overwritten as linked.
    auto link = locks::lock_named(state.frame_link, proxy_state::slot::FRAME_LINK);
    if (const auto* request = std::get_if<events::frame_reload::ReloadRequested>(&*link);
        request != nullptr && request->pending)
    {
        return;
    }
    *link = events::frame_reload::Linked{};
}

message::Answer on_ch_list_beacon(proxy_state::ProxyState& state, const ChatPositionChanged& chat, bool loading)
{
    // While loading, the stored time of the last page load is passed on instead of the clock.
    const std::uint64_t now = loading ? state.last_page_load_ms.load() : proxy_state::request_window::unix_now_ms();
    // A failed refresh is only logged; the page still gets its 204.
    if (auto sent = chat(now); !sent)
    {
        common::log::warn(LOG_TARGET, "chat: ch_list beacon roster refresh failed: {}", sent.error());
    }
    return message::Answer{.status = 204, .headers = {{"Cache-Control", "no-store"}}, .body = {}, .page = std::nullopt};
}

} // namespace rozuz_ovezoz::proxy::replay
