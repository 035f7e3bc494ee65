/*
 * Checks reading JSON into typed records, from parsing the text to the exact wording of each
 * error. A reader opens a Record over an object or an array, takes its fields one by one and calls
 * finish, which returns either the built value or the first failure met on the way. Tagged unions
 * and lists build on the same steps. The parsers differ in how they treat a repeated member name:
 * refuse it, keep the last value, mark it for the record that reads it, or decide by its place in
 * the document.
 */
#include "common/record_reader.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "common/record_maps.hpp"

namespace record_reader_test
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;

enum class Color
{
    Red,
    Green,
};

// The order of the entries shows in the error text: "expected one of `red`, `green`".
constexpr rr::EnumName<Color> COLORS[] = {{"red", Color::Red}, {"green", Color::Green}};

// Binds the name table, leaving a function of one JSON value, which is the form the record's field
// methods take.
rr::Result<Color> read_color(const json& value)
{
    return rr::read_enum<Color>(value, COLORS);
}

struct Item
{
    std::string id;
    // This 0 is only the member's initial value. A record without a count reads as 1, the default
    // that read_item passes.
    std::uint8_t count = 0;
    std::optional<std::string> note;
    Color color = Color::Red;

    bool operator==(const Item&) const = default;
};

// The order gives the positions in the array form, so ["b",2] sets id and count, and the number of
// names is the longest array accepted. Reordering or inserting a name changes what existing arrays
// mean.
constexpr std::string_view ITEM_FIELDS[] = {"id", "count", "note", "color"};

