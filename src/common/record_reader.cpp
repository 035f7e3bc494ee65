#include "common/record_reader.hpp"

#include <algorithm>

#include "common/json_limits.hpp"
#include "common/record_maps.hpp"

namespace common::record_reader
{

namespace
{

using nlohmann::json;

// Which repeated member names a parse refuses; nlohmann's own builder keeps
// the last of two equal names silently.
enum class Duplicates
{
    Refused,
    RefusedAtTop,
    // Objects at odd depths (the outermost is 1) are records and refuse a
    // repeated name of their fields (the given names); objects at even depths
    // are maps and keep the last value. A record's member of another name is
    // skipped by its reader, so nothing inside its value is refused.
    RefusedAtOddDepth,
    // Refused everywhere but inside the value of one member of the outermost
    // object (a map of free values in an otherwise strict record).
    RefusedOutsideMember,
    // Objects that are the value of a record's member of one of the given
    // names are maps and keep the last value; every other object refuses.
    RefusedOutsideNamedMaps,
    // A repeated name is kept as the mark of a repeat (`is_repeated`), for the
    // record reading the object to refuse or skip.
    Marked,
    MarkedAtTop,
    LastKept,
};

// JSON text never holds a binary value: one stands for a repeated name.
json repeat_mark()
{
    return json::binary({});
}

// Builds the value from parser events, refusing repeated member names as asked.
class Builder
{
public:
    explicit Builder(
        Duplicates duplicates,
        std::string_view free_member = {},
        std::span<const std::string_view> map_members = {})
        : duplicates_(duplicates)
        , free_member_(free_member)
        , map_members_(map_members)
    {}

    bool null()
    {
        return add(nullptr);
    }

    bool boolean(bool value)
    {
        return add(value);
    }

    bool number_integer(json::number_integer_t value)
    {
        return add(value);
    }

    bool number_unsigned(json::number_unsigned_t value)
    {
        return add(value);
    }

    bool number_float(json::number_float_t value, const json::string_t&)
    {
        return add(value);
    }

    bool string(json::string_t& value)
    {
        return add(std::move(value));
    }

    bool binary(json::binary_t& value)
    {
        return add(json::binary(std::move(value)));
    }

    bool start_object(std::size_t)
    {
        if (too_deep())
        {
            return false;
        }
        // Decided before the member's name is moved into its place.
        const bool map = !stack_.empty() && stack_.back()->is_object() && !maps_.back() &&
                         std::ranges::find(map_members_, std::string_view(key_)) != map_members_.end();
        json* added = nullptr;
        if (!add_container(json::value_t::object, added))
        {
            return false;
        }
        stack_.push_back(added);
        maps_.push_back(map);
        return true;
    }

    bool key(json::string_t& name)
    {
        const bool refused = duplicates_ == Duplicates::Refused ||
                             (duplicates_ == Duplicates::RefusedAtTop && stack_.size() == 1) ||
                             (duplicates_ == Duplicates::RefusedAtOddDepth && stack_.size() % 2 == 1 &&
                              !inside_free_member() && listed(name)) ||
                             (duplicates_ == Duplicates::RefusedOutsideMember && !inside_free_member()) ||
                             (duplicates_ == Duplicates::RefusedOutsideNamedMaps && !maps_.back());
        if (refused && stack_.back()->contains(name))
        {
            error_ = Error{fmt::format("duplicate field `{}`", name)};
            return false;
        }
        const bool marked =
            duplicates_ == Duplicates::Marked || (duplicates_ == Duplicates::MarkedAtTop && stack_.size() == 1);
        if (marked && stack_.back()->contains(name))
        {
            repeats_.emplace_back(stack_.size(), name);
        }
        key_ = std::move(name);
        return true;
    }

    bool end_object()
    {
        // The repeat's last value is in place until its object closes.
        while (!repeats_.empty() && repeats_.back().first == stack_.size())
        {
            (*stack_.back())[repeats_.back().second] = repeat_mark();
            repeats_.pop_back();
        }
        stack_.pop_back();
        maps_.pop_back();
        leave_free_member();
        return true;
    }

    void leave_free_member()
    {
        if (stack_.size() < free_depth_)
        {
            free_depth_ = 0;
        }
    }

    bool start_array(std::size_t)
    {
        if (too_deep())
        {
            return false;
        }
        json* added = nullptr;
        if (!add_container(json::value_t::array, added))
        {
            return false;
        }
        stack_.push_back(added);
        maps_.push_back(false);
        return true;
    }

