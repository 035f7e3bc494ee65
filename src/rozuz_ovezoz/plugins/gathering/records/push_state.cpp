/*
 * Works out what the gathering tool shows from the state the push keeps. One choice of profession
 * is made first, and both flags are then judged against it.
 */
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"

namespace rozuz_ovezoz::plugins::gathering::push_state
{

std::string_view profession_name(Profession profession)
{
    return profession == Profession::Lumberjack ? "lumberjack" : "herbalist";
}

std::optional<Profession> effective_profession(const GatherToolState& state)
{
    // The override wins even over a configuration that names another profession.
    if (state.override_profession)
    {
        return state.override_profession;
    }
    return state.config ? state.config->profession : std::nullopt;
}

VisibleToolState visible_tool_state(const GatherToolState& state)
{
    const auto profession = effective_profession(state);
    // Each flag needs a profession first: without one, an empty `owed` would equal the empty
    // choice and read as owed. The error stays hidden for up to two attempts and shows from the
    // third.
    return VisibleToolState{
        .profession = profession,
        .owed = profession.has_value() && state.owed == profession,
        .missing = profession.has_value() && state.missing.contains(*profession),
        .error = state.attempts >= 3 ? state.last_error : std::nullopt,
    };
}

void to_json(nlohmann::json& out, const VisibleToolState& state)
{
    out = nlohmann::json{
        {"profession", state.profession ? nlohmann::json(profession_name(*state.profession)) : nlohmann::json()},
        {"owed", state.owed},
        {"missing", state.missing},
        {"error", state.error ? nlohmann::json(*state.error) : nlohmann::json()},
    };
}

} // namespace rozuz_ovezoz::plugins::gathering::push_state
