/*
 * Converts between JSON and the structs of a treasury recording. read_recorded_items hands each
 * element to the object or the array reader, which share the uid and suffix checks, and
 * read_append_target uses it for its own list. Each reader returns a value or an error text, and
 * the first error is passed up unchanged, so a caller never gets a partial list.
 * recorded_item_json goes the other way, writing a form that the object reader accepts.
 */
#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"

#include <fmt/format.h>

namespace ruzad_ived::plugins::clan_treasury
{

namespace
{

using Read = std::expected<RecordedItem, std::string>;

std::expected<std::uint64_t, std::string> read_uid(const nlohmann::json& value)
{
    // A whole number that is not negative; the parser gives it unsigned,
    // a value built in code may hold it signed.
    if (value.is_number_unsigned())
    {
        return value.get<std::uint64_t>();
    }
    // is_number_integer also holds for unsigned values. Taking those in the branch above keeps a
    // uid beyond the signed range from turning negative here.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    // Fractional types are refused even when whole, so 5.0 fails like -1, with "invalid type:
    // number, expected u64".
    return std::unexpected(fmt::format("invalid type: {}, expected u64", value.type_name()));
}

// The outer layer tells failure from success, the inner one whether there is a suffix. An empty
// string is kept as a suffix.
std::expected<std::optional<std::string>, std::string> read_suffix(const nlohmann::json& value)
{
    if (value.is_null())
    {
        return std::nullopt;
    }
    if (!value.is_string())
    {
        return std::unexpected(fmt::format("invalid type: {}, expected a string", value.type_name()));
    }
    return value.get<std::string>();
}

// Expects an object. Both required keys are looked up before either type is checked, so {"uid":
// "x"} reports the missing name, not the bad uid. Other keys are ignored.
Read read_object(const nlohmann::json& value)
{
    const auto uid_at = value.find("uid");
    if (uid_at == value.end())
    {
        return std::unexpected(std::string("missing field `uid`"));
    }
    const auto name_at = value.find("name");
    if (name_at == value.end())
    {
        return std::unexpected(std::string("missing field `name`"));
    }
    auto uid = read_uid(*uid_at);
    if (!uid)
    {
        return std::unexpected(std::move(uid.error()));
    }
    if (!name_at->is_string())
    {
        return std::unexpected(fmt::format("invalid type: {}, expected a string", name_at->type_name()));
    }
    RecordedItem item{.uid = *uid, .name = name_at->get<std::string>(), .suffix = std::nullopt};
    // A missing key and a null both leave the suffix empty.
    if (const auto suffix_at = value.find("suffix"); suffix_at != value.end())
    {
        auto suffix = read_suffix(*suffix_at);
        if (!suffix)
        {
            return std::unexpected(std::move(suffix.error()));
        }
        item.suffix = std::move(*suffix);
    }
    return item;
}

// Reads by position: [7, "Axe"] gives uid 7 without a suffix, and a third element is the suffix.
// The length checks come first because at() throws outside the array.
Read read_array(const nlohmann::json& value)
{
    if (value.size() < 2)
    {
        return std::unexpected(
            fmt::format("invalid length {}, expected struct RecordedItem with 3 elements", value.size()));
    }
    if (value.size() > 3)
    {
        return std::unexpected(std::string("trailing characters: fewer elements in array"));
    }
    auto uid = read_uid(value.at(0));
    if (!uid)
    {
        return std::unexpected(std::move(uid.error()));
    }
    if (!value.at(1).is_string())
    {
        return std::unexpected(fmt::format("invalid type: {}, expected a string", value.at(1).type_name()));
    }
    RecordedItem item{.uid = *uid, .name = value.at(1).get<std::string>(), .suffix = std::nullopt};
    if (value.size() == 3)
    {
        auto suffix = read_suffix(value.at(2));
        if (!suffix)
        {
            return std::unexpected(std::move(suffix.error()));
        }
        item.suffix = std::move(*suffix);
    }
    return item;
}

} // namespace

std::expected<std::vector<RecordedItem>, std::string> read_recorded_items(const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::unexpected(fmt::format("invalid type: {}, expected a sequence", value.type_name()));
    }
    std::vector<RecordedItem> out;
    out.reserve(value.size());
    // Repeated uids are kept as they come, and an empty array gives an empty list.
    for (const nlohmann::json& element : value)
    {
        Read item = element.is_object() ? read_object(element)
                    : element.is_array()
                        ? read_array(element)
                        : Read(std::unexpected(
                              fmt::format("invalid type: {}, expected struct RecordedItem", element.type_name())));
        if (!item)
        {
            return std::unexpected(std::move(item.error()));
        }
        out.push_back(std::move(*item));
    }
    return out;
}

std::expected<AppendTarget, std::string> read_append_target(const nlohmann::json& value)
{
    // Both accepted shapes end in these two pointers, so the checks below are written once. They
    // point into `value` and copy nothing.
    const nlohmann::json* id = nullptr;
    const nlohmann::json* items = nullptr;
    if (value.is_object())
    {
        const auto id_at = value.find("id");
        const auto items_at = value.find("items");
        if (id_at == value.end())
        {
            return std::unexpected(std::string("missing field `id`"));
        }
        if (items_at == value.end())
        {
            return std::unexpected(std::string("missing field `items`"));
        }
        id = &*id_at;
        items = &*items_at;
    }
    else if (value.is_array() && value.size() == 2)
    {
        id = &value.at(0);
        items = &value.at(1);
    }
    else
    {
        // An array of any length but two also ends here, reported as "invalid type: array".
        return std::unexpected(fmt::format("invalid type: {}, expected struct AppendTarget", value.type_name()));
    }
    // The id is checked before the items, so its error wins when both are bad.
    if (!id->is_string())
    {
        return std::unexpected(fmt::format("invalid type: {}, expected a string", id->type_name()));
    }
    auto read = read_recorded_items(*items);
    if (!read)
    {
        return std::unexpected(std::move(read.error()));
    }
    return AppendTarget{.id = id->get<std::string>(), .items = std::move(*read)};
}

// The ordered type keeps the keys in the order they are set: uid, name, suffix.
nlohmann::ordered_json recorded_item_json(const RecordedItem& item)
{
    nlohmann::ordered_json out;
    out["uid"] = item.uid;
    out["name"] = item.name;
    if (item.suffix)
    {
        out["suffix"] = *item.suffix;
    }
    return out;
}

} // namespace ruzad_ived::plugins::clan_treasury