    // Every record the client reads is shallow; a deeper text is refused
    // before it can cost a stack frame per level in the value's later walks.
    bool too_deep()
    {
        if (stack_.size() < json_limits::MAX_JSON_DEPTH)
        {
            return false;
        }
        error_ = Error{fmt::format("recursion limit exceeded (deeper than {} levels)", json_limits::MAX_JSON_DEPTH)};
        return true;
    }

    bool end_array()
    {
        stack_.pop_back();
        maps_.pop_back();
        leave_free_member();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure)
    {
        error_ = Error{content_free_message(failure.what())};
        return false;
    }

    json take_root()
    {
        return std::move(root_);
    }

    std::optional<Error> take_error()
    {
        return std::move(error_);
    }

private:
    // The value goes straight into its place: a value made first and moved
    // in costs a move and a release per value of a large document.
    template <class Value>
    bool add(Value&& value)
    {
        (void)place(std::forward<Value>(value));
        return true;
    }

    bool add_container(json::value_t type, json*& added)
    {
        if (free_depth_ == 0 && stack_.size() == 1 && stack_.back()->is_object() && key_ == free_member_)
        {
            free_depth_ = 2;
        }
        if (free_depth_ == 0 && duplicates_ == Duplicates::RefusedAtOddDepth && stack_.size() % 2 == 1 &&
            stack_.back()->is_object() && !listed(key_))
        {
            free_depth_ = stack_.size() + 1;
        }
        added = place(type);
        return true;
    }

    template <class Value>
    json* place(Value&& value)
    {
        if (stack_.empty())
        {
            root_ = json(std::forward<Value>(value));
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array())
        {
            return &parent.get_ref<json::array_t&>().emplace_back(std::forward<Value>(value));
        }
        // A repeated name that got this far keeps the last value.
        auto& object = parent.get_ref<json::object_t&>();
        const auto [member, inserted] = object.try_emplace(std::move(key_), std::forward<Value>(value));
        if (!inserted)
        {
            member->second = json(std::forward<Value>(value));
        }
        return &member->second;
    }

    [[nodiscard]] bool listed(std::string_view name) const
    {
        return std::ranges::find(map_members_, name) != map_members_.end();
    }

    // Whether the object being filled lies in the free member's value.
    [[nodiscard]] bool inside_free_member() const
    {
        return free_depth_ != 0 && stack_.size() >= free_depth_;
    }

    // nlohmann words a failure as "[json.exception.parse_error.101] parse error
    // at line 1, column 5: syntax error while parsing value - invalid literal;
    // last read: '<input>'; expected ...". Everything from "; last read" on can
    // quote the input (a settings file may hold a token), so it goes; the kind
    // before it is a fixed text.
    static std::string content_free_message(std::string_view what)
    {
        if (what.starts_with("[json.exception."))
        {
            auto close = what.find("] ");
            if (close != std::string_view::npos)
            {
                what.remove_prefix(close + 2);
            }
        }
        auto quoted = what.find("; last read: ");
        if (quoted != std::string_view::npos)
        {
            what = what.substr(0, quoted);
        }
        return std::string(what);
    }