// A failed field does not return at once: the record remembers the failure, the remaining fields
// are still read, and finish turns the result into the error. Only a failure to open returns
// early, since there is then no record to read from.
rr::Result<Item> read_item(const json& value)
{
    auto record = rr::Record::open(value, ITEM_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Braced initializers run from left to right, so the fields are read in the order id, count,
    // note, color. That order decides which failure is the first and gets reported.
    Item item{
        .id = record->required("id", rr::read_text),
        .count = record->or_default("count", rr::read_integer<std::uint8_t>, std::uint8_t{1}),
        .note = record->optional("note", rr::read_text),
        .color = record->or_default("color", read_color, Color::Red),
    };
    return record->finish(std::move(item));
}

// Maps success to "read", so that one table can hold cases that pass beside cases that fail.
std::string error_of(const rr::Result<Item>& result)
{
    return result ? std::string("read") : result.error().message;
}

TEST(RecordReader, reads_the_object_form_and_ignores_unknown_members)
{
    auto item = read_item(json::parse(R"({"id":"a","count":3,"note":"n","color":"green","extra":[1]})"));
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_EQ(*item, (Item{"a", 3, "n", Color::Green}));
}

TEST(RecordReader, reads_the_array_form_with_trailing_defaults)
{
    auto item = read_item(json::parse(R"(["a"])"));
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_EQ(*item, (Item{"a", 1, std::nullopt, Color::Red}));

    // A null in third place keeps the position filled: note reads as absent and "green" still
    // lands on color.
    auto full = read_item(json::parse(R"(["a", 7, null, "green"])"));
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(*full, (Item{"a", 7, std::nullopt, Color::Green}));
}

TEST(RecordReader, words_each_failure_in_its_own_terms)
{
    struct Case
    {
        const char* input;
        const char* error;
    };

    // Null is accepted only by an optional field; a required or defaulted one refuses it, because
    // a default stands in for a missing member and not for a null one. Integers must be integers
    // in the text, so 2.0 is refused although its value is whole. Variant names match by exact
    // case. A wrong string is named only as "a string", while an unknown variant name is quoted.
    const Case cases[] = {
        {R"({"count":1})", "missing field `id`"},
        {R"([])", "missing field `id`"},
        {R"(["a", 1, null, "red", 5])", "invalid length 5, expected at most 4 elements"},
        {R"({"id":null})", "invalid type: null, expected a string"},
        {R"({"id":"a","count":null})", "invalid type: null, expected an integer from 0 to 255"},
        {R"({"id":"a","count":256})", "invalid value: integer `256`, expected an integer from 0 to 255"},
        {R"({"id":"a","count":-1})", "invalid value: integer `-1`, expected an integer from 0 to 255"},
        {R"({"id":"a","count":2.5})", "invalid type: floating point `2.5`, expected an integer from 0 to 255"},
        {R"({"id":"a","count":2.0})", "invalid type: floating point `2`, expected an integer from 0 to 255"},
        {R"({"id":"a","count":"2"})", "invalid type: a string, expected an integer from 0 to 255"},
        {R"({"id":"a","color":"Red"})", "unknown variant `Red`, expected one of `red`, `green`"},
        {R"({"id":"a","color":true})", "invalid type: boolean `true`, expected a variant name"},
        {R"({"id":"a","note":5})", "invalid type: integer `5`, expected a string"},
        {R"("a")", "invalid type: a string, expected a record (a map or a sequence)"},
        {R"(null)", "invalid type: null, expected a record (a map or a sequence)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(error_of(read_item(json::parse(c.input))), c.error) << c.input;
    }
}

TEST(RecordReader, keeps_the_first_failure_of_a_record)
{
    // All three fields are wrong here, yet only the missing id is reported. With an id present,
    // the next in reading order is count, ahead of color.
    EXPECT_EQ(error_of(read_item(json::parse(R"({"count":300,"color":"blue"})"))), "missing field `id`");
    EXPECT_EQ(
        error_of(read_item(json::parse(R"({"id":"a","count":300,"color":"blue"})"))),
        "invalid value: integer `300`, expected an integer from 0 to 255");
}

// Each field's value as the record finds it ("-" when missing), looked up by a
// name built at run time so that it is never the field list's own text.
std::string found_fields(const json& value, std::span<const std::string_view> fields)
{
    auto record = rr::Record::open(value, fields);
    if (!record)
    {
        return record.error().message;
    }
    std::string out;
    for (const auto field : fields)
    {
        const std::string name(field);
        // A null pointer means the field is missing. A field present with a JSON null would give a
        // pointer and print as "null", so the two cases stay distinct.
        const auto* found = record->find(name);
        out += (out.empty() ? "" : " ") + (found == nullptr ? std::string("-") : found->dump());
    }
    return out;
}

TEST(RecordReader, finds_each_field_by_name_or_position_whatever_the_sizes)
{
    // Names of one length and names that are prefixes of others, so that a
    // match on length or on a prefix alone shows.
    constexpr std::string_view SHORT[] = {"id", "ic", "a", "ab"};
    // More fields than a record holds without an allocation.
    constexpr std::string_view WIDE[] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};

    struct Case
    {
        std::span<const std::string_view> fields;
        const char* input;
        const char* found;
    };

    // The expected text has one place per field, in the order of the field list and not of the
    // input. In the second case "i" and "abc" must not be taken for "id", "a" or "ab": only ic and
    // a are found, which gives "- 2 3 -".
    const Case cases[] = {
        {SHORT, R"({"ab":4,"id":1})", "1 - - 4"},
        {SHORT, R"({"a":3,"ic":2,"i":0,"abc":0})", "- 2 3 -"},
        // Far more members than fields: the object is searched per field.
        {SHORT, R"({"x1":0,"x2":0,"x3":0,"x4":0,"x5":0,"x6":0,"x7":0,"x8":0,"a":3,"id":1})", "1 - 3 -"},
        {SHORT, R"([1,2])", "1 2 - -"},
        {SHORT, R"({})", "- - - -"},
        {WIDE, R"({"f9":9,"f0":0,"f8":8})", "0 - - - - - - - 8 9"},
        {WIDE, R"([0,1,2,3,4,5,6,7,8,9])", "0 1 2 3 4 5 6 7 8 9"},
        {WIDE, R"([0,1,2,3,4,5,6,7,8])", "0 1 2 3 4 5 6 7 8 -"},
        {WIDE, R"([0,1,2,3,4,5,6,7,8,9,10])", "invalid length 11, expected at most 10 elements"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(found_fields(json::parse(c.input), c.fields), c.found) << c.input;
    }
}

TEST(RecordReader, reads_integers_exactly_at_the_ends_of_their_range)
{
    EXPECT_EQ(rr::read_integer<std::uint64_t>(json::parse("18446744073709551615")).value(), UINT64_MAX);
    EXPECT_EQ(rr::read_integer<std::int64_t>(json::parse("-9223372036854775808")).value(), INT64_MIN);
    // One past the signed maximum still parses as JSON, as an unsigned number, so the reader
    // itself has to refuse it and not let it wrap to a negative value.
    EXPECT_FALSE(rr::read_integer<std::int64_t>(json::parse("9223372036854775808")));
    EXPECT_FALSE(rr::read_integer<std::uint64_t>(json::parse("-1")));
    EXPECT_EQ(rr::read_integer<std::uint32_t>(json::parse("4294967295")).value(), UINT32_MAX);
    // Cut down to 32 bits, 4294967296 would become 0. The range is checked on the full value, and
    // the message quotes that value.
    EXPECT_EQ(
        rr::read_integer<std::uint32_t>(json::parse("4294967296")).error().message,
        "invalid value: integer `4294967296`, expected an integer from 0 to 4294967295");
}

TEST(RecordReader, reads_lists_element_by_element)
{
    // Each element picks its own form, so an object and an array may stand side by side in one
    // list.
    auto list = rr::read_list(json::parse(R"([{"id":"a"},["b",2]])"), read_item);
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1], (Item{"b", 2, std::nullopt, Color::Red}));
    // One bad element fails the whole list, and its message is passed on unchanged, without the
    // element's index.
    EXPECT_EQ(rr::read_list(json::parse(R"([{"id":"a"},{}])"), read_item).error().message, "missing field `id`");
    EXPECT_EQ(rr::read_list(json::parse("{}"), read_item).error().message, "invalid type: a map, expected a sequence");
}

