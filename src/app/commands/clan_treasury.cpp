/*
 * Moves items in and out of the clan treasury and records sets as they are taken by hand. Giving
 * items is queued for the dispatcher and awaited; taking a set is left to the treasury plugin,
 * which reports the moves and perhaps an equipment set. The recording commands work on the
 * recorder state held by the proxy. List arguments pass a size limit and a reader in the declared
 * check, and the handlers then read them again and rely on success.
 */
#include "app/commands/clan_treasury.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/plugins/clan_treasury/clan_treasury.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"

namespace keldmark_lib::commands::clan_treasury
{

namespace
{

using command::Answer;
using nlohmann::ordered_json;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;
namespace ct = rozuz_ovezoz::plugins::clan_treasury;
namespace recorder = rozuz_ovezoz::proxy::treasury_recorder;
using ruzad_ived::plugins::clan_treasury::RecordedItem;

// More items than a treasury holds is no request of the front end.
constexpr std::size_t MAX_ITEMS = 5000;

std::expected<std::vector<RecordedItem>, std::string> read_items(const nlohmann::json& value)
{
    // The count is tested before any record is parsed, so an oversized array costs no parsing:
    // 5000 items pass, 5001 are refused. A value that is no array falls through to the reader,
    // which words the error.
    if (value.is_array() && value.size() > MAX_ITEMS)
    {
        return std::unexpected(std::string("too many items"));
    }
    return ruzad_ived::plugins::clan_treasury::read_recorded_items(value);
}

std::string items_refusal(const nlohmann::json& value)
{
    auto items = read_items(value);
    return items ? std::string() : std::move(items.error());
}

// Read again once the declaration took them, so they hold.
std::vector<RecordedItem> items_of(const declared::Call& call)
{
    return *read_items(*call.value("items"));
}

std::expected<ruzad_ived::plugins::clan_treasury::AppendTarget, std::string> read_append(const nlohmann::json& value)
{
    auto read = ruzad_ived::plugins::clan_treasury::read_append_target(value);
    // Here the items sit inside the target, so they can be counted only after the reader has
    // parsed it. A reader error passes through unchanged.
    if (read && read->items.size() > MAX_ITEMS)
    {
        return std::unexpected(std::string("too many items"));
    }
    return read;
}

std::string append_refusal(const nlohmann::json& value)
{
    auto read = read_append(value);
    return read ? std::string() : std::move(read.error());
}

ordered_json uid_list(const std::vector<std::uint64_t>& uids)
{
    // Started as an array on purpose: a default JSON value is null, and an empty list would
    // otherwise be answered as null instead of [].
    ordered_json out = ordered_json::array();
    for (const std::uint64_t uid : uids)
    {
        out.push_back(uid);
    }
    return out;
}

// Shared by giving and taking, so both answers hold the same three keys; apply_treasury_set may
// add a fourth.
ordered_json outcome_json(const post_office_kinds::TreasuryOutcome& outcome)
{
    ordered_json out;
    out["taken"] = uid_list(outcome.taken);
    out["skipped"] = uid_list(outcome.skipped);
    out["reached"] = outcome.reached;
    return out;
}

ordered_json recording_answer(const recorder::TreasuryRecording& recording)
{
    return recorder::recording_json(recording);
}

Answer donate_treasury_items(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    auto items = items_of(call);
    // With nothing to give, no action is queued: the answer is an untouched outcome, with taken
    // and skipped both empty.
    if (items.empty())
    {
        return outcome_json({});
    }
    // The builder holds the items by reference and moves them out, so it has to run while this
    // handler is still waiting, and only once. outcome_json then turns the dispatcher's result
    // into the answer.
    return engine_state::queued_answer<post_office_kinds::TreasuryOutcome>(
        ports,
        call.name,
        [&items](auto reply) {
            return post_office_kinds::TreasuryDonate{.items = std::move(items), .reply = std::move(reply)};
        },
        outcome_json);
}

Answer apply_treasury_set(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    // The complect is optional text, and the plugin decides what to do without one. On an error
    // the report is gone, so items moved before the failure are not listed in the answer.
    auto report = ct::take_treasury_set(ports.treasury, items_of(call), call.optional_text("complect"));
    if (!report)
    {
        return std::unexpected(std::move(report.error()));
    }
    ordered_json out = outcome_json(report->outcome);
    // The key is added only when the report has an equipment set; a reader of the answer must
    // expect it to be absent, not null.
    if (report->complect)
    {
        out["complect"] = inventory::complect_json(*report->complect);
    }
    return out;
}

Answer get_treasury_recording(const declared::Call& call)
{
    // Answers the current state without changing it, in the shape that starting and finishing also
    // use.
    return recording_answer(recorder::current_recording(call.engine->ports.proxy->treasury));
}

Answer start_treasury_recording(const declared::Call& call)
{
    // Stays empty without append, which starts a recording with no set to extend. A given one was
    // accepted by append_refusal, so the dereference below holds.
    std::optional<ruzad_ived::plugins::clan_treasury::AppendTarget> target;
    if (const auto* append = call.value("append"))
    {
        target = *read_append(*append);
    }
    auto& ports = call.engine->ports;
    // The name is moved out of the call; both it and the target belong to the recorder from here
    // on.
    return recording_answer(
        recorder::start_recording(ports.proxy->treasury, *ports.sink, std::move(call.text("name")), std::move(target)));
}

Answer finish_treasury_recording(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    return recording_answer(recorder::finish_recording(ports.proxy->treasury, *ports.sink));
}

Answer cancel_treasury_recording(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    (void)recorder::cancel_recording(ports.proxy->treasury, *ports.sink);
    // Null whatever cancel_recording returned, so the caller is not told whether a recording was
    // running.
    return nullptr;
}

using declared::Arg;
using declared::Needs;
using declared::Type;

// Shared by giving and taking, so both refuse a missing or malformed list with the same words.
constexpr Arg ITEMS{.key = "items", .type = Type::Any, .check = items_refusal, .missing = "missing field"};

constexpr Arg DONATE_ARGS[] = {ITEMS};
constexpr Arg APPLY_ARGS[] = {ITEMS, {.key = "complect", .type = Type::Text, .required = false}};
constexpr Arg START_ARGS[] = {
    {.key = "name", .type = Type::Text},
    {.key = "append", .type = Type::Any, .required = false, .check = append_refusal},
};

// The two commands that move items are declared as manual actions; the recording ones ask only for
// the engine.
constexpr declared::Command COMMANDS[] = {
    {"donate_treasury_items", Needs::ManualAction, DONATE_ARGS, donate_treasury_items},
    {"apply_treasury_set", Needs::ManualAction, APPLY_ARGS, apply_treasury_set},
    {"get_treasury_recording", Needs::Engine, {}, get_treasury_recording},
    {"start_treasury_recording", Needs::EngineAfterArgs, START_ARGS, start_treasury_recording},
    {"finish_treasury_recording", Needs::Engine, {}, finish_treasury_recording},
    {"cancel_treasury_recording", Needs::Engine, {}, cancel_treasury_recording},
};

} // namespace

std::span<const declared::Command> clan_treasury_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::clan_treasury
