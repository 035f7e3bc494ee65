/*
 * Keeps the war set and the verdicts per nick, and decides from them whether a player's clan is at
 * war. A wars.cgi reply passes through `read_wars_reply` and `build_war_set`; `card_at_war` then
 * matches a player card against the result. Times are passed in by the caller, so nothing here
 * reads a clock. Each of the three shared parts has its own lock, and no function here holds two
 * of them at once.
 */
#include "rozuz_ovezoz/plugins/clan_wars/cache.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::clan_wars
{

namespace
{

constexpr std::string_view GIF = ".gif";
constexpr std::string_view NO_SIGN = "none";

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

} // namespace

// Draws a ticket and waits until it is served. The wait releases `mutex_`, and so does the return,
// so the holder of the gate keeps only its turn and `unlock` can get in.
void RefreshGate::lock()
{
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
}

void RefreshGate::unlock()
{
    {
        const std::lock_guard guard(mutex_);
        ++serving_;
    }
    // All waiters share one condition variable, so every one is woken to compare its ticket. With
    // tickets 1 and 2 waiting, waking just one could pick 2, which would sleep again while 1 is
    // not told.
    turn_.notify_all();
}

bool is_fresh(std::uint64_t stored_ms, std::uint64_t now_ms) noexcept
{
    // The first test also guards the unsigned subtraction: stored 1000 and now 900 would wrap to a
    // huge age. An age of exactly 1'800'000 is still fresh.
    return now_ms < stored_ms || now_ms - stored_ms <= FRESH_MS;
}

WarSet build_war_set(const ruzad_ived::plugins::clan_wars::WarList& list, std::uint64_t now_ms)
{
    WarSet set;
    set.fetched_ms = now_ms;
    for (const auto& war : list.wars)
    {
        for (const auto* side : {&war.attacker, &war.victim})
        {
            set.signs.insert(side->sign);
            if (auto name = ruzad_ived::page::names::normalize_name(side->name); !name.empty())
            {
                set.names.insert(std::move(name));
            }
        }
    }
    return set;
}

bool card_at_war(const WarSet& wars, std::string_view sign, std::string_view clan_name)
{
    const std::string_view trimmed = ruzad_ived::page::text::trim(sign);
    // The sign must be longer than the suffix, so a bare ".gif" has no stem and falls through to
    // the name. " wolf.gif " is looked up as "wolf", with its case kept.
    if (trimmed.size() > GIF.size() && trimmed.ends_with(GIF))
    {
        const std::string_view stem = trimmed.substr(0, trimmed.size() - GIF.size());
        if (!ascii_equal_ignoring_case(stem, NO_SIGN) && wars.signs.contains(stem))
        {
            return true;
        }
    }
    const std::string name = ruzad_ived::page::names::normalize_name(clan_name);
    return !name.empty() && wars.names.contains(name);
}

std::expected<ruzad_ived::plugins::clan_wars::WarList, std::string> read_wars_reply(std::string_view text)
{
    auto list = ruzad_ived::plugins::clan_wars::parse_war_list(text);
    // Zero wars with zero skipped lines is accepted as a valid empty list. One readable war is
    // enough to accept a reply with skipped lines.
    if (list.wars.empty() && list.skipped > 0)
    {
        return std::unexpected(fmt::format("no war in {} line(s)", list.skipped));
    }
    return list;
}

bool war_set_fresh(const ClanWarsCache& cache, std::uint64_t now_ms)
{
    const auto wars = locks::read_named(cache.wars, WARS_LOCK);
    return wars->has_value() && is_fresh((*wars)->fetched_ms, now_ms);
}

std::optional<ClanVerdict> fresh_verdict(const ClanWarsCache& cache, std::string_view nick, std::uint64_t now_ms)
{
    const auto verdicts = locks::read_named(cache.verdicts, VERDICTS_LOCK);
    const auto found = verdicts->find(nick);
    if (found == verdicts->end() || !is_fresh(found->second.at_ms, now_ms))
    {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::pair<std::string, ClanVerdict>> held_verdicts(const ClanWarsCache& cache)
{
    std::vector<std::pair<std::string, ClanVerdict>> out;
    {
        // Only the copy is made under the lock; sorting follows once it is released. Verdicts of
        // equal time keep the map's nick order.
        const auto verdicts = locks::read_named(cache.verdicts, VERDICTS_LOCK);
        out.assign(verdicts->begin(), verdicts->end());
    }
    std::ranges::stable_sort(out, {}, [](const auto& entry) { return entry.second.at_ms; });
    return out;
}

bool begin_resolution(ClanWarsCache& cache, std::string_view nick)
{
    // Test and insert happen under one lock, so of two callers with the same nick only one gets
    // true.
    return locks::lock_named(cache.inflight, INFLIGHT_LOCK)->emplace(nick).second;
}

void end_resolution(ClanWarsCache& cache, std::string_view nick)
{
    auto inflight = locks::lock_named(cache.inflight, INFLIGHT_LOCK);
    if (const auto found = inflight->find(nick); found != inflight->end())
    {
        inflight->erase(found);
    }
}

void store_verdict(ClanWarsCache& cache, const std::string& nick, ClanVerdict verdict)
{
    auto verdicts = locks::write_named(cache.verdicts, VERDICTS_LOCK);
    // Replacing a nick already held evicts nothing. With ten others held, a new nick drops the one
    // with the smallest `at_ms`, leaving nine before the insert.
    while (verdicts->size() >= MAX_VERDICTS && !verdicts->contains(nick))
    {
        const auto oldest = std::ranges::min_element(*verdicts, [](const auto& a, const auto& b) {
            return a.second.at_ms < b.second.at_ms;
        });
        verdicts->erase(oldest);
    }
    (*verdicts)[nick] = std::move(verdict);
}

} // namespace rozuz_ovezoz::plugins::clan_wars
