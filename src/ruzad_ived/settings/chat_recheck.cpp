/*
 * Postpones the next recheck, clamping on overflow so that a huge delay cannot wrap round to an
 * early time.
 */
#include "ruzad_ived/settings/chat_recheck.hpp"

#include <algorithm>
#include <limits>

namespace ruzad_ived::settings::chat_recheck
{

void defer_chat_recheck(RecheckState& state, std::uint64_t delay_secs, std::uint64_t now_ms)
{
    state.confirmed_player.reset();
    std::uint64_t delay_ms = 0;
    std::uint64_t candidate = 0;
    if (__builtin_mul_overflow(delay_secs, std::uint64_t{1000}, &delay_ms) ||
        __builtin_add_overflow(delay_ms, now_ms, &candidate))
    {
        candidate = std::numeric_limits<std::uint64_t>::max();
    }
    // With 5000 stored, a 2 s delay at 1000 gives 3000, so 5000 stays.
    state.not_before_ms = std::max(state.not_before_ms, candidate);
}

} // namespace ruzad_ived::settings::chat_recheck
