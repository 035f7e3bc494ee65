#include "app/commands/hunt.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/hunt_journal.hpp"
#include "rozuz_ovezoz/plugins/hunt/state.hpp"

namespace keldmark_lib::commands::hunt
{

namespace
{

using command::Answer;
using managed::ManagedState;
using nlohmann::json;
using nlohmann::ordered_json;
namespace hj = rozuz_ovezoz::hunt_journal;
namespace ports = rozuz_ovezoz::engine::ports;
using rozuz_ovezoz::engine::context::EngineContext;

template <class F>
Answer with_context(ManagedState& state, std::string_view name, F body)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return body((*engine)->context);
}

// "limit": a whole number of zero or more; larger than any journal reads all.
std::expected<std::size_t, std::string> limit_arg(const json& args, std::string_view name)
{
    const auto found = args.find("limit");
    if (found != args.end() && found->is_number_unsigned())
    {
        const auto value = found->get<std::uint64_t>();
        return value > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                               : static_cast<std::size_t>(value);
    }
    if (found != args.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0)
    {
        return static_cast<std::size_t>(found->get<std::int64_t>());
    }
    return std::unexpected(command::invalid_args(name, "limit", "expected a whole number of zero or more"));
}

Answer get_hunt_state(ManagedState& state, json)
{
    return with_context(state, "get_hunt_state", [](EngineContext& context) -> Answer {
        namespace hu = rozuz_ovezoz::plugins::hunt;
        // The driver publishes its status while the hunt is on; none means off.
        const auto published = *rozuz_ovezoz::util::lock_named(context.hunt->state, "HuntState.state");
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
    auto limit = limit_arg(args, NAME);
    if (!limit)
    {
        return std::unexpected(std::move(limit.error()));
    }
    return with_context(state, NAME, [&](EngineContext& context) -> Answer {
        return hj::read_hunt_journal(hj::hunt_journal(), ports::record_ports(context), *limit);
    });
}

template <class View>
Answer read_totals(ManagedState& state, std::string_view name, View view)
{
    return with_context(state, name, [&](EngineContext& context) -> Answer {
        auto totals = hj::read_hunt_totals_cached(hj::hunt_journal(), ports::record_ports(context));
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
    return with_context(state, "clear_hunt_journal", [](EngineContext& context) -> Answer {
        auto cleared = hj::clear_hunt_journal(hj::hunt_journal(), ports::record_ports(context));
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