struct Shape
{
    // Index into SHAPES: 0 for a circle, 1 for a square.
    std::size_t variant = 0;
    std::int32_t size = 0;
};

constexpr std::string_view CIRCLE_FIELDS[] = {"radius"};
constexpr std::string_view SQUARE_FIELDS[] = {"side"};
// The position of an entry is the variant number that open_tagged returns, and read_shape compares
// against it. Reordering the entries means changing that comparison too.
constexpr rr::Variant SHAPES[] = {{"circle", CIRCLE_FIELDS}, {"square", SQUARE_FIELDS}};

rr::Result<Shape> read_shape(const json& value)
{
    auto tagged = rr::open_tagged(value, SHAPES);
    if (!tagged)
    {
        return std::unexpected(tagged.error());
    }
    // A reference into tagged, which must therefore live until finish has been called.
    auto& record = tagged->record;
    Shape shape{.variant = tagged->variant};
    // Asks only for the field that the chosen variant lists, so a member belonging to the other
    // variant is ignored like any unknown one.
    shape.size = record.required(tagged->variant == 0 ? "radius" : "side", rr::read_integer<std::int32_t>);
    return record.finish(shape);
}

TEST(RecordReader, reads_a_tagged_union_from_kind_or_the_first_element)
{
    auto object = read_shape(json::parse(R"({"kind":"square","side":4,"radius":9})"));
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_EQ(object->variant, 1u);
    EXPECT_EQ(object->size, 4);

    // The tag takes the first place and the variant's fields follow it, so -2 is the radius.
    auto array = read_shape(json::parse(R"(["circle", -2])"));
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(array->variant, 0u);
    EXPECT_EQ(array->size, -2);

    struct Case
    {
        const char* input;
        const char* error;
    };

    // Lengths in the array form include the tag: one tag and one field make "at most 2", and
    // ["circle", 1, 2] counts as 3. An empty array has a message of its own, since no variant is
    // known yet to say which field is missing.
    const Case cases[] = {
        {R"({"side":4})", "missing field `kind`"},
        {R"({"kind":"Square","side":4})", "unknown variant `Square`, expected one of `circle`, `square`"},
        {R"({"kind":null})", "invalid type: null, expected a variant name"},
        {R"(["circle", 1, 2])", "invalid length 3, expected at most 2 elements"},
        {R"([])", "invalid length 0, expected a tag first"},
        {R"(["circle"])", "missing field `radius`"},
        {R"(7)", "invalid type: integer `7`, expected a tagged record (a map or a sequence)"},
    };
    for (const auto& c : cases)
    {
        auto result = read_shape(json::parse(c.input));
        // Must stop the test here: calling error() on a result that holds a value is undefined.
        ASSERT_FALSE(result) << c.input;
        EXPECT_EQ(result.error().message, c.error) << c.input;
    }
}

