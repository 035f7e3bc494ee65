/*
 * Keeps the gathering tool state in step with the equips. The main path is apply_tool_outcome:
 * under one lock it changes what is owed, the failure count, the time of the next try and the set
 * of missing professions, and it takes a picture of the visible state before and after. The event
 * and the chat line go out once the lock is released, from those pictures and a text built inside.
 * tool_missing reads the same state under the same lock, while record_spent updates the
 * character's spent journal and leaves the latch alone.
 */
#include "rozuz_ovezoz/plugins/gathering/tool/latch.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/spent.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/checks.hpp"

namespace rozuz_ovezoz::plugins::gathering::tool
{

namespace
{

namespace ps = plugins::gathering::push_state;
using kinds::Profession;

bool herbalist(Profession profession)
{
    // The two-way choices below rest on this test, so a profession other than Herbalist is worded
    // and counted as a lumberjack.
    return profession == Profession::Herbalist;
}

gathering::spent::GatheringProfession spent_profession(Profession profession)
{
    return herbalist(profession) ? gathering::spent::GatheringProfession::Herbalist
                                 : gathering::spent::GatheringProfession::Lumberjack;
}

std::string_view profession_word(Profession profession)
{
    return herbalist(profession) ? "Травник" : "Лесоруб";
}

std::string_view setting_name(Profession profession)
{
    return herbalist(profession) ? "Надевать серп" : "Надевать топор";
}

} // namespace

std::string failure_chat_text(Profession profession, std::string_view text)
{
    return fmt::format(
        "{}: не удалось надеть инструмент {} раза подряд ({}) — «{}» приостановлено до изменения настроек.",
        profession_word(profession),
        FAILURE_LIMIT,
        text,
        setting_name(profession));
}

std::string absence_chat_text(Profession profession)
{
    return fmt::format(
        "{}: в рюкзаке нет ни одного {} из списка — «{}» приостановлено. Снова заработает, когда вы откроете "
        "инвентарь или измените настройки.",
        profession_word(profession),
        herbalist(profession) ? "серпа" : "топора",
        setting_name(profession));
}

bool ToolLatch::tool_missing(Profession profession)
{
    // The lock lives for this one expression, so the answer may be out of date as soon as it is
    // returned.
    return locks::lock_named(ports_.push_state->gather_tool, ps::GATHER_TOOL_SLOT)->missing.contains(profession);
}

void ToolLatch::record_spent(Profession profession, std::string_view name, std::string_view uid)
{
    (void)rozuz_ovezoz::records::journal::update_stats(
        gathering::spent::gathering_spent(),
        ports_.records,
        [&](gathering::spent::GatheringSpent& r) {
            return gathering::spent::note_tool_taken(r, spent_profession(profession), name, uid);
        });
}

void ToolLatch::apply_tool_outcome(Profession profession, const kinds::ToolEquipOutcome& outcome)
{
    std::optional<std::string> chat;
    ps::VisibleToolState before;
    ps::VisibleToolState after;
    {
        auto state = locks::lock_named(ports_.push_state->gather_tool, ps::GATHER_TOOL_SLOT);
        before = ps::visible_tool_state(*state);
        std::visit(
            [&](const auto& got) {
                using T = std::decay_t<decltype(got)>;
                if constexpr (std::is_same_v<T, kinds::ToolEquipped>)
                {
                    // Only a matching debt is cleared: equipping one profession's tool leaves the
                    // other profession's tool owed.
                    if (state->owed == profession)
                    {
                        state->owed.reset();
                    }
                    // The count is shared by the professions, so a success with either tool starts
                    // the run of failures again from 0.
                    state->attempts = 0;
                    state->last_error.reset();
                    state->equip_due_ms = 0;
                    // A doll check begun before the equip read the old doll.
                    ++state->generation;
                    common::log::info(LOG_TARGET, "gathering tool: «{}» on the doll", got.name);
                }
                else if constexpr (std::is_same_v<T, kinds::ToolNothingToEquip>)
                {
                    if (state->owed == profession)
                    {
                        state->owed.reset();
                    }
                    // Absence is not a failure: the attempts and the retry time stay as they are,
                    // and later equips of this profession are answered from this set.
                    state->missing.insert(profession);
                    common::log::info(
                        LOG_TARGET,
                        "gathering tool: no listed {} tool carried — latched",
                        ps::profession_name(profession));
                    chat = absence_chat_text(profession);
                }
                else if constexpr (std::is_same_v<T, kinds::ToolBattle>)
                {
                    // A fight leaves the debt and the failure count untouched and moves the next
                    // try to 10 seconds from now.
                    state->equip_due_ms = ports_.now_ms() + FIGHT_RETRY_MS;
                    common::log::info(LOG_TARGET, "gathering tool: a fight broke into the equip — retrying after it");
                }
                else
                {
                    ++state->attempts;
                    state->last_error = got.text;
                    state->equip_due_ms = ports_.now_ms() + FAILURE_RETRY_MS;
                    common::log::warn(
                        LOG_TARGET,
                        "gathering tool: equip failed ({}/{}) — {}",
                        state->attempts,
                        FAILURE_LIMIT,
                        got.text);
                    // Testing for equality sends the line once per run of failures: the third one
                    // speaks, a fourth in the same run stays quiet.
                    if (state->attempts == FAILURE_LIMIT)
                    {
                        chat = failure_chat_text(profession, got.text);
                    }
                }
            },
            outcome);
        after = ps::visible_tool_state(*state);
    }
    // The block above has released the lock, so a sink that turns back to the latch cannot
    // deadlock on it.
    emit_tool_change(*ports_.sink, before, after);
    if (chat && ports_.chat_line)
    {
        ports_.chat_line(*chat);
    }
}

} // namespace rozuz_ovezoz::plugins::gathering::tool
