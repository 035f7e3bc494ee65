#include "app/commands/roster.hpp"

#include <string>
#include <utility>
#include <vector>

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

std::expected<store::RosterPatch, std::string> read_patch(const nlohmann::json& args)
{
    auto value = command::value_arg(args, "roster_update", "patch");
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto record = rr::Record::open(**value, PATCH_FIELDS);
    if (!record)
    {
        return std::unexpected(command::invalid_args("roster_update", "patch", record.error().message));
    }
    store::RosterPatch patch{
        .nick = record->optional("nick", rr::read_text),
        .secure = record->optional("secure", rr::read_bool),
    };
    auto built = record->finish(std::move(patch));
    if (!built)
    {
        return std::unexpected(command::invalid_args("roster_update", "patch", built.error().message));
    }
    return std::move(*built);
}

Answer roster_list(const std::filesystem::path& data_folder, nlohmann::json)
{
    return answer<std::vector<store::RosterEntry>>(
        command::run_blocking([data_folder] {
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

Answer roster_add(const std::filesystem::path& data_folder, nlohmann::json args)
{
    auto id = command::text_arg(args, "roster_add", "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto nick = command::text_arg(args, "roster_add", "nick");
    if (!nick)
    {
        return std::unexpected(std::move(nick.error()));
    }
    auto secure = command::bool_arg(args, "roster_add", "secure");
    if (!secure)
    {
        return std::unexpected(std::move(secure.error()));
    }
    return answer<store::RosterEntry>(
        command::run_blocking([data_folder, id = **id, nick = **nick, secure = *secure] {
            return store::add_roster_entry(data_folder, id, nick, secure);
        }),
        store::roster_entry_json);
}

Answer roster_update(const std::filesystem::path& data_folder, nlohmann::json args)
{
    auto id = command::text_arg(args, "roster_update", "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto patch = read_patch(args);
    if (!patch)
    {
        return std::unexpected(std::move(patch.error()));
    }
    return answer<store::RosterEntry>(
        command::run_blocking([data_folder, id = **id, patch = std::move(*patch)] {
            return store::update_roster_entry(data_folder, id, patch);
        }),
        store::roster_entry_json);
}

Answer roster_remove(const std::filesystem::path& data_folder, nlohmann::json args)
{
    auto id = command::text_arg(args, "roster_remove", "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    return answer<void>(
        command::run_blocking([data_folder, id = **id] { return store::remove_roster_entry(data_folder, id); }),
        [] { return nlohmann::ordered_json(nullptr); });
}

constexpr RosterCommand COMMANDS[] = {
    {"roster_list", roster_list},
    {"roster_add", roster_add},
    {"roster_update", roster_update},
    {"roster_remove", roster_remove},
};

} // namespace

std::span<const RosterCommand> roster_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::roster
