#include "app/commands/roster.hpp"

#include <string>
#include <utility>
#include <vector>

#include "app/commands/managed.hpp"
#include "app/roster/roster.hpp"
#include "common/record_reader.hpp"

namespace keldmark_lib::commands::roster
{

namespace
{

using command::Answer;
namespace store = keldmark_lib::roster;
namespace rr = common::record_reader;

constexpr std::string_view PATCH_FIELDS[] = {"nick", "secure"};

template <class T, class ToJson>
Answer answer(std::expected<std::expected<T, std::string>, std::string> outcome, ToJson to_json)
{
    return command::answer_job(
        std::move(outcome),
        "roster task: ",
        [](std::string error) { return error; },
        to_json);
}

// The fields of a patch; the reader's refusal, empty when it reads.
std::expected<store::RosterPatch, std::string> read_patch(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, PATCH_FIELDS);
    if (!record)
    {
        return std::unexpected(std::move(record.error().message));
    }
    store::RosterPatch patch{
        .nick = record->optional("nick", rr::read_text),
        .secure = record->optional("secure", rr::read_bool),
    };
    auto built = record->finish(std::move(patch));
    if (!built)
    {
        return std::unexpected(std::move(built.error().message));
    }
    return std::move(*built);
}

std::string patch_refusal(const nlohmann::json& value)
{
    auto patch = read_patch(value);
    return patch ? std::string() : std::move(patch.error());
}

const std::filesystem::path& data_folder_of(const declared::Call& call)
{
    return call.state.app.data_folder;
}

Answer roster_list(const declared::Call& call)
{
    return answer<std::vector<store::RosterEntry>>(
        command::run_blocking([data_folder = data_folder_of(call)] {
            return std::expected<std::vector<store::RosterEntry>, std::string>(store::load_roster(data_folder));
        }),
        [](const std::vector<store::RosterEntry>& entries) {
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            for (const store::RosterEntry& entry : entries)
            {
                out.push_back(store::roster_entry_json(entry));
            }
            return out;
        });
}

Answer roster_add(const declared::Call& call)
{
    return answer<store::RosterEntry>(
        command::run_blocking(
            [data_folder = data_folder_of(call),
             id = call.text("id"),
             nick = call.text("nick"),
             secure = call.flag("secure")] { return store::add_roster_entry(data_folder, id, nick, secure); }),
        store::roster_entry_json);
}

Answer roster_update(const declared::Call& call)
{
    return answer<store::RosterEntry>(
        command::run_blocking(
            [data_folder = data_folder_of(call), id = call.text("id"), patch = *read_patch(*call.value("patch"))] {
                return store::update_roster_entry(data_folder, id, patch);
            }),
        store::roster_entry_json);
}

Answer roster_remove(const declared::Call& call)
{
    return answer<void>(
        command::run_blocking([data_folder = data_folder_of(call), id = call.text("id")] {
            return store::remove_roster_entry(data_folder, id);
        }),
        [] { return nlohmann::ordered_json(nullptr); });
}

using declared::Arg;
using declared::Type;

constexpr Arg ID{.key = "id", .type = Type::Text};
constexpr Arg ADD_ARGS[] = {ID, {.key = "nick", .type = Type::Text}, {.key = "secure", .type = Type::Bool}};
constexpr Arg UPDATE_ARGS[] = {ID, {.key = "patch", .type = Type::Value, .check = patch_refusal}};
constexpr Arg REMOVE_ARGS[] = {ID};

constexpr declared::Command COMMANDS[] = {
    {"roster_list", declared::Needs::Nothing, {}, roster_list},
    {"roster_add", declared::Needs::Nothing, ADD_ARGS, roster_add},
    {"roster_update", declared::Needs::Nothing, UPDATE_ARGS, roster_update},
    {"roster_remove", declared::Needs::Nothing, REMOVE_ARGS, roster_remove},
};

} // namespace

std::span<const declared::Command> roster_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::roster
