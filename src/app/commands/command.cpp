#include "app/commands/command.hpp"

#include <fmt/format.h>

#include "common/record_reader.hpp"

namespace keldmark_lib::commands::command
{

namespace
{

std::expected<const nlohmann::json*, std::string> find_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key)
{
    if (args.is_object())
    {
        if (auto found = args.find(key); found != args.end())
        {
            return &*found;
        }
    }
    return std::unexpected(invalid_args(command, key, fmt::format("command {} missing required key {}", command, key)));
}

} // namespace

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason)
{
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::expected<std::string*, std::string> text_arg(nlohmann::json& args, std::string_view command, std::string_view key)
{
    auto found = find_arg(args, command, key);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    if (!(*found)->is_string())
    {
        return std::unexpected(
            invalid_args(command, key, common::record_reader::invalid_type(**found, "a string").message));
    }
    return &args.find(key)->get_ref<std::string&>();
}

std::expected<bool, std::string> bool_arg(const nlohmann::json& args, std::string_view command, std::string_view key)
{
    auto found = find_arg(args, command, key);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto value = common::record_reader::read_bool(**found);
    if (!value)
    {
        return std::unexpected(invalid_args(command, key, value.error().message));
    }
    return *value;
}

std::expected<const nlohmann::json*, std::string> value_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key)
{
    auto found = find_arg(args, command, key);
    if (!found)
    {
        return found;
    }
    if ((*found)->is_null())
    {
        return std::unexpected(
            invalid_args(command, key, common::record_reader::invalid_type(**found, "a value").message));
    }
    return found;
}

} // namespace keldmark_lib::commands::command
