/*
 * Resolves a nick to a clan-war verdict and hands it to the chat. The chat side marks a nick, then
 * `resolve` spawns a task that makes sure of a war set, fetches the player card, matches the two,
 * and finally stores and emits the verdict. Refreshes of the war set pass one at a time through
 * the cache's gate, shared by resolutions and the prefetch. Every outside effect goes through the
 * ports, and failures end in a log line instead of reaching the chat.
 */
#include "rozuz_ovezoz/plugins/clan_wars/status.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "common/debug_text.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::clan_wars
{

namespace
{

using Steady = std::chrono::steady_clock;

std::string since(Steady::time_point start)
{
    return common::debug_text::duration(Steady::now() - start);
}

std::uint64_t now_of(const ClanWarsPorts& ports)
{
    // With no clock set the time is 0, at which `is_fresh` holds for whatever is stored, as its
    // age counts as 0.
    return ports.now_ms ? ports.now_ms() : 0;
}

// Adapts the cache to the interface the chat pipeline calls. It owns a copy of the ports, which
// keeps the cache alive as long as the adapter.
class CacheStatus final : public chat::pipeline::ClanWarStatus
{
public:
    explicit CacheStatus(ClanWarsPorts ports)
        : ports_(std::move(ports))
    {}

    std::optional<chat::pipeline::BossVerdict> verdict(std::string_view nick) override
    {
        // Age is not checked here, unlike in `fresh_verdict`: an old verdict is returned too, with
        // its time in `resolved_at`.
        const auto verdicts = locks::read_named(ports_.cache->verdicts, VERDICTS_LOCK);
        const auto found = verdicts->find(nick);
        if (found == verdicts->end())
        {
            return std::nullopt;
        }
        return chat::pipeline::BossVerdict{
            .at_war = found->second.at_war,
            .clan = found->second.clan,
            .resolved_at = found->second.at_ms,
            .fight_id = found->second.fight_id,
        };
    }

    bool begin_resolution(std::string_view nick) override
    {
        return clan_wars::begin_resolution(*ports_.cache, nick);
    }

    void resolve(std::string nick) override
    {
        // The task gets its own copy of the ports, so it does not depend on this object still
        // existing. It also drops the mark set by `begin_resolution`.
        ports_.spawn("clan-wars resolve", [ports = ports_, nick = std::move(nick)] {
            resolve_clan_status(ports, nick);
        });
    }

    void emit_status(std::string_view nick, const chat::pipeline::BossVerdict& verdict) override
    {
        ports_.emit(
            nick,
            ClanVerdict{
                .clan = verdict.clan.value_or(std::string()),
                .fight_id = verdict.fight_id,
                .at_war = verdict.at_war,
                .at_ms = verdict.resolved_at,
            });
    }

private:
    ClanWarsPorts ports_;
};

} // namespace

std::expected<WarList, std::string> fetch_wars(const upstream::service::ServicePorts& ports, const std::string& url)
{
    const upstream::service::ServiceReader<WarList> reader = read_wars_reply;
    auto got = upstream::service::fetch_service_text(ports, url, WARS_LABEL, WARS_TIMEOUT, reader);
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    // The reader has already refused replies with skipped lines and no war, so this warns of a
    // partly read reply that is still used.
    if (got->value.skipped > 0)
    {
        common::log::warn(
            LOG_TARGET,
            "clan_wars: wars.cgi: {} line(s) not read, {} war(s) parsed — has the format changed?",
            got->value.skipped,
            got->value.wars.size());
    }
    return std::move(got->value);
}

// Returns whether there is a war set to match against, which may be an outdated one. It blocks
// while another caller's refresh is running.
bool ensure_war_set(const ClanWarsPorts& ports)
{
    ClanWarsCache& cache = *ports.cache;
    if (war_set_fresh(cache, now_of(ports)))
    {
        return true;
    }
    const std::lock_guard gate(cache.refresh_gate);
    // Checked again because the set may have been refreshed during the wait at the gate: of five
    // callers arriving together, the first fetches and the other four return here. After a failed
    // fetch the next in line tries again.
    if (war_set_fresh(cache, now_of(ports)))
    {
        return true;
    }
    common::log::info(LOG_TARGET, "clan_wars: war set stale/absent, fetching wars.cgi");
    const auto start = Steady::now();
    auto list = ports.fetch_wars();
    if (!list)
    {
        // An earlier set stays in use, with its `fetched_ms` unchanged, so the next call still
        // finds it stale and fetches again. False means no set was ever stored.
        const bool stale_kept = locks::read_named(cache.wars, WARS_LOCK)->has_value();
        common::log::info(
            LOG_TARGET,
            "clan_wars: wars.cgi refresh failed after {} (stale_kept={})",
            since(start),
            stale_kept);
        return stale_kept;
    }
    // The 0 is a placeholder, replaced below before the set is published.
    WarSet set = build_war_set(*list, 0);
    common::log::info(
        LOG_TARGET,
        "clan_wars: refreshed war set in {} (empty={})",
        since(start),
        set.signs.empty() && set.names.empty());
    // Freshness counts from after the fetch, so a slow reply does not shorten the set's half hour.
    // The set is complete before the write lock is taken, which then covers just the assignment.
    set.fetched_ms = now_of(ports);
    *locks::write_named(cache.wars, WARS_LOCK) = std::move(set);
    return true;
}

// Blocks on up to two requests, so it belongs on a task of its own. The verdict stays empty when
// either the war set or the card is missing.
void resolve_clan_status(const ClanWarsPorts& ports, const std::string& nick)
{
    const auto start = Steady::now();
    std::optional<ClanVerdict> verdict;
    if (ensure_war_set(ports))
    {
        common::log::info(LOG_TARGET, "clan_wars: war set ready for {} after {}", nick, since(start));
        auto card = ports.fetch_card(nick);
        if (!card)
        {
            common::log::warn(
                LOG_TARGET,
                "clan_wars: fetch_card({}) failed after {}: {}",
                nick,
                since(start),
                card.error());
        }
        else
        {
            common::log::info(LOG_TARGET, "clan_wars: fetch_card({}) done after {}", nick, since(start));
            bool at_war = false;
            {
                // The lock is held for the match alone, after the card has arrived, so the newest
                // stored set is used and a slow card request does not hold up a refresh.
                const auto wars = locks::read_named(ports.cache->wars, WARS_LOCK);
                at_war = wars->has_value() && card_at_war(**wars, card->clan_sign, card->clan_name);
            }
            verdict = ClanVerdict{.clan = card->clan_name, .fight_id = card->fight_id, .at_war = at_war};
        }
    }
    // Done on failure as well as on success: while the mark stays, `begin_resolution` returns
    // false and the nick could not be tried again.
    end_resolution(*ports.cache, nick);
    // Nothing is stored or emitted on failure; an older verdict of the nick, if held, stays as it
    // was.
    if (!verdict)
    {
        common::log::warn(
            LOG_TARGET,
            "clan_wars: could not resolve clan for {} after {}; leaving uncolored",
            nick,
            since(start));
        return;
    }
    common::log::info(
        LOG_TARGET,
        "clan_wars: resolved {} in {}: at_war={} clan={}",
        nick,
        since(start),
        verdict->at_war,
        verdict->clan);
    verdict->at_ms = now_of(ports);
    // Stored before it is emitted, so whoever reacts to the event by reading the cache finds this
    // verdict. A copy goes into the cache, leaving the value for the emit.
    store_verdict(*ports.cache, nick, *verdict);
    ports.emit(nick, *verdict);
}

void prefetch_war_set(const ClanWarsPorts& ports)
{
    const auto start = Steady::now();
    // Success includes a failed refresh that left an older set in place.
    if (ensure_war_set(ports))
    {
        common::log::info(LOG_TARGET, "clan_wars: prefetch done in {}", since(start));
    }
    else
    {
        common::log::warn(LOG_TARGET, "clan_wars: prefetch failed after {}", since(start));
    }
}

bool should_prefetch(const ClanWarsPorts& ports, bool session_cookie, bool enabled)
{
    // The cheap conditions come first; the war set's lock is taken only when both hold.
    return session_cookie && enabled && !war_set_fresh(*ports.cache, now_of(ports));
}

std::shared_ptr<chat::pipeline::ClanWarStatus> clan_war_status(ClanWarsPorts ports)
{
    return std::make_shared<CacheStatus>(std::move(ports));
}

} // namespace rozuz_ovezoz::plugins::clan_wars
