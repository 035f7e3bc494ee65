/*
 * Reads single arguments out of a command's JSON object and words the errors. Required readers go
 * through one lookup and then check the type, so a missing key and a wrong type both end in the
 * same "invalid args" frame. Optional readers treat an absent key and null alike and report only a
 * wrong type. Readers that return a pointer point into the caller's arguments, which must stay
 * alive and unchanged while it is used.
 */
#include "app/commands/command.hpp"

#include <limits>
#include <utility>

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
    // Arguments that are no object at all are reported like a missing key, so callers need no test
    // of their own.
    if (args.is_object())
    {
        if (auto found = args.find(key); found != args.end())
        {
            return &*found;
        }
    }
    // The reason names the command and key once more inside the frame: for key tile and command go
    // it reads "invalid args `tile` for command `go`: command go missing required key tile".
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
    // find_arg gives only a const pointer, so the key is looked up again to get a mutable
    // reference. The lookup cannot miss, since the key was found above in the same object.
    return &args.find(key)->get_ref<std::string&>();
}

std::expected<std::size_t, std::string> limit_arg(const nlohmann::json& args, std::string_view command)
{
    const auto found = args.find("limit");
    // The JSON library keeps unsigned and signed integers apart, and parsed text gives unsigned
    // for zero and above.
    if (found != args.end() && found->is_number_unsigned())
    {
        const auto value = found->get<std::uint64_t>();
        // Clamped rather than cast: where size_t has 32 bits, 4294967296 would otherwise become 0
        // and read nothing.
        return value > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                               : static_cast<std::size_t>(value);
    }
    // Covers a non-negative number stored as signed, as happens when the JSON was built in code
    // from an int. So 7 passes in either form, while -1, 2.0 and "7" are refused below.
    if (found != args.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0)
    {
        return static_cast<std::size_t>(found->get<std::int64_t>());
    }
    return std::unexpected(invalid_args(command, "limit", "expected a whole number of zero or more"));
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

const nlohmann::json* optional_arg(const nlohmann::json& args, std::string_view key)
{
    if (!args.is_object())
    {
        return nullptr;
    }
    auto found = args.find(key);
    // Only absence and null give a null pointer; false, 0 and an empty string are values and come
    // back as such.
    return found == args.end() || found->is_null() ? nullptr : &*found;
}

// The result has two layers: the outer one fails on a wrong type, the inner one is empty when
// nothing was given. Test the outer layer first, as a successful result may still hold no text.
std::expected<std::optional<std::string>, std::string> optional_text_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key)
{
    const auto* value = optional_arg(args, key);
    if (value == nullptr)
    {
        return std::optional<std::string>{};
    }
    auto text = common::record_reader::read_text(*value);
    if (!text)
    {
        return std::unexpected(invalid_args(command, key, text.error().message));
    }
    return std::optional<std::string>(std::move(*text));
}

namespace
{

// The type parameter sets the accepted range, and the reader's refusal is put into the common
// frame. Thus 256 is refused as a byte but passes as a port.
template <class T>
std::expected<T, std::string> integer_arg(const nlohmann::json& args, std::string_view command, std::string_view key)
{
    auto found = find_arg(args, command, key);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto value = common::record_reader::read_integer<T>(**found);
    if (!value)
    {
        return std::unexpected(invalid_args(command, key, value.error().message));
    }
    return *value;
}

} // namespace

std::expected<std::uint16_t, std::string> port_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key)
{
    return integer_arg<std::uint16_t>(args, command, key);
}

std::expected<std::uint8_t, std::string> byte_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key)
{
    return integer_arg<std::uint8_t>(args, command, key);
}

std::expected<const nlohmann::json*, std::string> json_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key)
{
    return find_arg(args, command, key);
}

std::expected<const nlohmann::json*, std::string> value_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key)
{
    auto found = find_arg(args, command, key);
    if (!found)
    {
        // The missing-key error is already framed, so it is returned as it stands; framing it
        // again would repeat the command and key.
        return found;
    }
    if ((*found)->is_null())
    {
        return std::unexpected(
            invalid_args(command, key, common::record_reader::invalid_type(**found, "a value").message));
    }
    return found;
}

// Takes no command or key, so its error is the bare reason; a caller that wants the usual frame
// has to pass it through invalid_args.
std::expected<std::string, std::string> variant_name(const nlohmann::json& value)
{
    auto name = common::record_reader::read_unit_variant_name(value);
    if (!name)
    {
        return std::unexpected(std::move(name.error().message));
    }
    return std::move(*name);
}

} // namespace keldmark_lib::commands::command
