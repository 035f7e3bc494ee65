#include "rozuz_ovezoz/sequences/readers.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/battle/battle.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"

namespace rozuz_ovezoz::sequences::readers
{

namespace
{

using ruzad_ived::page::PageKind;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace bv = ruzad_ived::plugins::battle;

constexpr std::string_view BATTLE_STATE_SLOT = "BattleStatePayload";
constexpr std::string_view TRIP_TARGET = "rozuz_ovezoz::trip";
constexpr int LIMIT_MINUTES = 15;

bool is_battle(const std::optional<PageKind>& page)
{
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
    namespace graph = ruzad_ived::plugins::movement::map::graph;
    const std::optional<ruzad_ived::page::MapPage> page =
        *util::read_named(ports.movement->map_page, engine::records::MAP_PAGE_SLOT);
    if (!page)
    {
        return std::nullopt;
    }
    const auto [x, y] = page->current_pos;
    if (x >= graph::GRID_WIDTH || y >= graph::GRID_HEIGHT)
    {
        return std::nullopt;
    }
    const auto tiles = *util::read_named(ports.movement->map.graph, plugins::movement::map_store::MAP_STATE_SLOT);
    const std::size_t index = std::size_t{x} + std::size_t{y} * graph::GRID_WIDTH;
    if (!tiles || index >= tiles->tiles.size())
    {
        return std::nullopt;
    }
    return tiles->tiles[index].id;
}

std::optional<std::string> player_state_tile(const ports::SequencePorts& ports)
{
    return player_state::tile_label(proxy_state::snapshot_player_state(*ports.proxy_state));
}

std::optional<ActionWait> battle_wait_status(const ports::SequencePorts& ports)
{
    if (rozuz_ovezoz::records::services::is_captcha_active(*ports.modifiers))
    {
        return wait::Captcha{};
    }
    auto& proxy = *ports.proxy_state;
    if (!is_battle(proxy_state::current_page_kind(proxy)) && !is_battle(proxy_state::session_page_kind(proxy)))
    {
        const bool dig = std::holds_alternative<ms::phase::PausedDig>(
            *util::read_named(ports.movement->state, engine::records::MOVEMENT_STATE_SLOT));
        return dig ? std::optional<ActionWait>(wait::RouteAwaitsDig{}) : std::nullopt;
    }
    const auto key = plugins::battle::page_slot::current_fight_key(ports.battle->page, proxy);
    if (!key)
    {
        return wait::InBattle{};
    }
    const auto deadline = plugins::battle::pending_deadline_for(ports.battle->settle_deadline, *key);
    if (!deadline)
    {
        return wait::InBattle{};
    }
    const bv::BattlePhase phase = util::read_named(ports.battle->state, BATTLE_STATE_SLOT)->phase;
    if (std::holds_alternative<bv::phase::WaitingRegen>(phase))
    {
        return wait::BattleEndsItself{*deadline, wait::SelfEndCause::Regen};
    }
    if (std::holds_alternative<bv::phase::WaitingFinishDelay>(phase))
    {
        return wait::BattleEndsItself{*deadline, wait::SelfEndCause::FinishDelay};
    }
    return wait::InBattle{};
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
    return fmt::format("бой не завершился за {} мин", LIMIT_MINUTES);
}

bool trip_start_blocked(const ports::SequencePorts& ports, std::string_view label)
{
    const bool seq_busy = ports.sequences->running.load();
    const bool idle =
        ports.character_idle() &&
        !engine::records::map_cooldown_active(*ports.movement, proxy_state::request_window::unix_now_ms());
    const bool blocked = !(idle && !seq_busy);
    if (blocked && common::log::enabled(common::log::Level::Debug, TRIP_TARGET))
    {
        common::log::debug(TRIP_TARGET, "{} held (seq_busy={}, lab_resume={}, idle={})", label, seq_busy, false, idle);
    }
    return blocked;
}

bool cancel_walk_for_sequence(const ports::SequencePorts& ports, SequenceRun& run, std::string_view text)
{
    auto sent = event_sender::try_send_event(ports.movement->events.sender, ms::MovementEvent(ms::event::Cancel{}));
    if (!sent)
    {
        plugins::movement::route_watch::clear_route_watch(ports.movement->route_watch);
        return false;
    }
    if (run.phase != SequencePhase::Running || run.detail != text)
    {
        run.phase = SequencePhase::Running;
        run.detail = std::string(text);
        control::publish_sequences_state(ports, run);
    }
    return true;
}

} // namespace rozuz_ovezoz::sequences::readers
