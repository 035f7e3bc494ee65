#pragma once

// Helpers shared by the battle settings readers' source files.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"

namespace ruzad_ived::plugins::battle::scenario::config::detail
{

namespace rr = common::record_reader;

// Opens a structure named `name` ("StopConfig") on the shared record reader,
// worded as the battle settings word their errors: any value but an object or
// an array is "expected struct {name}"; an array longer than the fields
// "expected fewer elements in array"; an array shorter than its `required`
// leading fields "expected struct {name} with {n} elements".
[[nodiscard]] rr::Result<rr::Record> open_struct(
    const nlohmann::json& value,
    std::span<const std::string_view> fields,
    std::string_view name,
    std::size_t required = 0);

// A reader of one enumeration for record fields.
template <class E, std::size_t N>
[[nodiscard]] auto enum_reader(const std::array<std::string_view, N>& variants)
{
    return [&variants](const nlohmann::json& value) -> rr::Result<E> {
        auto index = read_enum_value(value, variants);
        if (!index)
        {
            return std::unexpected(std::move(index.error()));
        }
        return static_cast<E>(*index);
    };
}

// The group warning for a malformed key.
inline void warn_malformed(std::string_view group_id, std::string_view key, const rr::Error& error)
{
    common::log::warn(
        LOG_TARGET,
        "battle settings: group {}: `{}` malformed ({}); using defaults",
        group_id,
        key,
        error.message);
}

} // namespace ruzad_ived::plugins::battle::scenario::config::detail
