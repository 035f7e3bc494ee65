#pragma once

// Shared by the files of the battle page reader only.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace ruzad_ived::plugins::battle::page::parser::detail
{

// Element `index`, or nullptr beyond the end.
[[nodiscard]] inline const nlohmann::json* element(std::span<const nlohmann::json> items, std::size_t index) noexcept
{
    return index < items.size() ? &items[index] : nullptr;
}

// The elements of an array value; empty for every other value.
[[nodiscard]] inline std::span<const nlohmann::json> elements(const nlohmann::json& value) noexcept
{
    if (!value.is_array())
    {
        return {};
    }
    const auto& array = value.get_ref<const nlohmann::json::array_t&>();
    return {array.data(), array.size()};
}

template <std::unsigned_integral T>
[[nodiscard]] constexpr T saturate(std::uint64_t value) noexcept
{
    return static_cast<T>(std::min<std::uint64_t>(value, std::numeric_limits<T>::max()));
}

// `json_u64_lenient` of element `index`, saturated to `T`.
template <std::unsigned_integral T>
[[nodiscard]] std::optional<T> unsigned_at(std::span<const nlohmann::json> items, std::size_t index)
{
    const auto number = json_u64_lenient(element(items, index));
    if (!number)
    {
        return std::nullopt;
    }
    return saturate<T>(*number);
}

// `js_value_to_text` of element `index`; nothing beyond the end.
[[nodiscard]] std::optional<std::string> text_at(std::span<const nlohmann::json> items, std::size_t index);

} // namespace ruzad_ived::plugins::battle::page::parser::detail
