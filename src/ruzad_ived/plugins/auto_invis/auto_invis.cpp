#include "ruzad_ived/plugins/auto_invis/auto_invis.hpp"

namespace ruzad_ived::plugins::auto_invis
{

std::vector<InvisEffect> pick_invis_item(InvisChoiceState& state, std::uint8_t flag)
{
    for (const std::string& candidate : state.candidates)
    {
        if (state.excluded.contains(candidate))
        {
            continue;
        }
        // Saturates: a counter at its top keeps numbering the last attempt.
        if (state.attempts < UINT32_MAX)
        {
            ++state.attempts;
        }
        state.state = PENDING;
        state.flag = flag;
        state.pending_attempt = state.attempts;
        state.pending = candidate;
        return {UseItem{candidate, state.attempts}};
    }
    state.state = IDLE;
    return {};
}

} // namespace ruzad_ived::plugins::auto_invis
