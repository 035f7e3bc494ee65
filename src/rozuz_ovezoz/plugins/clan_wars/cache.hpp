#pragma once

// The clan-war status of players a boss attacks in chat: the current war set
// from "modules/api/wars.cgi", one verdict per attacked nick, both trusted for
// half an hour, and the marks of the nicks being resolved. One cache per
// engine, in memory only; a new character session keeps it.
//
// Thread: any; each lock is held around one step, never across a request.
// The refresh gate is held across the one running wars.cgi fetch.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/plugins/clan_wars/clan_wars.hpp"

namespace rozuz_ovezoz::plugins::clan_wars
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::clan_wars";
inline constexpr std::string_view VERDICTS_LOCK = "ClanWarsCache.verdicts";
inline constexpr std::string_view WARS_LOCK = "ClanWarsCache.wars";
inline constexpr std::string_view INFLIGHT_LOCK = "ClanWarsCache.inflight";
// How long a war set or a verdict is trusted.
inline constexpr std::uint64_t FRESH_MS = 1'800'000;
inline constexpr std::size_t MAX_VERDICTS = 10;

struct WarSet
{
    // The sign field of both sides of every war, as read.
    std::set<std::string, std::less<>> signs;
    // `normalize_name` of both sides' names, empty ones left out.
    std::set<std::string, std::less<>> names;
    std::uint64_t fetched_ms = 0;
};

struct ClanVerdict
{
    std::string clan;
    std::optional<std::string> fight_id;
    bool at_war = false;
    std::uint64_t at_ms = 0;
};

// A lock served in arrival order, held across a network wait.
class RefreshGate
{
public:
    void lock();
    void unlock();

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

struct ClanWarsCache
{
    // By nick, bytes compared; at most MAX_VERDICTS.
    locks::RwLock<std::map<std::string, ClanVerdict, std::less<>>> verdicts;
    // None until the first successful refresh; a failed one never clears it.
    locks::RwLock<std::optional<WarSet>> wars;
    locks::Mutex<std::set<std::string, std::less<>>> inflight;
    RefreshGate refresh_gate;
    // The warm-up after a login; set once while the engine is built.
    std::function<void()> after_login;
    // A warm-up's refresh is running.
    std::atomic<bool> warming{false};
};

// Fresh while now - stored <= FRESH_MS; a clock behind the stored time counts as age 0.
[[nodiscard]] bool is_fresh(std::uint64_t stored_ms, std::uint64_t now_ms) noexcept;

// Both sides of every war, attacker first.
[[nodiscard]] WarSet build_war_set(const ruzad_ived::plugins::clan_wars::WarList& list, std::uint64_t now_ms);

// Whether a card's clan is in the war set: its sign ("<stem>.gif", trimmed,
// "none" never), else its normalized name.
[[nodiscard]] bool card_at_war(const WarSet& wars, std::string_view sign, std::string_view clan_name);

// The wars of a wars.cgi reply; a reply of unreadable lines only is refused
// with "no war in <n> line(s)".
[[nodiscard]] std::expected<ruzad_ived::plugins::clan_wars::WarList, std::string> read_wars_reply(
    std::string_view text);

[[nodiscard]] bool war_set_fresh(const ClanWarsCache& cache, std::uint64_t now_ms);

// A copy of the nick's verdict while it is fresh.
[[nodiscard]] std::optional<ClanVerdict> fresh_verdict(
    const ClanWarsCache& cache,
    std::string_view nick,
    std::uint64_t now_ms);

// Every verdict held, however old, the oldest first: what a page that
// loads now shows of the boss lines already in its chat.
[[nodiscard]] std::vector<std::pair<std::string, ClanVerdict>> held_verdicts(const ClanWarsCache& cache);

// Marks the nick as being resolved; false when it already was.
[[nodiscard]] bool begin_resolution(ClanWarsCache& cache, std::string_view nick);

// Drops the mark of the nick.
void end_resolution(ClanWarsCache& cache, std::string_view nick);

// Stores the verdict, evicting the oldest while MAX_VERDICTS others are held.
void store_verdict(ClanWarsCache& cache, const std::string& nick, ClanVerdict verdict);

} // namespace rozuz_ovezoz::plugins::clan_wars