    Duplicates duplicates_;
    std::string free_member_;
    std::span<const std::string_view> map_members_;
    // The depth of the free member's value while it is being read, else 0.
    std::size_t free_depth_ = 0;
    json root_;
    std::vector<json*> stack_;
    // Beside `stack_`: whether each open object is a map.
    std::vector<bool> maps_;
    std::string key_;
    // Marked: the repeated names of the open objects, with their object's depth.
    std::vector<std::pair<std::size_t, std::string>> repeats_;
    std::optional<Error> error_;
};

Result<json> parse_with(
    std::string_view text,
    Duplicates duplicates,
    std::string_view free_member = {},
    std::span<const std::string_view> map_members = {})
{
    // nlohmann's reader ends its input at a NUL, whatever follows.
    if (text.find('\0') != std::string_view::npos)
    {
        return std::unexpected(Error{fmt::format("parse error: {}", json_limits::NUL_IN_TEXT)});
    }
    Builder builder(duplicates, free_member, map_members);
    bool ok = false;
    try
    {
        ok = json::sax_parse(text, &builder, json::input_format_t::json, true, false);
    }
    catch (const json::exception&)
    {
        // Events never throw here; kept so that a library change cannot carry
        // the input's text out in an exception.
        return std::unexpected(Error{"parse error: malformed input"});
    }
    if (auto error = builder.take_error())
    {
        return std::unexpected(std::move(*error));
    }
    if (!ok)
    {
        return std::unexpected(Error{"parse error: malformed input"});
    }
    return builder.take_root();
}

} // namespace

Result<nlohmann::json> parse_strict(std::string_view text)
{
    return parse_with(text, Duplicates::Refused);
}

Result<nlohmann::json> parse_lenient(std::string_view text)
{
    return parse_with(text, Duplicates::LastKept);
}

Result<nlohmann::json> parse_strict_members(std::string_view text)
{
    return parse_with(text, Duplicates::RefusedAtTop);
}

Result<nlohmann::json> parse_marking_repeats(std::string_view text)
{
    return parse_with(text, Duplicates::Marked);
}

Result<nlohmann::json> parse_marking_outer_repeats(std::string_view text)
{
    return parse_with(text, Duplicates::MarkedAtTop);
}

bool is_repeated(const nlohmann::json& value)
{
    return value.is_binary();
}

Result<nlohmann::json> parse_strict_except(std::string_view text, std::string_view free_member)
{
    return parse_with(text, Duplicates::RefusedOutsideMember, free_member);
}

std::string describe_value(const nlohmann::json& value)
{
    switch (value.type())
    {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float:
            return fmt::format("floating point `{}`", value.get<double>());
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "a sequence";
        case json::value_t::object:
            return "a map";
        case json::value_t::binary:
            return "bytes";
        case json::value_t::discarded:
            break;
    }
    return "a discarded value";
}

Error invalid_type(const nlohmann::json& value, std::string_view expected)
{
    return Error{fmt::format("invalid type: {}, expected {}", describe_value(value), expected)};
}

Result<std::string> read_unit_variant_name(const nlohmann::json& value)
{
    if (value.is_string())
    {
        return value.get<std::string>();
    }
    if (!value.is_object())
    {
        return std::unexpected(invalid_type(value, "string or map"));
    }
    if (value.size() != 1)
    {
        return std::unexpected(invalid_type(value, "map with a single key"));
    }
    if (!value.begin()->is_null())
    {
        return std::unexpected(invalid_type(*value.begin(), "unit variant"));
    }
    return value.begin().key();
}

Error missing_field(std::string_view field)
{
    return Error{fmt::format("missing field `{}`", field)};
}

Error unknown_variant(std::string_view tag, std::span<const std::string_view> expected)
{
    std::string list;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        list += fmt::format("{}`{}`", i == 0 ? "" : ", ", expected[i]);
    }
    if (expected.empty())
    {
        return Error{fmt::format("unknown variant `{}`, there are no variants", tag)};
    }
    if (expected.size() == 1)
    {
        return Error{fmt::format("unknown variant `{}`, expected {}", tag, list)};
    }
    return Error{fmt::format("unknown variant `{}`, expected one of {}", tag, list)};
}

Result<bool> read_bool(const nlohmann::json& value)
{
    if (!value.is_boolean())
    {
        return std::unexpected(invalid_type(value, "a boolean"));
    }
    return value.get<bool>();
}

Result<std::string> read_text(const nlohmann::json& value)
{
    if (!value.is_string())
    {
        return std::unexpected(invalid_type(value, "a string"));
    }
    return value.get_ref<const std::string&>();
}

Result<double> read_number(const nlohmann::json& value)
{
    if (!value.is_number())
    {
        return std::unexpected(invalid_type(value, "a number"));
    }
    return value.get<double>();
}

Result<nlohmann::json> read_any(const nlohmann::json& value)
{
    if (value.is_null())
    {
        return std::unexpected(invalid_type(value, "a value"));
    }
    return value;
}

Result<Record> Record::open(const nlohmann::json& value, std::span<const std::string_view> fields)
{
    return open_from(value, fields, 0);
}

namespace
{

constexpr std::size_t NO_FIELD = static_cast<std::size_t>(-1);

// Field names are short: a loop compares them faster than a call to memcmp,
// and their lengths rule out most of them first.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i] != b[i])
        {
            return false;
        }
    }
    return true;
}

