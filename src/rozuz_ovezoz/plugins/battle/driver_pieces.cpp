/*
 * Turns fight pages, settings and timing records into the short answers the battle driver acts on,
 * shows or logs. Nothing is kept between calls: the one piece of lasting state, the user's fight
 * pause, belongs to the caller and is changed in place. Small helpers feed larger ones: the name
 * cleaner the clan line, the minute rounding the pause notice, the landing error the landing log
 * line. The two waits block on a one-shot reply and report through the log, not to their caller.
 */
#include "rozuz_ovezoz/plugins/battle/driver_pieces.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/battle/page/opponents.hpp"
#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace rozuz_ovezoz::plugins::battle::driver_pieces
{

namespace
{

namespace bp = ruzad_ived::plugins::battle::page::parser;
namespace ev = vocab::event;
namespace sc = ruzad_ived::plugins::battle::scenario;
namespace cfg = sc::config;
namespace bj = battle_log::journal_events;
using SettleVariant = bp::SettleKind::Variant;

// One matching line anywhere is enough, and an empty log is no draw.
bool says_draw(const std::vector<bp::LogLine>& log)
{
    return std::ranges::any_of(log, [](const bp::LogLine& line) {
        return line.text.find("Ничья") != std::string::npos;
    });
}

std::string_view pause_label(vocab::PauseSource source)
{
    switch (source)
    {
        case vocab::PauseSource::FirstDamage:
            return "Пауза после нанесения урона";
        case vocab::PauseSource::StartDelay:
            return "Пауза с начала боя";
        default:
            return "Пауза после первого хода";
    }
}

} // namespace

// The two waiting variants that `shows_fight_in_progress` accepts are not in this list, so no page
// passes both checks.
bool is_end_screen(const bp::Settled& page)
{
    const auto v = page.kind.variant;
    return v == SettleVariant::finished || v == SettleVariant::finalize || v == SettleVariant::other;
}

bool shows_fight_in_progress(const bp::BattlePage& page)
{
    if (const auto* settled = std::get_if<bp::Settled>(&page))
    {
        return settled->kind.variant == SettleVariant::waiting_or_timeout ||
               settled->kind.variant == SettleVariant::waiting_end;
    }
    // A page that is not settled counts as a running fight whatever it shows.
    return true;
}

std::uint32_t whole_minutes(std::uint32_t ms)
{
    // The remainder is tested instead of adding 59999 first, which could overflow near the top of
    // the range. 0 gives 0, 60000 gives 1 and 60001 gives 2.
    return ms / 60000 + (ms % 60000 != 0 ? 1 : 0);
}

ruzad_ived::rules::replies::BossesSettings read_bosses(const std::optional<nlohmann::json>& value)
{
    ruzad_ived::rules::replies::BossesSettings out;
    if (!value)
    {
        // A missing section is normal and gives empty settings without a warning.
        return out;
    }
    std::string error;
    if (!value->is_object())
    {
        error = "expected an object";
    }
    else
    {
        for (auto [key, target] : {std::pair{"custom", &out.custom}, std::pair{"disabled", &out.disabled}})
        {
            const auto it = value->find(key);
            if (it == value->end())
            {
                // Either key may be absent; its list then stays empty.
                continue;
            }
            auto names = cfg::read_string_list(*it);
            if (!names)
            {
                error = names.error().message;
                break;
            }
            *target = std::move(*names);
        }
    }
    if (!error.empty())
    {
        // The settings store's line: the section read failed, not the driver.
        common::log::warn(
            settings::files::LOG_TARGET,
            "player_settings: malformed `{}.{}` sub-slice: {}",
            "battle",
            "bosses",
            error);
        // Fresh settings, not `out`: when "disabled" is malformed, "custom" has already been
        // filled in, and half a section must not be used.
        return {};
    }
    return out;
}

std::string clean_name(std::string_view name)
{
    std::string out;
    out.reserve(std::min(name.size(), NAME_LIMIT));
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        // Where plain `char` is signed, the bytes of a Cyrillic letter are negative and would pass
        // the `< 0x20` test below, so the name would lose them.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f)
        {
            continue;
        }
        // U+0085, U+2028 and U+2029 break lines too.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x85)
        {
            // Skips the second byte; the loop's own step passes the first.
            ++i;
            continue;
        }
        if (c == 0xE2 && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(name[i + 2]) == 0xA8 || static_cast<unsigned char>(name[i + 2]) == 0xA9))
        {
            // Two here and one from the loop pass the whole three-byte character.
            i += 2;
            continue;
        }
        out.push_back(name[i]);
    }
    if (out.size() > NAME_LIMIT)
    {
        std::size_t cut = NAME_LIMIT;
        // `out[cut]` is the first byte to be dropped. While it is a continuation byte the cut
        // would split a character, so it moves back: with one ASCII letter followed by two-byte
        // letters, byte 128 is the second half of a letter and the cut lands on 127.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
        {
            --cut;
        }
        out.resize(cut);
    }
    return out;
}

