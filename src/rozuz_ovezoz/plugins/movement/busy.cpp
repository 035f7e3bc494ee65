/*
 * Answers three questions about the shared movement state, each from one read of the record: two
 * sort its phase into resting or not, the third turns a deadline into seconds.
 */
#include "rozuz_ovezoz/plugins/movement/busy.hpp"

#include <type_traits>
#include <variant>

namespace rozuz_ovezoz::plugins::movement::busy
{

bool movement_is_busy(const MovementRecord& movement)
{
    namespace ph = ruzad_ived::plugins::movement::driver::state::phase;
    return std::visit(
        []<class P>(const P&) {
            return !(
                std::is_same_v<P, ph::Idle> || std::is_same_v<P, ph::Planned> || std::is_same_v<P, ph::PausedEvent> ||
                std::is_same_v<P, ph::PausedOffMap> || std::is_same_v<P, ph::WaitingOrigin> ||
                std::is_same_v<P, ph::Arrived> || std::is_same_v<P, ph::Error>);
        },
        *read_movement_state(movement));
}

bool movement_walk_active(const MovementRecord& movement)
{
    return ruzad_ived::plugins::movement::driver::state::walk_under_way(*read_movement_state(movement));
}

std::optional<std::uint64_t> map_cooldown_seconds_left(const MovementRecord& movement, std::uint64_t now_ms)
{
    const auto deadline = map_cooldown_active(movement, now_ms);
    if (!deadline)
    {
        return std::nullopt;
    }
    // The added 999 rounds up: 1 ms left gives 1, 1000 ms gives 1, 1001 ms gives 2. The
    // subtraction is unsigned, so it needs a deadline not before `now_ms`.
    return (*deadline - now_ms + 999) / 1000;
}

} // namespace rozuz_ovezoz::plugins::movement::busy
