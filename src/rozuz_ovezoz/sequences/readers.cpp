/*
 * Answers what holds the character up at this moment by combining the proxy's page kinds, the
 * captcha flag, the route and the fight's own end into one optional wait. The two text functions
 * turn such a wait into the run's detail or its time-out message. The trip check is separate and
 * yields only a yes or no from the runner, the character and the map cooldown.
 */
#include "rozuz_ovezoz/sequences/readers.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"

namespace rozuz_ovezoz::sequences::readers
{

namespace
{

using ruzad_ived::page::PageKind;

constexpr std::string_view TRIP_TARGET = "rozuz_ovezoz::trip";
// Only fills the messages here; none of these functions measures the time.
constexpr int LIMIT_MINUTES = 15;

bool is_battle(const std::optional<PageKind>& page)
{
    // An unknown page counts as no battle.
    return page && page->variant == PageKind::Variant::Battle;
}

} // namespace

CharacterWhereabouts locate_character(const ports::SequencePorts& ports)
{
    const auto page = proxy_state::current_page_kind(*ports.proxy_state);
    return CharacterWhereabouts{
        .map_page_tile = map_page_tile(ports),
        .player_tile = player_state_tile(ports),
        .on_map_page = page && page->variant == PageKind::Variant::Map,
    };
}

std::optional<std::string> map_page_tile(const ports::SequencePorts& ports)
{
    return ports.map_page_tile();
}

std::optional<std::string> player_state_tile(const ports::SequencePorts& ports)
{
    return stores::player_state::tile_label(proxy_state::snapshot_player_state(*ports.proxy_state));
}

std::optional<ActionWait> battle_wait_status(const ports::SequencePorts& ports)
{
    // The order ranks the waits: a captcha hides a fight, and a fight hides a route held at a dig.
    if (rozuz_ovezoz::records::services::is_captcha_active(*ports.modifiers))
    {
        return wait::Captcha{};
    }
    auto& proxy = *ports.proxy_state;
    // Either page kind showing a battle is enough; both must show something else before the
    // character counts as out of the fight.
    if (!is_battle(proxy_state::current_page_kind(proxy)) && !is_battle(proxy_state::session_page_kind(proxy)))
    {
        return ports.route_awaits_dig() ? std::optional<ActionWait>(wait::RouteAwaitsDig{}) : std::nullopt;
    }
    const auto ends = ports.fight_self_end();
    // Without a deadline the fight waits on the player, so the wait carries no time.
    if (!ends)
    {
        return wait::InBattle{};
    }
    return wait::BattleEndsItself{
        ends->deadline,
        ends->finish_delay ? wait::SelfEndCause::FinishDelay : wait::SelfEndCause::Regen};
}

std::string_view wait_detail_text(const ActionWait& wait)
{
    if (std::holds_alternative<wait::Captcha>(wait))
    {
        return "Решите капчу в игровом окне";
    }
    if (std::holds_alternative<wait::InBattle>(wait))
    {
        return "Идёт бой — завершите его";
    }
    if (const auto* ends = std::get_if<wait::BattleEndsItself>(&wait))
    {
        return ends->after == wait::SelfEndCause::FinishDelay ? "Бой завершится сам после паузы перед завершением"
                                                              : "Бой завершится сам после восстановления HP/MP";
    }
    // RouteAwaitsDig is the one alternative left. A new kind of wait would silently get this text
    // unless it is tested above.
    return "Маршрут ждёт раскопок — нажмите «Продолжить»";
}

std::string wait_limit_text(const ActionWait& wait)
{
    if (std::holds_alternative<wait::Captcha>(wait))
    {
        return fmt::format("капча не решена за {} мин", LIMIT_MINUTES);
    }
    if (std::holds_alternative<wait::RouteAwaitsDig>(wait))
    {
        return fmt::format("маршрут ждёт раскопок дольше {} мин", LIMIT_MINUTES);
    }
    // Both battle waits share this text, whether or not the fight would end by itself.
    return fmt::format("бой не завершился за {} мин", LIMIT_MINUTES);
}

bool trip_start_blocked(const ports::SequencePorts& ports, std::string_view label)
{
    // `running` stays set through a pause, so a paused sequence holds a trip back as well.
    const bool seq_busy = ports.sequences->running.load();
    const bool idle = ports.character_idle() && !ports.map_cooldown_active();
    const bool blocked = !(idle && !seq_busy);
    if (blocked && common::log::enabled(common::log::Level::Debug, TRIP_TARGET))
    {
        common::log::debug(TRIP_TARGET, "{} held (seq_busy={}, lab_resume={}, idle={})", label, seq_busy, false, idle);
    }
    return blocked;
}

} // namespace rozuz_ovezoz::sequences::readers
