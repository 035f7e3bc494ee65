/*
 * Takes batches of chat lines, drops those of blocked senders and leads the rest through history,
 * loot, experience, trade, notices, clan-war and siege steps before emitting them as
 * "chat:message". process_chat_lines sets that order, and most steps leave early when the batch or
 * the settings give them nothing to do. Lines made by the client enter through
 * post_client_chat_line; a fight summary found by the experience step comes back in that way while
 * its batch is still being handled. The experience matcher and counters in ports.lines are locked
 * only while they are read or changed, and events and follow-up calls come after the release.
 */
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/plugins/chat/history.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/auto_siege/catalog.hpp"
#include "ruzad_ived/plugins/battle/page/summary.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"
#include "ruzad_ived/plugins/loot/parser.hpp"
#include "ruzad_ived/plugins/trade/parser.hpp"

namespace rozuz_ovezoz::plugins::chat::pipeline
{

namespace
{

namespace cl = ruzad_ived::plugins::chat::line;
namespace cm = ruzad_ived::plugins::chat::message;
namespace em = ruzad_ived::plugins::battle::exp_match;
namespace lp = ruzad_ived::plugins::loot::parser;
namespace tp = ruzad_ived::plugins::trade::parser;
namespace siege_catalog = ruzad_ived::plugins::auto_siege::catalog;
namespace summary = ruzad_ived::plugins::battle::page::summary;

constexpr std::int64_t DAY_MS = 86'400'000;
constexpr std::int64_t HALF_DAY_MS = 43'200'000;
// Three hours, added to the local clock before its time of day is taken and compared with the
// server's.
constexpr std::int64_t GAME_OFFSET_MS = 10'800'000;
constexpr std::string_view BOSS_MARKER = "Случайное событие!";
constexpr std::string_view BOSS_ATTACK = "напал на игрока";

// The % operator keeps the sign of its left side, so a negative remainder is lifted by a day: -1
// gives 86'399'999.
std::int64_t modulo_day(std::int64_t value)
{
    const std::int64_t r = value % DAY_MS;
    return r < 0 ? r + DAY_MS : r;
}

std::uint64_t now_of(const PipelinePorts& ports)
{
    return ports.now_ms ? ports.now_ms() : 0;
}

std::optional<nlohmann::json> player_setting(const PipelinePorts& ports, std::string_view section, std::string_view key)
{
    return ports.player_setting ? ports.player_setting(section, key) : std::nullopt;
}

std::optional<nlohmann::json> global_setting(const PipelinePorts& ports, std::string_view section, std::string_view key)
{
    return ports.global_setting ? ports.global_setting(section, key) : std::nullopt;
}

// Lets a step leave before it reads settings or parses anything.
bool has_kind(const ChatBatch& batch, std::initializer_list<SystemKind> kinds)
{
    return std::ranges::any_of(batch, [&](const ChatMessage& message) {
        return message.sys && std::ranges::find(kinds, *message.sys) != kinds.end();
    });
}

void emit_battle_exp(const PipelinePorts& ports, std::uint32_t gained, const SessionXp& xp)
{
    ports.records.sink->emit(
        "battle:exp",
        nlohmann::json{{"gained", gained}, {"total", xp.total}, {"earned", xp.earned}});
}

// The counters grow and "battle:exp" is emitted whatever the loot switch says; the switch governs
// only the loot record.
void record_gained(const PipelinePorts& ports, const em::ExpGained& gained)
{
    // A copy taken under the lock, so that the event carries a matching pair of counters and is
    // emitted with the lock released.
    SessionXp after;
    {
        auto xp = locks::lock_named(ports.lines->session_xp, SESSION_XP_LOCK);
        ruzad_ived::page::util::add_saturating(xp->total, gained.gained);
        ruzad_ived::page::util::add_saturating(xp->earned, gained.earned);
        after = *xp;
    }
    emit_battle_exp(ports, gained.gained, after);
    if ((gained.gained == 0 && gained.earned == 0) || !switch_on(player_setting(ports, "loot", "enabled")))
    {
        return;
    }
    lp::ExpFinding finding{.ts_ms = now_of(ports), .exp = gained.gained, .earned = std::nullopt};
    // The fight's worth is stored only when it differs from what was received: 50 of 80 keeps both
    // numbers, 50 of 50 only the first.
    if (gained.earned != gained.gained)
    {
        finding.earned = gained.earned;
    }
    const lp::LootEntry entries[] = {finding};
    if (auto totals = loot::findings::append_loot_finding(ports.lines->loot, ports.records, entries))
    {
        loot::findings::emit_loot_totals(ports.lines->loot, ports.records, *totals);
    }
}

// The journal and the send port are independent: either may be unset without stopping the other.
void record_capped(const PipelinePorts& ports, const em::ExpCapped& capped)
{
    const battle_log::journal::BattleJournalEntry entries[] = {{
        .ts_ms = now_of(ports),
        .event = battle_log::journal_events::ExpCapped{.fid = capped.fid, .received = capped.received},
    }};
    if (ports.battle_journal)
    {
        battle_log::journal::record_battle_entries(*ports.battle_journal, ports.records, entries);
    }
    if (ports.send_fight_exp)
    {
        ports.send_fight_exp(battle_log::FightExp{.fid = capped.fid, .received = capped.received});
    }
}

} // namespace

// The player's own list is tried first, then the global one, and the first value that can be read
// as names is the whole answer. The two lists are not merged. With neither readable nobody is
// blocked.
cl::BlockedSet blocked_senders(const PipelinePorts& ports)
{
    for (const auto& value :
         {player_setting(ports, "player_info", "blocked"), global_setting(ports, "player_info", "blocked")})
    {
        if (!value)
        {
            continue;
        }
        if (auto names = cl::blocked_names(*value))
        {
            return std::move(*names);
        }
    }
    return {};
}

// Only an explicit false switches off. A missing setting, a null or a string such as "false" all
// count as on.
bool switch_on(const std::optional<nlohmann::json>& value)
{
    return !(value && value->is_boolean() && !value->get<bool>());
}

// Keeps the local date and shifts it by the shortest way to the server's time of day, at most half
// a day. With the local game time at 23:59:59 and the server at 2000 ms, the plain difference is
// -86'397'000; adding half a day, wrapping and taking half a day off again gives +3000, so the
// result falls just after midnight and not a day earlier.
std::uint64_t server_now_at(std::uint64_t local_ms, std::uint32_t ms_of_day)
{
    // The cap leaves room for the additions below, which would overflow a signed value near its
    // maximum.
    const auto now = static_cast<std::int64_t>(std::min<std::uint64_t>(local_ms, INT64_MAX / 2));
    const std::int64_t local_tod = modulo_day(now + GAME_OFFSET_MS);
    const std::int64_t skew = modulo_day(static_cast<std::int64_t>(ms_of_day) - local_tod + HALF_DAY_MS) - HALF_DAY_MS;
    const std::int64_t out = now + skew;
    // A local clock near 0 with a negative skew would fall below zero and wrap in the unsigned
    // result.
    return out < 0 ? 0 : static_cast<std::uint64_t>(out);
}

std::optional<std::uint64_t> server_now(const PipelinePorts& ports)
{
    if (!ports.server_ms_of_day)
    {
        return std::nullopt;
    }
    const auto ms_of_day = ports.server_ms_of_day();
    if (!ms_of_day)
    {
        return std::nullopt;
    }
    return server_now_at(now_of(ports), *ms_of_day);
}

// Finds come from two sorts of lines: those of kind Loot, and nameless lines of the System
// channel, which are tried as quest rewards. Parsing runs before the switch is read, so
// unrecognized lines are logged even with the loot record off.
void record_loot_lines(const PipelinePorts& ports, const ChatBatch& batch)
{
    // Taken once, so that all lines of the batch are dated against the same moment.
    const auto now = server_now(ports);
    std::vector<lp::LootEntry> entries;
    for (const auto& message : batch)
    {
        if (message.sys == SystemKind::Loot)
        {
            const auto found =
                lp::parse_bot_search_line(message.msg, cl::dated_line_ms(message.ts, message.stime, now));
            if (found.empty())
            {
                common::log::debug(LOOT_TARGET, "loot: unrecognized bot-search descriptor: {}", message.msg);
            }
            entries.insert(entries.end(), found.begin(), found.end());
            continue;
        }
        if (message.ch != cm::ChatChannel::System || message.n)
        {
            continue;
        }
        const auto quest = lp::parse_quest_line(message.msg, cl::dated_line_ms(message.ts, message.stime, now));
        if (quest.entry)
        {
            entries.emplace_back(*quest.entry);
        }
        else if (quest.unreadable)
        {
            common::log::debug(QUEST_TARGET, "loot: unrecognized quest exp reward: {}", message.msg);
        }
    }
    if (entries.empty() || !switch_on(player_setting(ports, "loot", "enabled")))
    {
        return;
    }
    if (auto totals = loot::findings::append_loot_finding(ports.lines->loot, ports.records, entries))
    {
        loot::findings::emit_loot_totals(ports.lines->loot, ports.records, *totals);
    }
}

// Backlog lines are read too; the flag goes to the matcher, which is told that the line is a
// replay.
void record_experience_lines(const PipelinePorts& ports, const ChatBatch& batch, bool backlog)
{
    for (const auto& message : batch)
    {
        if (message.sys != SystemKind::Experience)
        {
            continue;
        }
        const auto line = em::read_exp_line(message.msg);
        if (!line)
        {
            continue;
        }
        // The line was recognized as an experience line but its number was not readable, so it is
        // logged and matched to no fight.
        if (!line->exp)
        {
            common::log::debug(EXP_TARGET, "battle exp: unreadable exp line: {}", message.msg);
            continue;
        }
        const auto time_s = em::experience_time_s(message.stime, server_now(ports));
        std::vector<em::ExpOutcome> outcomes;
        {
            // The inner scope frees the lock before the outcomes are recorded. A summary among
            // them posts a client line, which runs the whole pipeline again and can come back to
            // this lock.
            auto state = locks::lock_named(ports.lines->exp_match, EXP_MATCH_LOCK);
            outcomes = em::match_experience_line(*state, *line->exp, time_s, backlog);
        }
        record_exp_outcomes(ports, std::move(outcomes));
    }
}

// Handles the outcomes in the order given: a gain goes to the counters and the loot record, a
// summary becomes a chat line, and what remains is taken as ExpCapped. A further alternative in
// the variant would need its own branch, as the last get throws on it.
void record_exp_outcomes(const PipelinePorts& ports, std::vector<em::ExpOutcome> outcomes)
{
    for (auto& outcome : outcomes)
    {
        if (const auto* gained = std::get_if<em::ExpGained>(&outcome))
        {
            record_gained(ports, *gained);
        }
        else if (const auto* fight = std::get_if<em::ExpSummary>(&outcome))
        {
            // The cap field takes the experience the fight was worth, next to what was actually
            // received.
            const summary::ExpShare share{.received = fight->gained, .cap = fight->earned};
            ClientLine line;
            line.text = summary::battle_summary_text(fight->summary, share);
            post_client_chat_line(ports, std::move(line));
        }
        else
        {
            record_capped(ports, std::get<em::ExpCapped>(outcome));
        }
    }
}

void finish_pending_fights(const PipelinePorts& ports)
{
    if (!ports.lines)
    {
        return;
    }
    // The fights are taken out under the lock and recorded after it is released, because recording
    // may post chat lines.
    std::vector<em::ExpOutcome> outcomes;
    {
        auto state = locks::lock_named(ports.lines->exp_match, EXP_MATCH_LOCK);
        outcomes = em::finish_all(*state);
    }
    record_exp_outcomes(ports, std::move(outcomes));
}

void begin_session(const PipelinePorts& ports)
{
    if (!ports.lines)
    {
        return;
    }
    // A fight of the session before is settled there: its line, repeated in
    // this session's first answer, finds no fight waiting and counts nothing.
    finish_pending_fights(ports);
    // Comes after the fights are settled: a gain booked by them later than the reset would count
    // for the new session.
    reset_session_xp(ports);
}

// Needs ports.lines to be set; begin_session checks it beforehand. The event goes out with a gain
// of 0 and zeroed counters, so listeners drop the old totals too.
void reset_session_xp(const PipelinePorts& ports)
{
    // Never assigned: its default zeros are the same value that is stored below.
    SessionXp after;
    {
        auto xp = locks::lock_named(ports.lines->session_xp, SESSION_XP_LOCK);
        *xp = SessionXp{};
    }
    emit_battle_exp(ports, 0, after);
}

// Unlike the loot step, this one reads the switch before parsing, so with trades off nothing is
// parsed or logged.
void record_trade_lines(const PipelinePorts& ports, const ChatBatch& batch)
{
    if (!has_kind(batch, {SystemKind::Exchange, SystemKind::Market, SystemKind::Auction, SystemKind::Numismatics}))
    {
        return;
    }
    if (!switch_on(player_setting(ports, "trade", "enabled")))
    {
        return;
    }
    const auto read = tp::parse_trade_lines(batch, server_now(ports));
    for (const auto& [source, text] : read.unread)
    {
        common::log::debug(TRADE_TARGET, "trade: no {} trade parsed from: {}", tp::trade_source_log_name(source), text);
    }
    if (read.entries.empty())
    {
        return;
    }
    if (auto totals = trade::journal::append_trades(ports.lines->trades, ports.records, read.entries))
    {
        trade::journal::emit_trade_totals(ports.lines->trades, ports.records, *totals);
    }
}

// Reads the nick from a boss line: "Случайное событие! Босс напал на игрока Ник." gives "Ник".
// Both phrases must be present in that order, white space must follow the second and the text must
// end in a period; otherwise there is no target.
std::optional<std::string> boss_attack_target(std::string_view text)
{
    const auto marker = text.find(BOSS_MARKER);
    if (marker == std::string_view::npos)
    {
        return std::nullopt;
    }
    // The search starts behind the marker, so the attack words standing before it do not count.
    const auto attack = text.find(BOSS_ATTACK, marker + BOSS_MARKER.size());
    if (attack == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::size_t pos = attack + BOSS_ATTACK.size();
    // The length is tested first, since there is no character to read at the end of the text. The
    // white space test refuses a longer word that merely begins with the phrase.
    if (pos >= text.size() || !ruzad_ived::page::text::is_white_space(common::utf8::next(text, pos)))
    {
        return std::nullopt;
    }
    std::string_view rest = ruzad_ived::page::text::trim(text.substr(pos));
    if (!rest.ends_with('.'))
    {
        return std::nullopt;
    }
    // Only one period is cut, so a nick that itself ends in a period keeps its own.
    rest.remove_suffix(1);
    rest = ruzad_ived::page::text::trim(rest);
    if (rest.empty())
    {
        return std::nullopt;
    }
    return std::string(rest);
}

// Runs for a backlog as well. For each attacked player it either repeats a fresh cached verdict or
// starts a resolution, unless one is already under way for that nick.
void check_boss_attack_lines(const PipelinePorts& ports, const ChatBatch& batch)
{
    if (!ports.clan_wars || !has_kind(batch, {SystemKind::Boss}) ||
        !switch_on(global_setting(ports, "clan_wars", "enabled")))
    {
        return;
    }
    for (const auto& message : batch)
    {
        if (message.sys != SystemKind::Boss)
        {
            continue;
        }
        auto nick = boss_attack_target(message.msg);
        if (!nick)
        {
            continue;
        }
        const auto verdict = ports.clan_wars->verdict(*nick);
        const std::uint64_t now = now_of(ports);
        // The first comparison guards the unsigned subtraction: with now at 5 and the verdict at 8
        // it would wrap to a huge age. A verdict dated ahead of the clock thus counts as fresh,
        // and so does one exactly VERDICT_FRESH_MS old.
        if (verdict && (now < verdict->resolved_at || now - verdict->resolved_at <= VERDICT_FRESH_MS))
        {
            common::log::info(
                CLAN_WARS_TARGET,
                "clan_wars: boss line for {}, cached verdict at_war={} clan={} (no fetch)",
                *nick,
                verdict->at_war,
                verdict->clan.value_or(std::string()));
            ports.clan_wars->emit_status(*nick, *verdict);
            continue;
        }
        if (!ports.clan_wars->begin_resolution(*nick))
        {
            common::log::info(CLAN_WARS_TARGET, "clan_wars: boss line for {}, resolution already in flight", *nick);
            continue;
        }
        common::log::info(CLAN_WARS_TARGET, "clan_wars: boss line for {}, resolving clan-war status", *nick);
        // The nick is moved away here, so this call has to stay behind the log line that still
        // reads it.
        ports.clan_wars->resolve(std::move(*nick));
    }
}

// With parts present only the plain text parts are returned, one string each; names held in other
// parts are left out, and a phrase broken by one arrives in two pieces. Without parts the whole
// message is the single text.
std::vector<std::string> system_texts(const cm::ChatMessage& message)
{
    std::vector<std::string> texts;
    if (!message.parts)
    {
        texts.push_back(message.msg);
        return texts;
    }
    for (const auto& part : *message.parts)
    {
        if (const auto* text = std::get_if<cm::PartText>(&part))
        {
            texts.push_back(text->s);
        }
    }
    return texts;
}

namespace
{

// The port is called once for each recognized text, with no check for repeats: two matching parts
// in one line are heard twice.
void note_siege_announcements(const PipelinePorts& ports, const ChatBatch& batch)
{
    if (!ports.siege_heard)
    {
        return;
    }
    for (const auto& message : batch)
    {
        if (!message.sys)
        {
            continue;
        }
        for (const auto& text : system_texts(message))
        {
            if (const auto kind = siege_catalog::siege_announcement_kind(text))
            {
                ports.siege_heard(static_cast<std::uint8_t>(*kind));
            }
        }
    }
}

} // namespace

// The batch is taken by value because blocked lines are removed from it in place; each later step,
// the history and the final event included, sees only what remains.
void process_chat_lines(const PipelinePorts& ports, ChatBatch batch, bool backlog)
{
    if (batch.empty())
    {
        return;
    }
    cl::drop_blocked_lines(batch, blocked_senders(ports));
    // Tested again because the filter may have emptied the batch; then no step runs and no empty
    // event is sent.
    if (batch.empty())
    {
        return;
    }
    history::append_chat_batch(ports.records, batch);
    // A backlog replays what was said before this session began: its finds
    // and trades were counted by the session they belong to, if ever.
    if (!backlog)
    {
        record_loot_lines(ports, batch);
    }
    record_experience_lines(ports, batch, backlog);
    if (!backlog)
    {
        record_trade_lines(ports, batch);
    }
    if (ports.chat_notices)
    {
        ports.chat_notices(batch, backlog);
    }
    check_boss_attack_lines(ports, batch);
    if (!backlog)
    {
        note_siege_announcements(ports, batch);
    }

    // The event is built and sent last. A fight summary posted by the experience step has by then
    // sent its own "chat:message", so it reaches listeners before the line that caused it.
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    // The reserve goes through the underlying array, since the JSON value itself offers none.
    messages.get_ref<nlohmann::ordered_json::array_t&>().reserve(batch.size());
    for (const auto& message : batch)
    {
        messages.push_back(cm::chat_message_to_value(message));
    }
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["messages"] = std::move(messages);
    ports.records.sink->emit("chat:message", std::move(payload));
}

// Sends the line through all the steps as a live batch of one, on the caller's task, and returns
// when they are done. It must not be called while a lock of ports.lines is held, as the steps may
// take those locks.
void post_client_chat_line(const PipelinePorts& ports, ClientLine line)
{
    ChatMessage message;
    message.msg = std::move(line.text);
    message.parts = std::move(line.parts);
    message.alert = line.alert;
    message.notice = line.notice;
    message.m = line.m;
    message.ch = line.ch;
    message.sys = line.sys;
    message.ts = now_of(ports);
    // Without a server clock the line keeps its local timestamp and has no server time.
    if (ports.server_ms_of_day)
    {
        if (const auto ms = ports.server_ms_of_day())
        {
            // The remainder keeps the hour below 24 even for a full day's count. For 45'296'000 ms
            // it is 45296 seconds, which splits into 12:34:56.
            const std::uint32_t seconds = (*ms / 1000) % 86400;
            message.stime = cm::ServerTime{
                static_cast<std::uint8_t>(seconds / 3600),
                static_cast<std::uint8_t>(seconds % 3600 / 60),
                static_cast<std::uint8_t>(seconds % 60),
            };
        }
    }
    process_chat_lines(ports, ChatBatch{std::move(message)}, false);
}

} // namespace rozuz_ovezoz::plugins::chat::pipeline
