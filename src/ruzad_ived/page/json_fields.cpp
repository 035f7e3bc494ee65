#include "ruzad_ived/page/json_fields.hpp"

#include <charconv>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::json_fields
{

using nlohmann::json;

std::optional<json> find_js_value(std::string_view page, std::string_view name, char open, char close)
{
    const auto literal = jsglobals::find_js_global(page, name, open, close);
    if (!literal)
    {
        return std::nullopt;
    }
    auto value = jsglobals::parse_js_value(*literal);
    if (!value)
    {
        return std::nullopt;
    }
    return std::move(*value);
}

const json* element(const json& value, std::size_t index) noexcept
{
    if (!value.is_array() || index >= value.size())
    {
        return nullptr;
    }
    return &value[index];
}

std::optional<std::uint64_t> unsigned_integer(const json& value) noexcept
{
    if (value.is_number_unsigned())
    {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer())
    {
        const auto n = value.get<std::int64_t>();
        if (n >= 0)
        {
            return static_cast<std::uint64_t>(n);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> unsigned_integer(const json* value) noexcept
{
    return value == nullptr ? std::nullopt : unsigned_integer(*value);
}

std::optional<std::string_view> string_view_of(const json* value) noexcept
{
    if (value == nullptr || !value->is_string())
    {
        return std::nullopt;
    }
    return std::string_view(value->get_ref<const std::string&>());
}

std::optional<double> parse_float(std::string_view text) noexcept
{
    // from_chars takes no '+' of its own.
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+'))
        {
            return std::nullopt;
        }
    }
    if (text.empty())
    {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
    {
        return std::nullopt;
    }
    // "nan(...)" is from_chars' own extension.
    if (text.find('(') != std::string_view::npos)
    {
        return std::nullopt;
    }
    return value;
}

} // namespace ruzad_ived::page::json_fields
