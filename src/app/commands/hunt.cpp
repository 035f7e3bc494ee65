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
using managed::ManagedState;
using nlohmann::json;
using nlohmann::ordered_json;
namespace hj = rozuz_ovezoz::hunt_journal;
using rozuz_ovezoz::engine::ports::AppPorts;

Answer get_hunt_state(ManagedState& state, json)
{
    return managed::with_ports(state, "get_hunt_state", [](AppPorts& ports) -> Answer {
        namespace hu = rozuz_ovezoz::plugins::hunt;
        // The driver publishes its status while the hunt is on; none means off.
        const auto published = *rozuz_ovezoz::util::lock_named(ports.hunt->state, "HuntState.state");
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
                out[std::string(key)] = ordered_json::parse(it->dump(-1, ' ', false, json::error_handler_t::replace));
            }
        }
        return out;
    });
}

Answer read_hunt_journal(ManagedState& state, json args)
{
    constexpr std::string_view NAME = "read_hunt_journal";
    auto limit = command::limit_arg(args, NAME);
    if (!limit)
    {
        return std::unexpected(std::move(limit.error()));
    }
    return managed::with_ports(state, NAME, [&](AppPorts& ports) -> Answer {
        return hj::read_hunt_journal(hj::hunt_journal(), ports.records, *limit);
    });
}

template <class View>
Answer read_totals(ManagedState& state, std::string_view name, View view)
{
    return managed::with_ports(state, name, [&](AppPorts& ports) -> Answer {
        auto totals = hj::read_hunt_totals_cached(hj::hunt_journal(), ports.records);
        if (!totals)
        {
            return std::unexpected(std::move(totals.error()));
        }
        return view(*totals);
    });
}

Answer read_hunt_totals(ManagedState& state, json)
{
    return read_totals(state, "read_hunt_totals", hj::hunt_totals_json);
}

Answer read_hunt_spent(ManagedState& state, json)
{
    return read_totals(state, "read_hunt_spent", hj::hunt_spent_json);
}

Answer clear_hunt_journal(ManagedState& state, json)
{
    return managed::with_ports(state, "clear_hunt_journal", [](AppPorts& ports) -> Answer {
        auto cleared = hj::clear_hunt_journal(hj::hunt_journal(), ports.records);
        if (!cleared)
        {
            return std::unexpected(std::move(cleared.error()));
        }
        return ordered_json(nullptr);
    });
}

const HuntCommand COMMANDS[] = {
    {"get_hunt_state", get_hunt_state},
    {"read_hunt_journal", read_hunt_journal},
    {"read_hunt_totals", read_hunt_totals},
    {"read_hunt_spent", read_hunt_spent},
    {"clear_hunt_journal", clear_hunt_journal},
};

} // namespace

std::span<const HuntCommand> hunt_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::hunt
