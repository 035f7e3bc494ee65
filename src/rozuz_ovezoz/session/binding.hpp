#pragma once

// Binding a character to this process: its "session.lock" held under an
// exclusive flock (close-on-exec, so a child program never keeps it), its
// saved cookies loaded into the session jar and its last vitals rates read
// from "vitals.json". The same lock files tell which characters other copies
// of the client are running. Also the vitals of the player state and their
// rates' file.
//
// Thread: any task; the lock attempts block the caller 40 ms each, at most
// 160 ms in all.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/record_reader.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "runtime/pause.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace rozuz_ovezoz::session::binding
{

inline constexpr std::string_view LOCK_TARGET = "rozuz_ovezoz::session_lock";
inline constexpr std::string_view LOCK_FILE = "session.lock";
inline constexpr std::string_view VITALS_FILE = "vitals.json";
inline constexpr std::string_view ALREADY_LIVE = "character-already-live";
inline constexpr int LOCK_ATTEMPTS = 5;
inline constexpr std::chrono::milliseconds LOCK_RETRY_DELAY{40};

// The rates of "vitals.json".
struct PersistedVitals
{
    std::uint32_t int_hp = 0;
    std::uint32_t int_mp = 0;

    bool operator==(const PersistedVitals&) const = default;
};

// {"int_hp":N,"int_mp":M}
[[nodiscard]] std::string serialize_vitals(const PersistedVitals& vitals);
// Object with both keys (duplicates refused) or [int_hp, int_mp].
[[nodiscard]] std::expected<PersistedVitals, common::record_reader::Error> parse_vitals(std::string_view text);

struct BindOptions
{
    // Waits between lock attempts; tests pass their own.
    rt::Pause sleep{};
    // Ends the waits, and with them the attempts.
    rt::StopToken stop{};
};

// Binds the character; an error text names the failed step, or is
// "character-already-live" when another process holds its lock.
[[nodiscard]] std::expected<void, std::string> select_character(
    proxy_state::ProxyState& state,
    std::string_view character_id,
    const BindOptions& options = {});

// True when this process holds the character's "session.lock".
[[nodiscard]] bool holds_character_lock(proxy_state::ProxyState& state, std::string_view character_id);

// True while the character is bound here: its lock held and its
// "cookies.json" the one in use. A caller that must not race an unbinding
// holds the session-files lock around it.
[[nodiscard]] bool still_bound(proxy_state::ProxyState& state, std::string_view character_id);

// True when another process holds the lock file at `path`; this process's
// own lock, a missing file and a free lock answer false.
[[nodiscard]] bool probe_session_lock(proxy_state::ProxyState& state, const std::filesystem::path& path);

// Stores one vitals reading; a rate of 0 keeps the known one. Rewrites
// "vitals.json" when the rates change.
void record_vitals(proxy_state::ProxyState& state, const ruzad_ived::page::vitals::PageVitals& reading);

} // namespace rozuz_ovezoz::session::binding
