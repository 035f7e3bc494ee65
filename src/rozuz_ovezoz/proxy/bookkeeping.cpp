/*
 * Updates the shared proxy state for fetches the engine makes itself and answers questions about
 * session locks. A main-frame fetch raises two counters when it begins and gives both back from a
 * destructor, so an early return or an exception cannot leave the loading state on. The page
 * records, the go target and the held session lock sit behind separate named locks, and these
 * functions release one before they take another.
 */
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/system/file_lock.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::proxy::bookkeeping
{

using ruzad_ived::page::PageKind;

bool is_game_page(const std::optional<PageKind>& kind)
{
    return kind && kind->variant != PageKind::Variant::Login && kind->variant != PageKind::Variant::Chat &&
           kind->variant != PageKind::Variant::Unknown;
}

void adjust_page_fetches(proxy_state::ProxyState& state, std::int64_t delta)
{
    // Held through the emit below, so the events go out in the order in which the count changed.
    auto count = locks::lock_named(state.page_fetches, proxy_state::slot::PAGE_FETCHES);
    const std::uint64_t old_count = *count;
    std::uint64_t new_count = old_count;
    if (delta >= 0)
    {
        const auto up = static_cast<std::uint64_t>(delta);
        // Compares with the room left instead of the sum, because an unsigned sum would wrap round
        // to a small count.
        new_count = up > std::numeric_limits<std::uint64_t>::max() - old_count
                        ? std::numeric_limits<std::uint64_t>::max()
                        : old_count + up;
    }
    else
    {
        // Adding 1 before the negation keeps the lowest 64-bit value in range: -1 gives 0 + 1 = 1,
        // and -2^63 gives (2^63 - 1) + 1 = 2^63.
        const std::uint64_t down = static_cast<std::uint64_t>(-(delta + 1)) + 1;
        new_count = down > old_count ? 0 : old_count - down;
    }
    *count = new_count;
    // 0 to 1 and 1 to 0 emit, 1 to 2 does not; a decrement at 0 stays at 0 and is silent.
    if ((old_count == 0) != (new_count == 0) && state.sink)
    {
        state.sink->emit(PAGE_LOADING_EVENT, nlohmann::json{{"active", new_count > 0}});
    }
}

MainFrameFetch::MainFrameFetch(proxy_state::SharedProxyState state)
    : state_(std::move(state))
{}

MainFrameFetch::~MainFrameFetch()
{
    // A moved-from object has no state left, so the counts are given back once, by the final
    // owner.
    if (!state_)
    {
        return;
    }
    state_->requests_in_flight.fetch_sub(1);
    adjust_page_fetches(*state_, -1);
}

MainFrameFetch begin_main_frame_fetch(proxy_state::SharedProxyState state)
{
    // Every use of `state` must come before the move in the return. The note in the request window
    // has no counterpart in the destructor; the two counters do.
    state->requests_in_flight.fetch_add(1);
    proxy_state::request_window::note_upstream_request(state->request_storm, "main-frame");
    adjust_page_fetches(*state, 1);
    return MainFrameFetch(std::move(state));
}

bool is_session_page_url(std::string_view url)
{
    return url.find("main.php") != std::string_view::npos;
}

void record_session_page(
    proxy_state::ProxyState& state,
    std::string_view url,
    std::optional<std::string_view> decoded_body)
{
    if (!is_session_page_url(url))
    {
        return;
    }
    // Counted before the body is looked at, so a page without a body is an observation too.
    state.main_page_observations.fetch_add(1);
    if (!decoded_body)
    {
        *locks::lock_named(state.session_page, proxy_state::slot::SESSION_PAGE) = std::nullopt;
        return;
    }
    const PageKind kind = ruzad_ived::page::classify_page(url, *decoded_body);
    if (is_game_page(kind))
    {
        *locks::lock_named(state.last_activity, proxy_state::slot::LAST_ACTIVITY) = rt::Clock::now();
    }
    *locks::lock_named(state.session_page, proxy_state::slot::SESSION_PAGE) = kind;
}

bool set_last_go_target(proxy_state::ProxyState& state, std::string target)
{
    // Compare and store happen under one lock: of two threads that set the same new target, one
    // gets true.
    auto stored = locks::lock_named(state.last_go_target, proxy_state::slot::LAST_GO_TARGET);
    if (*stored == target)
    {
        return false;
    }
    *stored = std::move(target);
    return true;
}

bool probe_session_lock(proxy_state::ProxyState& state, const std::filesystem::path& path)
{
    {
        // Checked first because trying a lock this process already holds could look like another
        // holder. The inner block frees the slot before any file access.
        const auto held = locks::lock_named(state.session_lock, proxy_state::slot::SESSION_LOCK);
        if (held->has_value() && (*held)->path == path)
        {
            return false;
        }
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
    {
        return false;
    }
    auto file = platform::system::file_lock::open_lock_file(path);
    if (!file)
    {
        return false;
    }
    // A failed attempt counts as not held; true needs an attempt that worked and found the lock
    // taken.
    const auto taken = file->try_lock();
    // Taken here means nobody else holds it; closing the file releases it.
    return taken && !*taken;
}

bool is_character_live(proxy_state::ProxyState& state, std::string_view id)
{
    // Without dots and separators the id stays a single folder name below `sessions_root`; "../x"
    // is refused here.
    const bool valid = !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!valid)
    {
        return false;
    }
    return probe_session_lock(state, state.sessions_root / std::string(id) / "session.lock");
}

std::optional<std::string> held_session_character(proxy_state::ProxyState& state)
{
    std::optional<std::filesystem::path> path;
    {
        const auto held = locks::lock_named(state.session_lock, proxy_state::slot::SESSION_LOCK);
        if (held->has_value())
        {
            path = (*held)->path;
        }
    }
    // "sessions/hero/session.lock" yields "hero"; a bare "session.lock" has no parent folder to
    // name a character.
    if (!path || !path->has_parent_path())
    {
        return std::nullopt;
    }
    std::string name = path->parent_path().filename().string();
    if (name.empty())
    {
        return std::nullopt;
    }
    return name;
}

const std::string& cache_header_value()
{
    // 604800 seconds are 7 * 24 * 3600, seven days.
    static const std::string value = "public, max-age=604800";
    return value;
}

} // namespace rozuz_ovezoz::proxy::bookkeeping