TEST(RecordReader, text_nested_past_the_depth_limit_is_refused_by_both_parsers)
{
    // 127 nested arrays are the deepest text still accepted.
    const std::string at_limit = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(rr::parse_strict(at_limit));
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The first text has 128 levels, one too many, and the second 100000. The third mixes the
    // kinds: one object, 126 arrays and an inner object again make 128, so objects and arrays
    // share one count.
    for (const auto& text :
         {"[" + at_limit + "]", deep, R"({"a":)" + at_limit.substr(0, 126) + "{}" + at_limit.substr(127) + "}"})
    {
        auto strict = rr::parse_strict(text);
        auto lenient = rr::parse_lenient(text);
        ASSERT_FALSE(strict) << text.substr(0, 20);
        ASSERT_FALSE(lenient);
        EXPECT_EQ(strict.error().message, "recursion limit exceeded (deeper than 127 levels)");
        EXPECT_EQ(lenient.error().message, strict.error().message);
    }
}

TEST(RecordReader, parse_strict_refuses_a_repeated_member_at_any_depth)
{
    EXPECT_EQ(rr::parse_strict(R"({"id":"a","id":"b"})").error().message, "duplicate field `id`");
    EXPECT_EQ(rr::parse_strict(R"([1, {"x": {"y":1, "y":2}}])").error().message, "duplicate field `y`");
    // The same name in two sibling objects is no repeat; names are compared within one object
    // only.
    auto same_name_apart = rr::parse_strict(R"({"a":{"id":1},"b":{"id":2}})");
    ASSERT_TRUE(same_name_apart) << same_name_apart.error().message;
    EXPECT_EQ(*same_name_apart, json::parse(R"({"a":{"id":1},"b":{"id":2}})"));
}

TEST(RecordReader, parse_lenient_keeps_the_last_of_a_repeated_member)
{
    auto value = rr::parse_lenient(R"({"id":"a","id":"b"})");
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(*value, json::parse(R"({"id":"b"})"));
}