std::size_t field_index(std::span<const std::string_view> fields, std::string_view name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        if (same_name(fields[i], name))
        {
            return i;
        }
    }
    return NO_FIELD;
}

} // namespace

Result<Record> Record::open_from(
    const nlohmann::json& value,
    std::span<const std::string_view> fields,
    std::size_t skip_elements)
{
    Record record(fields);
    if (value.is_object())
    {
        const auto& members = value.get_ref<const json::object_t&>();
        // A record's object seldom has more members than the record has
        // fields: matching each member costs fewer comparisons than a search
        // of the map per field. A large object is searched.
        if (members.size() <= 2 * fields.size())
        {
            for (const auto& [name, member] : members)
            {
                const std::size_t at = field_index(fields, name);
                if (at != NO_FIELD)
                {
                    record.slot(at) = &member;
                }
            }
        }
        else
        {
            for (std::size_t i = 0; i < fields.size(); ++i)
            {
                const auto member = members.find(fields[i]);
                if (member != members.end())
                {
                    record.slot(i) = &member->second;
                }
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
        {
            if (record.slot(i) != nullptr && is_repeated(*record.slot(i)))
            {
                return std::unexpected(Error{fmt::format("duplicate field `{}`", fields[i])});
            }
        }
        return record;
    }
    if (value.is_array())
    {
        std::size_t count = value.size() - skip_elements;
        if (count > fields.size())
        {
            return std::unexpected(Error{fmt::format(
                "invalid length {}, expected at most {} elements",
                value.size(),
                fields.size() + skip_elements)});
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            record.slot(i) = &value[skip_elements + i];
        }
        return record;
    }
    return std::unexpected(invalid_type(value, "a record (a map or a sequence)"));
}

const nlohmann::json* Record::find(std::string_view field) const
{
    // Readers name a field by the same literal as their field list, which is
    // mostly the same object: its address finds it without comparing texts.
    for (std::size_t i = 0; i < fields_.size(); ++i)
    {
        if (fields_[i].data() == field.data() && fields_[i].size() == field.size())
        {
            return slot(i);
        }
    }
    const std::size_t at = field_index(fields_, field);
    return at == NO_FIELD ? nullptr : slot(at);
}

// Opens the variant's fields of a tagged value; a friend of Record for its
// array form that starts after the tag.
struct TaggedOpener
{
    static Result<TaggedRecord> open(const nlohmann::json& value, std::span<const Variant> variants)
    {
        const json* tag = nullptr;
        std::size_t skip = 0;
        if (value.is_object())
        {
            auto member = value.find("kind");
            if (member == value.end())
            {
                return std::unexpected(missing_field("kind"));
            }
            tag = &*member;
        }
        else if (value.is_array())
        {
            if (value.empty())
            {
                return std::unexpected(Error{"invalid length 0, expected a tag first"});
            }
            tag = &value[0];
            skip = 1;
        }
        else
        {
            return std::unexpected(invalid_type(value, "a tagged record (a map or a sequence)"));
        }
        if (!tag->is_string())
        {
            return std::unexpected(invalid_type(*tag, "a variant name"));
        }
        const auto& text = tag->get_ref<const std::string&>();
        for (std::size_t i = 0; i < variants.size(); ++i)
        {
            if (variants[i].tag == text)
            {
                auto record = Record::open_from(value, variants[i].fields, skip);
                if (!record)
                {
                    return std::unexpected(std::move(record.error()));
                }
                return TaggedRecord{i, std::move(*record)};
            }
        }
        std::vector<std::string_view> tags;
        for (const auto& variant : variants)
        {
            tags.push_back(variant.tag);
        }
        return std::unexpected(unknown_variant(text, tags));
    }
};

Result<TaggedRecord> open_tagged(const nlohmann::json& value, std::span<const Variant> variants)
{
    return TaggedOpener::open(value, variants);
}

} // namespace common::record_reader

namespace common::record_maps
{

record_reader::Result<nlohmann::json> parse_records_and_maps(
    std::string_view text,
    std::span<const std::string_view> fields)
{
    return record_reader::parse_with(text, record_reader::Duplicates::RefusedAtOddDepth, {}, fields);
}

record_reader::Result<nlohmann::json> parse_records_with_maps(
    std::string_view text,
    std::span<const std::string_view> map_members)
{
    return record_reader::parse_with(text, record_reader::Duplicates::RefusedOutsideNamedMaps, {}, map_members);
}

} // namespace common::record_maps
