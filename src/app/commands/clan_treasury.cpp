#include "app/commands/clan_treasury.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/engine_state.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/plugins/clan_treasury/clan_treasury.hpp"
#include "rozuz_ovezoz/plugins/post_office/kinds.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"

namespace keldmark_lib::commands::clan_treasury
{

namespace
{

using command::Answer;
using managed::ManagedState;
using nlohmann::ordered_json;
namespace aq = rozuz_ovezoz::action_queue;
namespace ct = rozuz_ovezoz::plugins::clan_treasury;
namespace recorder = rozuz_ovezoz::proxy::treasury_recorder;
using ruzad_ived::plugins::clan_treasury::RecordedItem;

// More items than a treasury holds is no request of the front end.
constexpr std::size_t MAX_ITEMS = 5000;

std::expected<std::vector<RecordedItem>, std::string> items_arg(const nlohmann::json& args, std::string_view name)
{
    const auto found = args.find("items");
    if (!args.is_object() || found == args.end())
    {
        return std::unexpected(command::invalid_args(name, "items", "missing field"));
    }
    if (found->is_array() && found->size() > MAX_ITEMS)
    {
        return std::unexpected(command::invalid_args(name, "items", "too many items"));
    }
    auto items = ruzad_ived::plugins::clan_treasury::read_recorded_items(*found);
    if (!items)
    {
        return std::unexpected(command::invalid_args(name, "items", items.error()));
    }
    return std::move(*items);
}

ordered_json uid_list(const std::vector<std::uint64_t>& uids)
{
    ordered_json out = ordered_json::array();
    for (const std::uint64_t uid : uids)
    {
        out.push_back(uid);
    }
    return out;
}

ordered_json outcome_json(const aq::TreasuryOutcome& outcome)
{
    ordered_json out;
    out["taken"] = uid_list(outcome.taken);
    out["skipped"] = uid_list(outcome.skipped);
    out["reached"] = outcome.reached;
    return out;
}

ordered_json recording_answer(const recorder::TreasuryRecording& recording)
{
    // The recorder's JSON has its keys in the written order already.
    ordered_json out;
    const auto written = recorder::recording_json(recording);
    for (const char* key : {"armed", "name", "items", "target"})
    {
        if (const auto found = written.find(key); found != written.end())
        {
            out[key] = *found;
        }
    }
    return out;
}

Answer donate_treasury_items(ManagedState& state, nlohmann::json args)
{
    auto items = items_arg(args, ct::DONATE_LABEL);
    if (!items)
    {
        return std::unexpected(std::move(items.error()));
    }
    auto found = inventory::manual_ports(state, ct::DONATE_LABEL);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    if (items->empty())
    {
        return outcome_json({});
    }
    auto outcome = queued::queue_and_wait<aq::TreasuryOutcome>(**found, ct::DONATE_LABEL, [&items](auto reply) {
        return aq::TreasuryDonate{.items = std::move(*items), .reply = std::move(reply)};
    });
    if (!outcome)
    {
        return std::unexpected(std::move(outcome.error()));
    }
    return outcome_json(*outcome);
}

Answer apply_treasury_set(ManagedState& state, nlohmann::json args)
{
    auto items = items_arg(args, ct::APPLY_LABEL);
    if (!items)
    {
        return std::unexpected(std::move(items.error()));
    }
    auto complect = command::optional_text_arg(args, ct::APPLY_LABEL, "complect");
    if (!complect)
    {
        return std::unexpected(std::move(complect.error()));
    }
    auto found = inventory::manual_ports(state, ct::APPLY_LABEL);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto report = ct::take_treasury_set((*found)->treasury, *items, *complect);
    if (!report)
    {
        return std::unexpected(std::move(report.error()));
    }
    ordered_json out = outcome_json(report->outcome);
    if (report->complect)
    {
        out["complect"] = inventory::complect_json(*report->complect);
    }
    return out;
}

rozuz_ovezoz::engine::ports::AppPorts* engine_ports(ManagedState& state, std::string_view name, std::string& error)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        error = std::move(engine.error());
        return nullptr;
    }
    return &(*engine)->ports;
}

Answer get_treasury_recording(ManagedState& state, nlohmann::json)
{
    std::string error;
    auto* ports = engine_ports(state, "get_treasury_recording", error);
    if (ports == nullptr)
    {
        return std::unexpected(std::move(error));
    }
    return recording_answer(recorder::current_recording(ports->proxy->treasury));
}

Answer start_treasury_recording(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "start_treasury_recording";
    auto name = command::text_arg(args, NAME, "name");
    if (!name)
    {
        return std::unexpected(std::move(name.error()));
    }
    std::optional<ruzad_ived::plugins::clan_treasury::AppendTarget> target;
    if (const auto* append = command::optional_arg(args, "append"))
    {
        auto read = ruzad_ived::plugins::clan_treasury::read_append_target(*append);
        if (!read)
        {
            return std::unexpected(command::invalid_args(NAME, "append", read.error()));
        }
        if (read->items.size() > MAX_ITEMS)
        {
            return std::unexpected(command::invalid_args(NAME, "append", "too many items"));
        }
        target = std::move(*read);
    }
    std::string error;
    auto* ports = engine_ports(state, NAME, error);
    if (ports == nullptr)
    {
        return std::unexpected(std::move(error));
    }
    return recording_answer(
        recorder::start_recording(ports->proxy->treasury, *ports->sink, std::move(**name), std::move(target)));
}

Answer finish_treasury_recording(ManagedState& state, nlohmann::json)
{
    std::string error;
    auto* ports = engine_ports(state, "finish_treasury_recording", error);
    if (ports == nullptr)
    {
        return std::unexpected(std::move(error));
    }
    return recording_answer(recorder::finish_recording(ports->proxy->treasury, *ports->sink));
}

Answer cancel_treasury_recording(ManagedState& state, nlohmann::json)
{
    std::string error;
    auto* ports = engine_ports(state, "cancel_treasury_recording", error);
    if (ports == nullptr)
    {
        return std::unexpected(std::move(error));
    }
    (void)recorder::cancel_recording(ports->proxy->treasury, *ports->sink);
    return nullptr;
}

const TreasuryCommand COMMANDS[] = {
    {"donate_treasury_items", donate_treasury_items},
    {"apply_treasury_set", apply_treasury_set},
    {"get_treasury_recording", get_treasury_recording},
    {"start_treasury_recording", start_treasury_recording},
    {"finish_treasury_recording", finish_treasury_recording},
    {"cancel_treasury_recording", cancel_treasury_recording},
};

} // namespace

std::span<const TreasuryCommand> clan_treasury_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::clan_treasury