std::string clan_alert_text(
    std::string_view boss,
    const std::optional<std::string>& location,
    std::string_view fight_id)
{
    std::string out = "%clan% На меня напал " + clean_name(boss);
    if (location)
    {
        out += ", " + clean_name(*location);
    }
    // The empty check is needed because `all_of` is true for an empty range, which would print
    // empty brackets.
    const bool digits = !fight_id.empty() && std::ranges::all_of(fight_id, [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
    {
        out += fmt::format(", [[[{}]]]", fight_id);
    }
    return out;
}

bj::Outcome fight_outcome(const std::vector<bp::LogLine>& log, const std::optional<bp::Combatant>& own)
{
    // Comes before the hp check: a draw with own hp at 0 would otherwise be recorded as a defeat.
    if (says_draw(log))
    {
        return bj::Outcome::Draw;
    }
    // With no own combatant there is no hp to judge by, and the result falls through to a victory.
    if (own && own->hp == 0)
    {
        return bj::Outcome::Defeat;
    }
    return bj::Outcome::Victory;
}

std::optional<std::uint32_t> parse_u32_text(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
    {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // One sign is dropped and what follows must be digits, so "+5" gives 5 while "++5" and "+ 5"
    // are refused.
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    // Catches a lone "+", which would otherwise come out as 0.
    if (text.empty())
    {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so `value` is at most 4294967295 before the next
        // multiplication and the 64-bit sum can't wrap, however long the text is.
        if (value > 4294967295ULL)
        {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::string pause_notice_text(vocab::PauseSource source, std::optional<std::uint32_t> eta_ms)
{
    std::string out(pause_label(source));
    // A remaining time of 0 is still a time and prints "0 мин"; 90000 ms prints "2 мин".
    if (eta_ms)
    {
        out += fmt::format(": {} мин", whole_minutes(*eta_ms));
    }
    return out;
}

std::string_view pause_cause_log_form(PauseCause cause) noexcept
{
    switch (cause)
    {
        case PauseCause::None:
            return "None";
        case PauseCause::Paused:
            return "Some(Paused)";
        case PauseCause::LiftedResumed:
            return "Some(Lifted(Resumed))";
        case PauseCause::LiftedFightEnded:
            return "Some(Lifted(FightEnded))";
    }
    return "None";
}

// Moves Armed to Bound to the default state and returns what changed, or None when the kind stays
// the same. `LiftedResumed` is not produced here, as no page leads to it.
PauseCause update_fight_pause(FightPauseState& pause, const bp::BattlePage* page)
{
    if (page == nullptr)
    {
        return PauseCause::None;
    }
    const std::string& id = bp::fight_id(*page);
    // An armed pause passes over end screens and stays armed, so the last page of an old fight
    // can't bind it.
    if (pause.kind == vocab::FightPause::Armed && shows_fight_in_progress(*page))
    {
        pause = FightPauseState{.kind = vocab::FightPause::Bound, .fight_id = id, .fight_over = false};
        return PauseCause::Paused;
    }
    if (pause.kind != vocab::FightPause::Bound)
    {
        return PauseCause::None;
    }
    if (id != pause.fight_id)
    {
        // Another fight's end screen does not lift the pause; it takes a page of that fight in
        // progress.
        if (shows_fight_in_progress(*page))
        {
            pause = FightPauseState{};
            return PauseCause::LiftedFightEnded;
        }
        return PauseCause::None;
    }
    const auto* settled = std::get_if<bp::Settled>(page);
    // Worked out again on each page of the bound fight, so the mark goes back to false if a later
    // page is not an end screen.
    pause.fight_over = settled != nullptr && is_end_screen(*settled);
    return PauseCause::None;
}

// ---- The clan boss alert ------------------------------------------------------

void send_clan_boss_alert(const ChatLineSender& send, std::string text, const rt::StopToken& stop)
{
    std::string error;
    auto reply = send(std::move(text));
    if (!reply)
    {
        error = "chat command send: " + reply.error();
    }
    else
    {
        // Three failures share one warning: the line could not be queued, the reply came to
        // nothing, or the chat driver answered with an error.
        auto answer = reply->recv(stop);
        if (!answer)
        {
            error = "chat driver dropped the send reply";
        }
        else if (!*answer)
        {
            error = answer->error();
        }
    }
    if (!error.empty())
    {
        common::log::warn(LOG_TARGET, "battle: clan boss-alert send failed: {}", error);
    }
}

// ---- The post-battle self-info waiter ---------------------------------------------

std::string self_info_reply_debug(const plugins::inventory::kinds::SelfInfoReply& reply)
{
    namespace dt = common::debug_text;
    if (const auto* ok = std::get_if<plugins::inventory::kinds::SelfTiredness>(&reply))
    {
        return dt::record("Ok", {{"tiredness", dt::value(ok->percent)}});
    }
    if (const auto* failed = std::get_if<plugins::inventory::kinds::SelfInfoFailed>(&reply))
    {
        return dt::record("Failed", {{"reason", dt::quoted(failed->text)}});
    }
    return "NoSession";
}

void await_post_battle_self_info(
    std::string_view label,
    rt::OneshotReceiver<plugins::inventory::kinds::SelfInfoReply> reply,
    const rt::StopToken& stop)
{
    auto answer = reply.recv(stop);
    if (!answer)
    {
        return;
    }
    common::log::debug(HEAL_TARGET, "heal-elixir: {} self-info → {}", label, self_info_reply_debug(*answer));
}

// ---- The start-delay landing ---------------------------------------------------

std::optional<std::int64_t> landing_error_secs(const TimedResumeRecord& record)
{
    // The target is unsigned, so a value above INT64_MAX has to be refused before the cast below,
    // where it would turn negative.
    if (!record.response_date_secs || !record.target_unix_secs ||
        *record.target_unix_secs > static_cast<std::uint64_t>(INT64_MAX))
    {
        return std::nullopt;
    }
    const auto target = static_cast<std::int64_t>(*record.target_unix_secs);
    const std::int64_t date = *record.response_date_secs;
    // Both are Unix seconds of this era; a difference that does not fit is no landing.
    std::int64_t error = 0;
    // Positive means late: a date of 1005 against a target of 1000 gives 5, and 998 gives -2.
    if (__builtin_sub_overflow(date, target, &error))
    {
        return std::nullopt;
    }
    return error;
}

std::string landing_log_text(const TimedResumeRecord& record, std::optional<std::uint16_t> minute)
{
    const auto or_unknown = [](const auto& value) {
        return value ? fmt::format("{}", *value) : std::string("unknown");
    };
    const auto or_dash = [](const auto& value) {
        return value ? fmt::format("{}", *value) : std::string("—");
    };
    // The values fill the placeholders by position, so a new field needs its label and its
    // argument at the same place in both lists.
    return fmt::format(
        "start-delay landing: min={} err={} src={} gov={} | aim=+{}ms logs={}ms fold={} wake_late={} clock_delta={} "
        "rtt={} queue={} post={}",
        or_unknown(minute),
        or_unknown(landing_error_secs(record)),
        record.provisional ? "fallback" : "log",
        record.start_delay_governs ? "start_delay" : "first_step",
        500,
        record.resolve_ms,
        or_dash(record.delivered_after_ms),
        or_dash(record.preflight_late_ms),
        or_dash(record.clock_offset_ms),
        or_dash(record.resync_rtt_ms),
        or_dash(record.send_after_wake_ms),
        or_dash(record.post_rtt_ms));
}

} // namespace rozuz_ovezoz::plugins::battle::driver_pieces
