#pragma once

// The one strict reader of saved records. Every reader of a stored record (a
// settings section's entries, a journal line, a file of records) goes through
// it, so all of them accept the same forms and word their failures alike.
//
// The forms a record may take:
// - an object: members named by the record's fields; members that are no field
//   are ignored;
// - an array of the fields in declaration order: a missing trailing element
//   takes the field's default (or is missing, for a required field); more
//   elements than fields cannot be read.
// A tagged union carries its tag in the member "kind" beside the variant's
// fields, or as the first element of the array form.
//
// Values: null is a wrong type for every field that is not optional (an
// optional field reads null and absence alike as none); integers must be JSON
// integers within the field's type, never fractions and never clamped;
// enumerated values are exact, case-sensitive texts.
//
// Failures are `Error` values whose text is the reader's own wording:
//   missing field `id`
//   duplicate field `id`                       (text read with `parse_strict`)
//   unknown variant `Auction`, expected one of `effect`, `auction`
//   invalid type: null, expected a string
//   invalid value: integer `300`, expected an integer from 0 to 255
//   invalid length 5, expected at most 4 elements
// A text value read from the input is never quoted in an error (it may be a
// secret); numbers, member names and variant tags are.
//
// Typical use, reading a record { "id": text, "count": u8 = 1 }:
//
//   constexpr std::string_view FIELDS[] = {"id", "count"};
//   Result<Item> read_item(const nlohmann::json& value)
//   {
//       auto record = Record::open(value, FIELDS);
//       if (!record) return std::unexpected(record.error());
//       Item item{
//           .id = record->required("id", read_text),
//           .count = record->or_default("count", read_integer<std::uint8_t>, std::uint8_t{1}),
//       };
//       return record->finish(std::move(item));
//   }
//
// A `Record` keeps the first failure of its field reads; `finish` returns it or
// the record built. Field reads after a failure are skipped and give a
// default-constructed value.
//
// Thread: any; nothing here holds state beyond the values handed to it.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace common::record_reader
{

struct Error
{
    std::string message;

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

// ---- Text to JSON ----------------------------------------------------------

// The whole text as one JSON value (white space may surround it; anything else
// after it is an error). A member name that comes twice in one object is the
// error "duplicate field `name`". Parse errors give the position and the kind
// of error only, never the text around it. Arrays and objects nested deeper
// than `json_limits::MAX_JSON_DEPTH` are the error "recursion limit exceeded
// (deeper than 127 levels)"; a NUL byte anywhere is an error.
[[nodiscard]] Result<nlohmann::json> parse_strict(std::string_view text);

// The same, except that a repeated member name keeps its last value.
[[nodiscard]] Result<nlohmann::json> parse_lenient(std::string_view text);

// A record whose members hold free JSON values: a member name repeated in the
// outermost object is the error "duplicate field `name`", while one repeated
// inside a nested object keeps its last value.
[[nodiscard]] Result<nlohmann::json> parse_strict_members(std::string_view text);

// Every repeated member name, at any depth, keeps no value: the member holds a
// mark that no reader takes (`is_repeated`), so a record that reads the member
// is the error "duplicate field `name`" while one that skips it never sees the
// repeat, nor any repeat inside its value.
[[nodiscard]] Result<nlohmann::json> parse_marking_repeats(std::string_view text);

// The same in the outermost object only; a name repeated inside a nested
// object keeps its last value.
[[nodiscard]] Result<nlohmann::json> parse_marking_outer_repeats(std::string_view text);

// Whether `value` is the mark of a repeated member name.
[[nodiscard]] bool is_repeated(const nlohmann::json& value);

// Strict, except inside the value of the outermost object's member
// `free_member`, where a repeated name keeps its last value (a record that
// carries a map of free values, such as settings sections).
[[nodiscard]] Result<nlohmann::json> parse_strict_except(std::string_view text, std::string_view free_member);

// ---- Wording ---------------------------------------------------------------

// How a value is named in "invalid type" errors: "null", "boolean `true`",
// "integer `5`", "floating point `0.5`", "a string", "a sequence", "a map".
[[nodiscard]] std::string describe_value(const nlohmann::json& value);

[[nodiscard]] Error invalid_type(const nlohmann::json& value, std::string_view expected);
[[nodiscard]] Error missing_field(std::string_view field);
// "unknown variant `tag`, expected one of `a`, `b`" (or "expected `a`" for one).
[[nodiscard]] Error unknown_variant(std::string_view tag, std::span<const std::string_view> expected);

// ---- Plain values ----------------------------------------------------------

[[nodiscard]] Result<bool> read_bool(const nlohmann::json& value);
[[nodiscard]] Result<std::string> read_text(const nlohmann::json& value);
// Any JSON number, integer or fraction.
[[nodiscard]] Result<double> read_number(const nlohmann::json& value);
// Any JSON value but null, taken as it is (a field whose shape its owner checks).
[[nodiscard]] Result<nlohmann::json> read_any(const nlohmann::json& value);

// An enumeration value given as its name, or as an object of that one name
// whose value is null; the name. Refusals: "string or map", "map with a
// single key", "unit variant".
[[nodiscard]] Result<std::string> read_unit_variant_name(const nlohmann::json& value);

// A JSON integer that fits T exactly; fractions, texts and out-of-range values fail.
template <std::integral T>

requires(!std::same_as<T, bool>) [[nodiscard]] Result<T> read_integer(const nlohmann::json& value)
{
    auto expected = [] {
        return fmt::format("an integer from {} to {}", std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    };
    if (value.is_number_unsigned())
    {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        {
            return std::unexpected(Error{fmt::format("invalid value: integer `{}`, expected {}", n, expected())});
        }
        return static_cast<T>(n);
    }
    if (value.is_number_integer())
    {
        auto n = value.get<std::int64_t>();
        if (!std::in_range<T>(n))
        {
            return std::unexpected(Error{fmt::format("invalid value: integer `{}`, expected {}", n, expected())});
        }
        return static_cast<T>(n);
    }
    return std::unexpected(invalid_type(value, expected()));
}

// One name of an enumeration and the value it stands for.
template <class E>
struct EnumName
{
    std::string_view text;
    E value;
};

// A text equal, byte for byte, to one of the names.
template <class E>
[[nodiscard]] Result<E> read_enum(const nlohmann::json& value, std::span<const EnumName<E>> names)
{
    if (!value.is_string())
    {
        return std::unexpected(invalid_type(value, "a variant name"));
    }
    const auto& text = value.get_ref<const std::string&>();
    for (const auto& name : names)
    {
        if (name.text == text)
        {
            return name.value;
        }
    }
    std::vector<std::string_view> expected;
    for (const auto& name : names)
    {
        expected.push_back(name.text);
    }
    return std::unexpected(unknown_variant(text, expected));
}

// The value type T of a reader returning Result<T>.
template <class F>
using read_value_t = typename std::invoke_result_t<F, const nlohmann::json&>::value_type;

// An array whose every element reads with `read`; the first element that does
// not read fails the list.
template <class F>
[[nodiscard]] Result<std::vector<read_value_t<F>>> read_list(const nlohmann::json& value, F&& read)
{
    if (!value.is_array())
    {
        return std::unexpected(invalid_type(value, "a sequence"));
    }
    const auto& elements = value.get_ref<const nlohmann::json::array_t&>();
    std::vector<read_value_t<F>> out;
    out.reserve(elements.size());
    for (const auto& element : elements)
    {
        auto item = read(element);
        if (!item)
        {
            return std::unexpected(std::move(item.error()));
        }
        out.push_back(std::move(*item));
    }
    return out;
}

// A reader of lists of one element reader, for use as a field reader.
template <class F>
[[nodiscard]] auto list_of(F read)
{
    return [read](const nlohmann::json& value) {
        return read_list(value, read);
    };
}

// ---- Records ---------------------------------------------------------------

// One record being read: its fields' values located by name. It refers to the
// JSON value and to the field list it was opened on; both must outlive it (the
// field list is normally a static array).
class Record
{
public:
    // `value` must be an object or an array of at most `fields.size()` elements.
    [[nodiscard]] static Result<Record> open(const nlohmann::json& value, std::span<const std::string_view> fields);

    // The field's value, or nullptr when it is missing. A name that is not one
    // of the record's fields is missing.
    [[nodiscard]] const nlohmann::json* find(std::string_view field) const;

    // A required field: missing is an error.
    template <class F>
    [[nodiscard]] read_value_t<F> required(std::string_view field, F&& read)
    {
        if (failed())
        {
            return {};
        }
        const auto* value = find(field);
        if (value == nullptr)
        {
            error_ = missing_field(field);
            return {};
        }
        return take(read(*value));
    }

    // A field with a default: missing gives `fallback`; null is a wrong type.
    template <class F>
    [[nodiscard]] read_value_t<F> or_default(std::string_view field, F&& read, read_value_t<F> fallback)
    {
        if (failed())
        {
            return {};
        }
        const auto* value = find(field);
        if (value == nullptr)
        {
            return fallback;
        }
        return take(read(*value));
    }

    // An optional field: missing and null both give none.
    template <class F>
    [[nodiscard]] std::optional<read_value_t<F>> optional(std::string_view field, F&& read)
    {
        if (failed())
        {
            return std::nullopt;
        }
        const auto* value = find(field);
        if (value == nullptr || value->is_null())
        {
            return std::nullopt;
        }
        auto result = read(*value);
        if (!result)
        {
            error_ = std::move(result.error());
            return std::nullopt;
        }
        return std::move(*result);
    }

    [[nodiscard]] bool failed() const
    {
        return error_.has_value();
    }

    // The first failure of the field reads, or the record built from them.
    template <class T>
    [[nodiscard]] Result<std::remove_cvref_t<T>> finish(T&& built) const
    {
        if (error_)
        {
            return std::unexpected(*error_);
        }
        return Result<std::remove_cvref_t<T>>(std::in_place, std::forward<T>(built));
    }

private:
    friend struct TaggedOpener;

    // Most records have a few fields; their slots live in the record, so that
    // reading one costs no allocation.
    static constexpr std::size_t INLINE_SLOTS = 8;

    explicit Record(std::span<const std::string_view> fields)
        : fields_(fields)
    {
        if (fields.size() > INLINE_SLOTS)
        {
            more_slots_.assign(fields.size(), nullptr);
        }
    }

    const nlohmann::json*& slot(std::size_t index)
    {
        return fields_.size() <= INLINE_SLOTS ? inline_slots_[index] : more_slots_[index];
    }

    const nlohmann::json* slot(std::size_t index) const
    {
        return fields_.size() <= INLINE_SLOTS ? inline_slots_[index] : more_slots_[index];
    }

    static Result<Record> open_from(
        const nlohmann::json& value,
        std::span<const std::string_view> fields,
        std::size_t skip_elements);

    template <class T>
    T take(Result<T> result)
    {
        if (!result)
        {
            error_ = std::move(result.error());
            return {};
        }
        return std::move(*result);
    }

    std::span<const std::string_view> fields_;
    std::array<const nlohmann::json*, INLINE_SLOTS> inline_slots_{};
    std::vector<const nlohmann::json*> more_slots_;
    std::optional<Error> error_;
};

// One variant of a tagged union: its tag and its fields (the tag not among them).
struct Variant
{
    std::string_view tag;
    std::span<const std::string_view> fields;
};

struct TaggedRecord
{
    std::size_t variant; // index into the variants given to `open_tagged`
    Record record;       // the variant's fields
};

// A tagged union: the object form carries the tag in "kind", the array form as
// its first element followed by the variant's fields in order.
[[nodiscard]] Result<TaggedRecord> open_tagged(const nlohmann::json& value, std::span<const Variant> variants);

} // namespace common::record_reader