// A repeat marks its member: the record that reads the member refuses it,
// one that skips it reads on.
TEST(RecordReader, parse_marking_repeats_refuses_a_repeat_only_where_a_record_reads_it)
{
    // The fields that read_item knows are refused when repeated, while the unknown x may repeat,
    // inside its value as well. The last case shows that the mark comes before the value: a single
    // null note would read as absent, but a repeated one is an error.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"id":"a","id":"b"})", "duplicate field `id`"},
        {R"({"id":"a","count":1,"count":1})", "duplicate field `count`"},
        {R"({"id":"a","id":"b","id":"c"})", "duplicate field `id`"},
        {R"({"id":"a","x":1,"x":2})", "read"},
        {R"({"id":"a","x":{"k":1,"k":{"j":1,"j":2}}})", "read"},
        {R"({"id":"a","x":[{"k":1,"k":2}],"x":null})", "read"},
        {R"({"id":"a","note":null,"note":null})", "duplicate field `note`"},
    };
    for (const auto& [text, want] : cases)
    {
        const auto value = rr::parse_marking_repeats(text);
        ASSERT_TRUE(value) << text << ": " << value.error().message;
        EXPECT_EQ(error_of(read_item(*value)), want) << text;
    }
    // The mark sits on the member's value whatever its type: a ends as an object and d as a
    // number. It is set at any depth, so c itself need not be repeated for its d to be marked.
    const auto marked = rr::parse_marking_repeats(R"({"a":1,"a":{"b":[1]},"c":{"d":1,"d":2},"e":2})");
    ASSERT_TRUE(marked) << marked.error().message;
    EXPECT_TRUE(rr::is_repeated(marked->at("a")));
    EXPECT_TRUE(rr::is_repeated(marked->at("c").at("d")));
    EXPECT_FALSE(rr::is_repeated(marked->at("e")));
    // The text breaks off after a repeated name. A repeat is tolerated while parsing; broken
    // syntax is not.
    EXPECT_FALSE(rr::parse_marking_repeats(R"({"a":1,"a":)"));

    // This variant marks repeats in the outermost object only. Deeper ones, in c and within the
    // array e, simply keep the last value and equal plain JSON.
    const auto outer = rr::parse_marking_outer_repeats(R"({"a":1,"a":2,"c":{"d":1,"d":2},"e":[{"f":1,"f":2}]})");
    ASSERT_TRUE(outer) << outer.error().message;
    EXPECT_TRUE(rr::is_repeated(outer->at("a")));
    EXPECT_EQ(outer->at("c"), json::parse(R"({"d":2})"));
    EXPECT_EQ(outer->at("e"), json::parse(R"([{"f":2}])"));
}

TEST(RecordReader, parse_strict_members_refuses_a_repeated_member_only_in_the_outer_object)
{
    EXPECT_EQ(rr::parse_strict_members(R"({"id":"a","id":"b"})").error().message, "duplicate field `id`");
    auto nested = rr::parse_strict_members(R"({"id":1,"v":{"k":1,"k":2,"n":[{"x":1,"x":3}]}})");
    ASSERT_TRUE(nested) << nested.error().message;
    EXPECT_EQ(*nested, json::parse(R"({"id":1,"v":{"k":2,"n":[{"x":3}]}})"));
    // With an array outermost there is no outer object, so the repeat inside its element is
    // accepted and the last value, 2, stays.
    auto in_array = rr::parse_strict_members(R"([{"y":1,"y":2}])");
    ASSERT_TRUE(in_array) << in_array.error().message;
    EXPECT_EQ(*in_array, json::parse(R"([{"y":2}])"));
}

// A text and the value it reads as; nullptr: refused as a duplicate.
struct RepeatCase
{
    const char* text;
    const char* value;
};

// Takes the table by reference to an array so that its length is deduced, and the parser as any
// callable from a text to a result with an error message.
template <std::size_t N, class Parse>
void expect_repeats(const RepeatCase (&cases)[N], Parse parse)
{
    for (const auto& c : cases)
    {
        auto parsed = parse(c.text);
        // Has to be decided before the value is used, since a null pointer cannot be parsed as
        // JSON.
        if (c.value == nullptr)
        {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_TRUE(parsed.error().message.starts_with("duplicate field")) << c.text;
        }
        else
        {
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
            EXPECT_EQ(*parsed, json::parse(c.value)) << c.text;
        }
    }
}

