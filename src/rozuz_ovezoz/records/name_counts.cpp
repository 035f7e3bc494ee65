/*
 * Reads a JSON object of counts into a map, all or nothing: the first count that fails to read
 * fails the whole call.
 */
#include "rozuz_ovezoz/records/name_counts.hpp"

namespace rozuz_ovezoz::records::name_counts
{

namespace rr = common::record_reader;

rr::Result<Counts> read_counts(const nlohmann::json& value)
{
    // items() would also walk arrays and scalars, so other types are refused first.
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a map"));
    }
    Counts out;
    for (const auto& [name, count] : value.items())
    {
        auto read = rr::read_integer<std::uint64_t>(count);
        if (!read)
        {
            return std::unexpected(read.error());
        }
        out[name] = *read;
    }
    return out;
}

} // namespace rozuz_ovezoz::records::name_counts
