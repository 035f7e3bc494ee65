/*
 * Makes one attempt to accept an arena fight and reports how it ended. It fetches the main page,
 * checks that it is the arena, matches the listed fights against the criteria, posts the
 * acceptance and reads the page that comes back. The page fetched (when no fight fits) or the
 * reply to the post is kept and shown in the game frame. The earlier exits and the failures leave
 * the frame alone.
 */
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_arena.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::executor_arena
{

namespace
{

using ruzad_ived::page::ArenaPage;
using ruzad_ived::page::PageKind;

// Keeps the page for the frame's replay and asks the frame to show it.
kinds::ArenaShown show(const ArenaPorts& ports, std::string_view body, ArenaPage page, bool posted)
{
    // The body has to be kept before the reload is requested, because a replay load shows the kept
    // page.
    ports.keep_for_replay(body);
    proxy_state::ProxyState& state = *ports.game.state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
        ARENA_LABEL,
        events::frame_reload::FrameReloadKind::Replay);
    return kinds::ArenaShown{.posted = posted, .page = std::move(page)};
}

} // namespace

kinds::ArenaAcceptReply arena_accept(const ArenaPorts& ports, ruzad_ived::page::ArenaAcceptLimits criteria)
{
    const std::uint64_t now_ms = proxy_state::request_window::unix_now_ms();
    // Both checks come before any request, so a busy session costs the game server nothing.
    if (!ports.character_idle() || plugins::movement::map_cooldown_active(*ports.movement, now_ms).has_value())
    {
        common::log::info(LOG_TARGET, "{}: not accepting — the session is busy", ARENA_LABEL);
        return kinds::ArenaBusy{};
    }
    auto body = action_queue::util::get_body(
        ports.game,
        upstream::hosts::upstream_main_base(*ports.game.hosts) + "/main.php",
        ARENA_LABEL);
    if (!body)
    {
        return kinds::ArenaFailed{std::move(body.error())};
    }
    if (ruzad_ived::page::classify_page("/main.php", *body).variant != PageKind::Variant::Arena)
    {
        common::log::warn(LOG_TARGET, "{}: self-fetch is not the arena — not accepting", ARENA_LABEL);
        return kinds::ArenaNotArena{};
    }
    auto page = ruzad_ived::page::parse_arena_page(*body);
    if (!page)
    {
        return kinds::ArenaFailed{"arena page: " + page.error().text()};
    }
    // Whole seconds, rounded down: 12,999 ms gives 12. The clock was read before the fetch, and
    // any `read_at` the caller set is replaced, so matching and the log below count from the same
    // moment.
    const std::uint64_t now = now_ms / 1000;
    criteria.read_at = now;
    const auto fight = ruzad_ived::page::match_arena_offer(criteria, *page, now);
    if (!fight)
    {
        return show(ports, *body, std::move(*page), false);
    }
    // Tested only once a fight matched, since only the form needs these values; a page lacking
    // them is still shown when nothing fits.
    if (!page->accept_vcode || !page->vitals)
    {
        return kinds::ArenaFailed{"arena page without vcode[4] / inshp"};
    }
    common::log::info(
        LOG_TARGET,
        "{}: accepting {} — {} fighter(s), starts in {} s",
        ARENA_LABEL,
        fight->id,
        ruzad_ived::page::arena_fighters(*fight),
        ruzad_ived::page::arena_seconds_left(*fight, criteria.read_at, now));
    // `%3A` is an encoded colon, so fight 42 is sent as `1:42`. The code and the bonus are page
    // text and are encoded because they may hold characters reserved in a form.
    const std::string form = fmt::format(
        "post_id=19&act=2&vcode={}&bonus={}&mhp={}&pza=1%3A{}",
        common::percent::percent_encode(*page->accept_vcode),
        common::percent::percent_encode(page->bonus),
        page->vitals->hp_max,
        fight->id);
    auto answer = action_queue::util::post_main_php_tagged(ports.game, form, ARENA_LABEL);
    if (!answer)
    {
        return kinds::ArenaFailed{std::move(answer.error())};
    }
    auto after = ruzad_ived::page::parse_arena_page(*answer);
    // The acceptance has already been posted here, so this failure does not mean the fight was not
    // taken.
    if (!after)
    {
        return kinds::ArenaFailed{"accept reply: " + after.error().text()};
    }
    // A refusal is no failure: both branches return the page with `posted` true, and the caller
    // tells them apart by `committed`.
    if (after->committed != 0)
    {
        common::log::info(LOG_TARGET, "{}: committed to {}", ARENA_LABEL, after->committed);
    }
    else
    {
        common::log::info(LOG_TARGET, "{}: {} refused — the list came back uncommitted", ARENA_LABEL, fight->id);
    }
    return show(ports, *answer, std::move(*after), true);
}

} // namespace rozuz_ovezoz::plugins::auto_siege::executor_arena