TEST(RecordReader, parse_records_and_maps_refuses_repeated_fields_at_odd_depths_only)
{
    // Depth counts objects and arrays alike, from 1 for the outermost value. Records stand at odd
    // depths and maps at even ones: in {"m":{"t":{"x":1,"x":2}}} the repeated x is at depth 3 and
    // is refused, while a repeated k directly in m is at depth 2 and keeps its last value.
    // Wrapping an object in one more array therefore changes how it is treated.
    const RepeatCase cases[] = {
        {R"({"a":1,"a":2})", nullptr},
        {R"({"m":{"k":1,"k":2}})", R"({"m":{"k":2}})"},
        {R"({"m":{"t":{"x":1,"x":2}}})", nullptr},
        {R"({"m":{"t":[1,{"k":1,"k":3}]}})", R"({"m":{"t":[1,{"k":3}]}})"},
        {R"([{"k":1,"k":2}])", R"([{"k":2}])"},
        {R"([[{"x":1,"x":2}]])", nullptr},
        // A name the records do not read may repeat, and its value refuses nothing.
        {R"({"z":1,"z":2})", R"({"z":2})"},
        {R"({"z":{"t":{"x":1,"x":2}}})", R"({"z":{"t":{"x":2}}})"},
        {R"({"m":{"t":{"z":[{"x":1,"x":2}],"x":1}}})", R"({"m":{"t":{"z":[{"x":2}],"x":1}}})"},
        {R"({"z":{"t":{"x":1}},"m":{"t":{"x":1,"x":2}}})", nullptr},
    };
    // The names that the records read. They matter at record levels only: t is not listed, but it
    // is a key of the map m, so its value is still checked.
    constexpr std::string_view FIELDS[] = {"a", "m", "x"};
    expect_repeats(cases, [&](std::string_view text) {
        return common::record_maps::parse_records_and_maps(text, FIELDS);
    });
}

TEST(RecordReader, parse_records_with_maps_lets_only_the_named_maps_repeat_a_name)
{
    // Here the member's name decides, not the depth: an object under one of these names in a
    // record is a map, and other objects are records. Arrays in between change nothing, so each
    // object in list is a record.
    constexpr std::string_view MAPS[] = {"items", "bliss"};
    const RepeatCase cases[] = {
        {R"({"a":1,"a":2})", nullptr},
        {R"({"items":{"k":1,"k":2}})", R"({"items":{"k":2}})"},
        // A record nested in a record refuses, and a map inside it is a map.
        {R"({"spent":{"x":1,"x":2}})", nullptr},
        {R"({"spent":{"bliss":{"k":1,"k":3}}})", R"({"spent":{"bliss":{"k":3}}})"},
        // A map's values are records, whatever their names.
        {R"({"items":{"bliss":{"x":1,"x":2}}})", nullptr},
        {R"({"list":[{"items":{"k":1,"k":2}}]})", R"({"list":[{"items":{"k":2}}]})"},
        {R"({"list":[{"x":1,"x":2}]})", nullptr},
    };
    expect_repeats(cases, [&](std::string_view text) {
        return common::record_maps::parse_records_with_maps(text, MAPS);
    });
}

TEST(RecordReader, parse_errors_give_position_and_kind_but_never_the_input)
{
    // Stands for a sensitive value in the input. It is kept in one variable so that the same text
    // goes into the cases and into the search below.
    const char* secret = "hunter2-secret-token";

    struct Case
    {
        std::string input;
        std::string error;
    };

    const Case cases[] = {
        {"",
         "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
         "'[', '{', or a literal"},
        {std::string("{\"token\": ") + secret + "}",
         "parse error at line 1, column 11: syntax error while parsing value - invalid literal"},
        {std::string("{\"token\": \"") + secret + "\n\"}",
         "parse error at line 2, column 0: syntax error while parsing value - invalid string: control character "
         "U+000A (LF) must be escaped to \\u000A or \\n"},
        {"[1] x", "parse error at line 1, column 5: syntax error while parsing value - invalid literal"},
        {"[1,]",
         "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; expected '[', "
         "'{', or a literal"},
        {"{\"a\":1 /* c */}", "parse error at line 1, column 8: syntax error while parsing object - invalid literal"},
    };
    for (const auto& c : cases)
    {
        auto result = rr::parse_strict(c.input);
        ASSERT_FALSE(result) << c.input;
        EXPECT_EQ(result.error().message, c.error) << c.input;
        // Looks for the whole value anywhere in the message, so the rule still holds if the
        // expected wording above is edited.
        EXPECT_EQ(result.error().message.find(secret), std::string::npos);
    }
}

} // namespace

} // namespace record_reader_test
