/*
 * Turns the stored "gathering" section into a tool config and swaps it into the shared tool state
 * only when it differs from the one held there. A swap also drops the failure count, last error
 * and absence marks gathered under the old config. The visible state is captured before and after
 * under one hold of the lock, and the ports are called once it is released, so a port may lock the
 * same slot itself.
 */
#include "rozuz_ovezoz/plugins/gathering/settings_push.hpp"

#include <optional>
#include <utility>

#include "ruzad_ived/plugins/gathering/settings/gathering_tools.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::gathering::settings_push
{

namespace defaults = ruzad_ived::settings::defaults;

namespace
{

namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace ps = plugins::gathering::push_state;
using nlohmann::json;

// Exactly one switch must be on. Lumberjack on with herbalist off gives Lumberjack, while both on
// name no single profession and count the same as both off.
std::optional<ps::Profession> gathering_profession(const json& section)
{
    const json& auto_equip = rules::object_at(section, "autoEquip");
    const bool lumberjack = rules::switch_at(auto_equip, "lumberjack", defaults::GATHERING_AUTO_EQUIP_LUMBERJACK);
    const bool herbalist = rules::switch_at(auto_equip, "herbalist", defaults::GATHERING_AUTO_EQUIP_HERBALIST);
    if (lumberjack == herbalist)
    {
        return std::nullopt;
    }
    return lumberjack ? ps::Profession::Lumberjack : ps::Profession::Herbalist;
}

} // namespace

void push_gathering_tool(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    namespace tools = ruzad_ived::plugins::gathering::settings::gathering_tools;
    auto found = plugins.find("gathering");
    const json* section = found != plugins.end() ? &found->second : nullptr;
    ps::GatherToolConfig config{
        .profession = gathering_profession(rules::section(plugins, "gathering")),
        .axes = tools::read_gathering_tool_list(section, "axes"),
        .knives = tools::read_gathering_tool_list(section, "knives"),
    };
    ps::VisibleToolState before;
    ps::VisibleToolState after;
    // A new automatic profession has its doll checked at once.
    std::optional<ps::Profession> check;
    {
        auto state = rozuz_ovezoz::locks::lock_named(ports.push_state->gather_tool, ps::GATHER_TOOL_SLOT);
        before = ps::visible_tool_state(*state);
        // Pushing equal settings again changes nothing here, so it does not reopen equips that
        // stopped after repeated failures.
        if (state->config != config)
        {
            // Must be read before `missing` is cleared below, since it decides whether a recheck
            // is needed.
            const bool had_missing = !state->missing.empty();
            const auto old_effective = ps::effective_profession(*state);
            state->config = std::move(config);
            state->missing.clear();
            state->attempts = 0;
            state->last_error.reset();
            state->equip_due_ms = 0;
            const auto new_effective = ps::effective_profession(*state);
            // A debt belongs to the profession in force. If only the axe list changes while
            // Lumberjack stays in force, an owed axe stays owed and starts again with zero
            // attempts.
            if (new_effective != old_effective)
            {
                state->owed.reset();
            }
            if (new_effective && new_effective != old_effective)
            {
                check = new_effective;
            }
            else if (had_missing)
            {
                // The absence latch was just emptied: the next look checks the doll.
                state->recheck_on_look = true;
            }
        }
        after = ps::visible_tool_state(*state);
    }
    ports.tool_changed(before, after);
    if (check)
    {
        ports.start_tool_check(*check);
    }
}

} // namespace rozuz_ovezoz::plugins::gathering::settings_push
