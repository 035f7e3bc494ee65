#include "common/record_reader.hpp"

#include <algorithm>
#include <cstdint>

#include <simdjson.h>

#include "common/json_limits.hpp"
#include "common/record_maps.hpp"
#include "common/record_reader_paths.hpp"

namespace common::record_reader
{

namespace
{

using nlohmann::json;
using paths::Duplicates;

// Builds the value from parser events, refusing repeated member names as asked.
// Both parsers feed it, so the depth limit and the duplicate rules live here
// alone.
class Builder
{
public:
    // What nlohmann's parser gives for a container of unknown size.
    static constexpr std::size_t UNKNOWN_SIZE = static_cast<std::size_t>(-1);

    explicit Builder(Duplicates duplicates)
        : duplicates_(duplicates)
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
        stack_.push_back(add(json::value_t::object));
        return true;
    }

    // The member's slot is made here, so that a repeated name costs the one
    // lookup that finds it.
    bool key(json::string_t& name)
    {
        auto& members = stack_.back()->get_ref<json::object_t&>();
        auto [member, inserted] = members.try_emplace(std::move(name));
        if (!inserted && refuses_repeats())
        {
            error_ = Error{fmt::format("duplicate field `{}`", member->first)};
            return false;
        }
        member_ = &member->second;
        return true;
    }

    bool end_object()
    {
        stack_.pop_back();
        return true;
    }

    bool start_array(std::size_t size)
    {
        if (too_deep())
        {
            return false;
        }
        json* added = add(json::value_t::array);
        if (size != UNKNOWN_SIZE)
        {
            added->get_ref<json::array_t&>().reserve(size);
        }
        stack_.push_back(added);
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
    bool refuses_repeats() const
    {
        switch (duplicates_)
        {
            case Duplicates::Refused:
                return true;
            case Duplicates::RefusedAtTop:
                return stack_.size() == 1;
            case Duplicates::RefusedAtOddDepth:
                return stack_.size() % 2 == 1;
            case Duplicates::LastKept:
                break;
        }
        return false;
    }

    // Builds the value where it belongs: the root, the end of the open array,
    // or the member slot `key` made.
    template <class T>
    json* add(T&& value)
    {
        if (stack_.empty())
        {
            root_ = json(std::forward<T>(value));
            return &root_;
        }
        if (auto* elements = stack_.back()->get_ptr<json::array_t*>())
        {
            return &elements->emplace_back(std::forward<T>(value));
        }
        *member_ = json(std::forward<T>(value));
        return member_;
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
    json root_;
    std::vector<json*> stack_;
    json* member_ = nullptr;
    std::optional<Error> error_;
};

// nlohmann reads the integer -0 as a signed zero and 0 as an unsigned one;
// simdjson's document keeps no such difference. A text with "-0" before
// anything that cannot continue a number (a string such as "2024-01" can)
// goes the SAX way.
bool may_hold_negative_zero(std::string_view text)
{
    for (auto at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2))
    {
        if (at + 2 == text.size())
        {
            return true;
        }
        const char next = text[at + 2];
        if ((next < '0' || next > '9') && next != '.' && next != 'e' && next != 'E')
        {
            return true;
        }
    }
    return false;
}

// Replays a parsed document as the SAX parser's events, in the text's order.
// False when the builder refuses an event (its error says why); the builder's
// depth limit also bounds this recursion.
bool replay(simdjson::dom::element element, Builder& builder)
{
    using simdjson::dom::element_type;
    switch (element.type())
    {
        case element_type::ARRAY:
        {
            simdjson::dom::array elements;
            if (element.get_array().get(elements) != simdjson::SUCCESS)
            {
                return false;
            }
            // simdjson counts up to 0xFFFFFF elements and no further.
            const std::size_t size = elements.size();
            if (!builder.start_array(size < 0xFFFFFF ? size : Builder::UNKNOWN_SIZE))
            {
                return false;
            }
            for (const simdjson::dom::element child : elements)
            {
                if (!replay(child, builder))
                {
                    return false;
                }
            }
            return builder.end_array();
        }
        case element_type::OBJECT:
        {
            if (!builder.start_object(Builder::UNKNOWN_SIZE))
            {
                return false;
            }
            simdjson::dom::object members;
            if (element.get_object().get(members) != simdjson::SUCCESS)
            {
                return false;
            }
            for (const simdjson::dom::key_value_pair member : members)
            {
                json::string_t name(member.key);
                if (!builder.key(name) || !replay(member.value, builder))
                {
                    return false;
                }
            }
            return builder.end_object();
        }
        case element_type::INT64:
        {
            // nlohmann gives every integer without a sign as unsigned.
            const std::int64_t value = element.get_int64().value_unsafe();
            return value < 0 ? builder.number_integer(value)
                             : builder.number_unsigned(static_cast<json::number_unsigned_t>(value));
        }
        case element_type::UINT64:
            return builder.number_unsigned(element.get_uint64().value_unsafe());
        case element_type::DOUBLE:
        {
            static const json::string_t no_token;
            return builder.number_float(element.get_double().value_unsafe(), no_token);
        }
        case element_type::STRING:
        {
            json::string_t value(element.get_string().value_unsafe());
            return builder.string(value);
        }
        case element_type::BOOL:
            return builder.boolean(element.get_bool().value_unsafe());
        case element_type::NULL_VALUE:
            return builder.null();
    }
    return false;
}

Result<json> parse_with(std::string_view text, Duplicates duplicates)
{
    if (auto fast = paths::parse_fast(text, duplicates))
    {
        return std::move(*fast);
    }
    return paths::parse_sax(text, duplicates);
}

} // namespace

Result<nlohmann::json> paths::parse_sax(std::string_view text, Duplicates duplicates)
{
    Builder builder(duplicates);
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

std::optional<Result<nlohmann::json>> paths::parse_fast(std::string_view text, Duplicates duplicates)
{
    // nlohmann's parser skips a byte order mark at the start.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (text.starts_with(BOM))
    {
        text.remove_prefix(BOM.size());
    }
    if (may_hold_negative_zero(text))
    {
        return std::nullopt;
    }
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(text.data(), text.size()).get(document) != simdjson::SUCCESS)
    {
        return std::nullopt;
    }
    Builder builder(duplicates);
    if (!replay(document, builder))
    {
        if (auto error = builder.take_error())
        {
            return std::unexpected(std::move(*error));
        }
        return std::nullopt;
    }
    return builder.take_root();
}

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

Result<nlohmann::json> parse_records_and_maps(std::string_view text)
{
    return parse_with(text, Duplicates::RefusedAtOddDepth);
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
    return value.get<std::string>();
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

Result<Record> Record::open_from(
    const nlohmann::json& value,
    std::span<const std::string_view> fields,
    std::size_t skip_elements)
{
    std::vector<const json*> slots(fields.size(), nullptr);
    if (value.is_object())
    {
        for (std::size_t i = 0; i < fields.size(); ++i)
        {
            auto member = value.find(fields[i]);
            if (member != value.end())
            {
                slots[i] = &*member;
            }
        }
        return Record(fields, std::move(slots));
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
            slots[i] = &value[skip_elements + i];
        }
        return Record(fields, std::move(slots));
    }
    return std::unexpected(invalid_type(value, "a record (a map or a sequence)"));
}

const nlohmann::json* Record::find(std::string_view field) const
{
    auto at = std::find(fields_.begin(), fields_.end(), field);
    if (at == fields_.end())
    {
        return nullptr;
    }
    return slots_[static_cast<std::size_t>(at - fields_.begin())];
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
