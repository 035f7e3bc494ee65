/*
 * Answers the hunt commands from two sources: the status object kept in the engine's hunt state,
 * and the hunt journal read through the engine's record ports. The table near the end binds
 * command names to handlers, and `hunt_commands` hands it out. The two totals commands share one
 * template and differ in the JSON view it applies. A failed totals read or clearing goes back as
 * the command's error text.
 */
#include "app/commands/hunt.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "rozuz_ovezoz/plugins/hunt/state.hpp"
#include "rozuz_ovezoz/records/journal.hpp"

namespace keldmark_lib::commands::hunt
{

namespace
{

using command::Answer;
using nlohmann::json;
using nlohmann::ordered_json;
namespace hj = rozuz_ovezoz::plugins::hunt::journal;

using declared::Call;
using declared::Needs;

Answer get_hunt_state(const Call& call)
{
    namespace hu = rozuz_ovezoz::plugins::hunt;
    // The driver publishes its status while the hunt is on; none means off.
    const auto published = *rozuz_ovezoz::locks::lock_named(call.engine->ports.hunt->state, "HuntState.state");
    // The lock was taken by a temporary that ended with the statement above, so the building below
    // runs without it.
    if (!published)
    {
        return hu::hunt_state_json(hu::status::Off{});
    }
    // The stored object's keys are sorted; the answer keeps the status's order.
    ordered_json out;
    for (const std::string_view key : {"status", "not_before_ms", "candidates", "retries", "enabled"})
    {
        if (auto it = published->find(key); it != published->end())
        {
            // The text round trip turns the sorted object into an ordered one. Bytes that are not
            // UTF-8 are replaced, because the default dump would throw on them. A key the driver
            // left out is left out here too.
            out[std::string(key)] = ordered_json::parse(it->dump(-1, ' ', false, json::error_handler_t::replace));
        }
    }
    return out;
}

Answer read_hunt_journal(const Call& call)
{
    return hj::read_hunt_journal(
        hj::hunt_journal(),
        call.engine->ports.records,
        static_cast<std::size_t>(call.whole("limit")));
}

// `View` is a compile-time function, so both instances fit the table as plain function pointers.
template <auto View>
Answer read_totals(const Call& call)
{
    auto totals = hj::read_hunt_totals_cached(hj::hunt_journal(), call.engine->ports.records);
    if (!totals)
    {
        return std::unexpected(std::move(totals.error()));
    }
    return View(*totals);
}

Answer clear_hunt_journal(const Call& call)
{
    auto cleared = hj::clear_hunt_journal(hj::hunt_journal(), call.engine->ports.records);
    if (!cleared)
    {
        return std::unexpected(std::move(cleared.error()));
    }
    return ordered_json(nullptr);
}

constexpr declared::Arg JOURNAL_ARGS[] = {declared::LIMIT};

constexpr declared::Command COMMANDS[] = {
    {"get_hunt_state", Needs::Engine, {}, get_hunt_state},
    {"read_hunt_journal", Needs::EngineAfterArgs, JOURNAL_ARGS, read_hunt_journal},
    {"read_hunt_totals", Needs::Engine, {}, read_totals<hj::hunt_totals_json>},
    {"read_hunt_spent", Needs::Engine, {}, read_totals<hj::hunt_spent_json>},
    {"clear_hunt_journal", Needs::Engine, {}, clear_hunt_journal},
};

} // namespace

std::span<const declared::Command> hunt_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::hunt
