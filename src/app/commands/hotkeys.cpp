/*
 * Carries out the action bound to a pressed key. run_hotkey looks the key up in the saved
 * bindings, checks that the character is free if the action needs it, and has hotkey_plan build an
 * action sequence of at most one step. A plan with a step is handed to the sequence runner; a plan
 * without one stands for reloading the game frame. Labels and switch states are read from the
 * player's settings while the plan is built.
 */
#include "app/commands/hotkeys.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"
#include "ruzad_ived/plugins/hotkeys/hotkeys.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

namespace keldmark_lib::commands::hotkeys
{

namespace
{

using command::Answer;
namespace hk = ruzad_ived::plugins::hotkeys;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace texts = ruzad_ived::plugins::sequences::texts;

// Where each automation keeps its state: section, then the key path.
struct SwitchPlace
{
    std::string_view section;
    std::string_view object; // empty: the key sits in the section itself
    std::string_view key;
};

// The row order must follow the numeric values of AutoTarget, because toggled_state uses the
// target as an index. A new target needs its row at the matching place.
constexpr SwitchPlace SWITCHES[] = {
    {"battle", "", "autoBattle"},
    {"movement", "island", "enabled"},
    {"hunt", "", "autoHunt"},
    {"fishing", "", "autoFish"},
    {"mine", "", "autoMine"},
    {"doctor", "", "turbo"},
};

// The negation of the stored switch; on when it is missing or not a boolean.
bool toggled_state(rozuz_ovezoz::settings::PlayerSettings& settings, hk::AutoTarget target)
{
    const auto& place = SWITCHES[static_cast<std::size_t>(target)];
    // Held in a local because the pointer below walks inside it.
    const auto section = rozuz_ovezoz::settings::read_player_section(settings, place.section);
    const nlohmann::json* at = section ? &*section : nullptr;
    // Walks at most two levels. For movement it goes through island to enabled; for battle the
    // object is empty and skipped, so autoBattle is looked up in the section itself.
    for (const auto step : {place.object, place.key})
    {
        if (step.empty())
        {
            continue;
        }
        if (at == nullptr || !at->is_object())
        {
            return true;
        }
        const auto found = at->find(step);
        at = found == at->end() ? nullptr : &*found;
    }
    // A stored true gives false and a stored false gives true. A missing key or another type, such
    // as the text "true", counts as off and so gives true.
    return at == nullptr || !at->is_boolean() || !at->get<bool>();
}

std::string set_label(rozuz_ovezoz::settings::PlayerSettings& settings, const std::string& set_id)
{
    const auto section = rozuz_ovezoz::settings::read_player_section(settings, "consumable_sets");
    // A missing section is passed as a null pointer. An id that is not in the parsed list changes
    // only the label: the plan still carries the set's step.
    const auto sets = ruzad_ived::plugins::consumable_sets::settings::consumable_sets::parse_consumable_sets(
        section ? &*section : nullptr);
    const auto found = std::ranges::find(
        sets,
        set_id,
        &ruzad_ived::plugins::consumable_sets::settings::consumable_sets::ConsumableSet::id);
    return found == sets.end() ? std::string("Сет: (удалён)") : "Сет: " + found->name;
}

// The plan's label and its one step; none for the frame reload.
std::pair<std::string, std::optional<seq::ActionStep>> planned(
    rozuz_ovezoz::settings::PlayerSettings& settings,
    const hk::HotkeyAction& action)
{
    // The return type is written out because the branches return braced lists, from which a lambda
    // cannot deduce one.
    return std::visit(
        [&](const auto& one) -> std::pair<std::string, std::optional<seq::ActionStep>> {
            using T = std::decay_t<decltype(one)>;
            if constexpr (std::is_same_v<T, hk::UseItem>)
            {
                std::string label = texts::consumable_display_name(one.item);
                // The count is shown from two up: a count of 3 adds " ×3" to the name, a count of
                // 1 adds nothing. The step carries the count in either case.
                if (one.count >= 2)
                {
                    label += fmt::format(" ×{}", one.count);
                }
                return {std::move(label), seq::UseItem{.item = one.item, .count = one.count}};
            }
            else if constexpr (std::is_same_v<T, hk::UseSet>)
            {
                return {set_label(settings, one.set_id), seq::UseSet{.deadline = std::nullopt, .set_id = one.set_id}};
            }
            else if constexpr (std::is_same_v<T, hk::UseAbility>)
            {
                const auto ability = static_cast<std::uint8_t>(one.ability);
                return {std::string(texts::ability_name(ability)), seq::UseAbility{.ability = ability}};
            }
            else if constexpr (std::is_same_v<T, hk::EquipComplect>)
            {
                return {"Комплект: " + one.name, seq::EquipComplect{.name = one.name}};
            }
            else if constexpr (std::is_same_v<T, hk::ToggleAuto>)
            {
                const auto feature = static_cast<std::uint8_t>(one.target);
                // The wanted state is fixed when the plan is built. The step says on or off and
                // not "flip", so a change of the setting before it runs does not alter what it
                // asks for.
                return {
                    std::string(texts::toggle_feature_name(feature)),
                    seq::Toggle{.on = toggled_state(settings, one.target), .feature = feature}};
            }
            else
            {
                // Takes every action type not named above, and its missing step is what run_hotkey
                // reads as a reload. A new action type needs its own branch, or its key would
                // reload the game.
                return {std::string("Перезагрузить игру"), std::nullopt};
            }
        },
        action);
}

// Item, set, ability and complect wait for a character free to act.
bool needs_free_character(const hk::HotkeyAction& action)
{
    // Written as an exclusion, so a newly added action type waits for a free character unless it
    // is listed here.
    return !std::holds_alternative<hk::ToggleAuto>(action) && !std::holds_alternative<hk::ReloadGame>(action);
}

Answer run_hotkey(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    const std::string& key = call.text("key");
    // The bindings are read again on each press, so a changed binding holds from the next one.
    const auto section = rozuz_ovezoz::settings::read_player_section(*ports.player_settings, "hotkeys");
    const auto bindings = hk::parse_hotkey_bindings(section ? &*section : nullptr);
    const auto binding = std::ranges::find(bindings, key, &hk::HotkeyBinding::key);
    // A key without a binding is no error: the answer is null and nothing is started. If a key is
    // bound twice in the list, the first binding is used.
    if (binding == bindings.end())
    {
        return nlohmann::ordered_json(nullptr);
    }
    if (needs_free_character(binding->action))
    {
        // Comes before the plan is built and logged, so a refused press leaves no log line from
        // here and starts nothing.
        if (auto refusal = rozuz_ovezoz::proxy::readiness::ensure_free_to_act(ports.readiness, "hotkey"))
        {
            return std::unexpected(std::move(*refusal));
        }
    }
    auto plan = hotkey_plan(*ports.player_settings, key, binding->action);
    common::log::info(LOG_TARGET, "hotkey {}: «{}»", key, plan.name);
    // An empty plan comes only from the reload action. It must be caught before start_sequence and
    // asks for a fresh frame instead.
    if (plan.steps.empty())
    {
        auto& proxy = *ports.proxy_state;
        rozuz_ovezoz::events::frame_reload::request_frame_reload(
            rozuz_ovezoz::events::frame_reload::FrameReloadPorts{*ports.sink, proxy.frame_link, proxy.page_load_epoch},
            "hotkey",
            rozuz_ovezoz::events::frame_reload::FrameReloadKind::Fresh);
        return nlohmann::ordered_json(nullptr);
    }
    auto started = rozuz_ovezoz::sequences::control::start_sequence(*ports.sequences, std::move(plan), std::nullopt);
    if (!started)
    {
        return std::unexpected(std::move(started.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

constexpr declared::Arg RUN_ARGS[] = {{.key = "key", .type = declared::Type::Text}};

constexpr declared::Command COMMANDS[] = {
    {"run_hotkey", declared::Needs::ManualAction, RUN_ARGS, run_hotkey},
};

} // namespace

std::span<const declared::Command> hotkey_commands()
{
    return COMMANDS;
}

// Defined outside the unnamed namespace, unlike the helpers it calls, and run_hotkey above uses it
// before this point.
seq::ActionSequence hotkey_plan(
    rozuz_ovezoz::settings::PlayerSettings& settings,
    std::string_view key,
    const hk::HotkeyAction& action)
{
    auto [label, step] = planned(settings, action);
    seq::ActionSequence plan;
    // The key becomes part of the id, so key F5 gives "hotkey:F5" and plans of different keys can
    // be told apart.
    plan.id = "hotkey:" + std::string(key);
    plan.name = std::move(label);
    // Without a step the list stays empty, which is the sign for a frame reload.
    if (step)
    {
        plan.steps.push_back(std::move(*step));
    }
    // A hotkey's plan may start inside a paused run.
    plan.quiet = true;
    return plan;
}

} // namespace keldmark_lib::commands::hotkeys
