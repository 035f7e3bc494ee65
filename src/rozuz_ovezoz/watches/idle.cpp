#include "rozuz_ovezoz/watches/idle.hpp"

#include <type_traits>
#include <variant>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/battle/battle.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace rozuz_ovezoz::engine::idle
{

namespace
{

namespace ds = stores::driver_states;
using ruzad_ived::page::PageKind;

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::engine";

bool craft_busy(records::CraftRecord& craft)
{
    const auto payload = *util::read_named(craft.state, records::CRAFT_STATE_SLOT);
    if (!payload)
    {
        return false;
    }
    switch (payload->status())
    {
        case ds::CraftStatus::processing:
        case ds::CraftStatus::applying:
        case ds::CraftStatus::cooldown:
        case ds::CraftStatus::finishing:
            return true;
        case ds::CraftStatus::idle:
        case ds::CraftStatus::retrying:
            return false;
    }
    return false;
}

bool fishing_busy(records::FishingRecord& fishing)
{
    const auto payload = *util::read_named(fishing.state, records::FISHING_STATE_SLOT);
    if (!payload)
    {
        return false;
    }
    switch (payload->status)
    {
        case ds::FishingStatus::verifying_rod:
        case ds::FishingStatus::equipping:
        case ds::FishingStatus::opening_dialog:
        case ds::FishingStatus::awaiting_pick:
        case ds::FishingStatus::drinking:
        case ds::FishingStatus::casting:
        case ds::FishingStatus::cooldown:
            return true;
        case ds::FishingStatus::off:
        case ds::FishingStatus::idle:
        case ds::FishingStatus::too_tired:
        case ds::FishingStatus::retrying:
            return false;
    }
    return false;
}

bool mine_busy(rozuz_ovezoz::plugins::mines::record::MineRecord& mine)
{
    const ds::MineState state = *util::read_named(mine.state, rozuz_ovezoz::plugins::mines::record::MINE_STATE_SLOT);
    return state != ds::MineState::Idle && state != ds::MineState::Planned;
}

bool page_has_inventory(proxy_state::ProxyState& state)
{
    return *util::lock_named(state.current_page_has_inventory, proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY);
}

} // namespace

bool automation_is_busy(
    records::CraftRecord& craft,
    records::FishingRecord& fishing,
    rozuz_ovezoz::plugins::mines::record::MineRecord& mine)
{
    return craft_busy(craft) || fishing_busy(fishing) || mine_busy(mine);
}

bool movement_is_busy(const records::MovementRecord& movement)
{
    namespace ph = ruzad_ived::plugins::movement::driver::state::phase;
    return std::visit(
        []<class P>(const P&) {
            return !(
                std::is_same_v<P, ph::Idle> || std::is_same_v<P, ph::Planned> || std::is_same_v<P, ph::PausedEvent> ||
                std::is_same_v<P, ph::PausedOffMap> || std::is_same_v<P, ph::WaitingOrigin> ||
                std::is_same_v<P, ph::Arrived> || std::is_same_v<P, ph::Error>);
        },
        *util::read_named(movement.state, records::MOVEMENT_STATE_SLOT));
}

bool is_character_idle(const IdlePorts& ports)
{
    const auto page = proxy_state::current_page_kind(*ports.state);
    if (page && page->variant == PageKind::Variant::Battle)
    {
        return false;
    }
    return plugins::battle::battle_is_idle(*ports.battle) &&
           !automation_is_busy(*ports.craft, *ports.fishing, *ports.mine) && !movement_is_busy(*ports.movement) &&
           ports.state->requests_in_flight.load() == 0;
}

bool inventory_ready(proxy_state::ProxyState& state, rozuz_ovezoz::records::services::ActiveModifiers& modifiers)
{
    return page_has_inventory(state) && !rozuz_ovezoz::records::services::is_captcha_active(modifiers);
}

bool sequence_running(records::SequencesRecord& sequences)
{
    // True from a start's acceptance until the runner ends the run, paused or not.
    return sequences.running.load();
}

std::string_view page_kind_lower_name(PageKind::Variant kind)
{
    return proxy_state::page_kind_name(kind);
}

std::string busy_text_battle(const IdlePorts& ports, std::string_view action_label)
{
    if (common::log::enabled(common::log::Level::Warn, LOG_TARGET))
    {
        const auto page = proxy_state::current_page_kind(*ports.state);
        const bool captcha = rozuz_ovezoz::records::services::is_captcha_active(*ports.modifiers);
        const bool has_inventory = page_has_inventory(*ports.state);
        common::log::warn(
            LOG_TARGET,
            "{}: blocked — hard block (page={}, captcha={}, has_inv={})",
            action_label,
            page ? page_kind_lower_name(page->variant) : std::string_view("none"),
            captcha,
            has_inventory);
    }
    return std::string(HARD_BLOCK_TEXT);
}

std::optional<std::uint64_t> map_cooldown_seconds_left(const records::MovementRecord& movement, std::uint64_t now_ms)
{
    const auto deadline = records::map_cooldown_active(movement, now_ms);
    if (!deadline)
    {
        return std::nullopt;
    }
    return (*deadline - now_ms + 999) / 1000;
}

std::string busy_text_cooldown(const IdlePorts& ports, std::string_view action_label)
{
    if (common::log::enabled(common::log::Level::Warn, LOG_TARGET))
    {
        const auto left = map_cooldown_seconds_left(*ports.movement, proxy_state::request_window::unix_now_ms());
        const auto state = ruzad_ived::plugins::movement::driver::state::state_name(
            *util::read_named(ports.movement->state, records::MOVEMENT_STATE_SLOT));
        common::log::warn(
            LOG_TARGET,
            "{}: blocked — on cooldown / mid-walk (map_cooldown={}s, movement_state={})",
            action_label,
            common::debug_text::value(left),
            state);
    }
    return std::string(COOLDOWN_TEXT);
}

} // namespace rozuz_ovezoz::engine::idle
