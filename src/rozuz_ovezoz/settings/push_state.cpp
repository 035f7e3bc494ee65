#include "rozuz_ovezoz/settings/push_state.hpp"

#include <fmt/format.h>

#include "common/log.hpp"

namespace rozuz_ovezoz::settings::push_state
{

namespace
{

constexpr std::string_view MOVEMENT_TARGET = "rozuz_ovezoz::plugins::movement";

} // namespace

std::string debug_form(const RestoreElixirConfig& config)
{
    return fmt::format(
        "RestoreElixirConfig {{ hp_enabled: {}, hp_threshold: {}, mp_enabled: {}, mp_threshold: {} }}",
        config.hp_enabled,
        config.hp_threshold,
        config.mp_enabled,
        config.mp_threshold);
}

std::string_view profession_name(Profession profession)
{
    return profession == Profession::Lumberjack ? "lumberjack" : "herbalist";
}

std::optional<Profession> effective_profession(const GatherToolState& state)
{
    if (state.override_profession)
    {
        return state.override_profession;
    }
    return state.config ? state.config->profession : std::nullopt;
}

VisibleToolState visible_tool_state(const GatherToolState& state)
{
    const auto profession = effective_profession(state);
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

std::string_view absence_kind_name(MovementAbsenceKind kind)
{
    return kind == MovementAbsenceKind::RevealScroll ? "RevealScroll" : "Shovel";
}

void lift_absence_latches(PushState& state, std::string_view reason)
{
    const bool reveal = state.reveal_scroll_absent.exchange(false);
    const bool shovel = state.shovel_absent.exchange(false);
    if (reveal)
    {
        common::log::info(MOVEMENT_TARGET, "movement: RevealScroll absence latch lifted ({})", reason);
    }
    if (shovel)
    {
        common::log::info(MOVEMENT_TARGET, "movement: Shovel absence latch lifted ({})", reason);
    }
}

} // namespace rozuz_ovezoz::settings::push_state
