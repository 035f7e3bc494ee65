#pragma once

// Small accounts the proxy keeps of traffic and pages: main-frame page
// fetches in flight ("page:loading" when the count leaves or returns to
// zero), pages the engine fetched itself, the last "go" target, and the
// cache lifetime of static files.
//
// Thread: any; each slot is locked for one short update, never two at once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::proxy::bookkeeping
{

inline constexpr std::string_view PAGE_LOADING_EVENT = "page:loading";

// A page kind that counts as a game page: present and none of Login, Chat, Unknown.
[[nodiscard]] bool is_game_page(const std::optional<ruzad_ived::page::PageKind>& kind);

// Adds `delta` to the count (saturating at both ends); emits "page:loading"
// {"active"} when the count leaves or returns to zero, under the count's lock.
void adjust_page_fetches(proxy_state::ProxyState& state, std::int64_t delta);

// One main-frame page fetch in flight, from `begin_main_frame_fetch` until
// dropped, whichever way the run ends. Move-only.
class MainFrameFetch
{
public:
    explicit MainFrameFetch(proxy_state::SharedProxyState state);
    MainFrameFetch(MainFrameFetch&& other) noexcept = default;
    MainFrameFetch(const MainFrameFetch&) = delete;
    MainFrameFetch& operator=(const MainFrameFetch&) = delete;
    MainFrameFetch& operator=(MainFrameFetch&&) = delete;
    ~MainFrameFetch();

private:
    proxy_state::SharedProxyState state_;
};

// One more game request in flight, "main-frame" in the request window, +1 page fetch.
[[nodiscard]] MainFrameFetch begin_main_frame_fetch(proxy_state::SharedProxyState state);

// Whether `record_session_page` takes note of a page of this URL (a main page).
[[nodiscard]] bool is_session_page_url(std::string_view url);

// A main page the engine fetched outside the proxy: counted, and its kind
// kept as the session page (the activity stamped for a game page); without a
// body the session page is cleared. URLs without "main.php" change nothing.
void record_session_page(
    proxy_state::ProxyState& state,
    std::string_view url,
    std::optional<std::string_view> decoded_body);

// True when the stored target changed.
bool set_last_go_target(proxy_state::ProxyState& state, std::string target);

// True when another process holds the "session.lock" at `path`; the lock this
// process holds itself, an absent file and a free one answer false.
[[nodiscard]] bool probe_session_lock(proxy_state::ProxyState& state, const std::filesystem::path& path);

// Whether another process runs the character `id` (ASCII letters, digits,
// "-" and "_"; anything else answers false without touching the disk).
[[nodiscard]] bool is_character_live(proxy_state::ProxyState& state, std::string_view id);

// The character whose session lock this process holds, by its folder's name.
[[nodiscard]] std::optional<std::string> held_session_character(proxy_state::ProxyState& state);

// "public, max-age=604800"
[[nodiscard]] const std::string& cache_header_value();

} // namespace rozuz_ovezoz::proxy::bookkeeping
