/*
 * Checks the two parsers for replies of the map page: the RESO reply, whose fields are separated
 * by @, and the teleport menu held in a script variable. A RESO text is first split into fields
 * and then parsed field by field from the left, with the surplus kept as the rest. The teleport
 * parser takes the page as cp1251 bytes, whereas the stored RESO reply is decoded before it is
 * split. Both return an error text for the first thing that fails, and the tables below pin those
 * texts.
 */
#include "ruzad_ived/plugins/movement/page/map_reply.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/printers.hpp"
#include "support/fixtures.hpp"

namespace map_reply_test
{

namespace
{

namespace page = ruzad_ived::page;
using page::AdjacentCell;
using ruzad_ived::plugins::movement::page::map_reply::TeleportDestination;

// Runs the split and the parse together. The fields are views into `reply`, so the text behind it
// has to outlive the parse.
std::expected<ruzad_ived::plugins::movement::page::map_reply::ResoReply, std::string> reso(std::string_view reply)
{
    const auto fields = ruzad_ived::plugins::movement::page::map_reply::split_reso_fields(reply);
    return ruzad_ived::plugins::movement::page::map_reply::parse_reso_reply(fields);
}

// Gives a successful result a placeholder text, because calling error() on an expected that holds
// a value is undefined; a case that wrongly parses then shows up as a plain mismatch.
std::string error_of(
    const std::expected<ruzad_ived::plugins::movement::page::map_reply::ResoReply, std::string>& result)
{
    return result ? std::string("(no error)") : result.error();
}

TEST(SplitResoFields, trims_the_reply_and_keeps_empty_fields)
{
    // Only the ends of the whole reply are trimmed: the inner field keeps its blanks as " a ",
    // while "b" loses the blank and line break after it. An empty reply still gives one empty
    // field, not none.
    const std::vector<std::string_view> expected = {"RESO", "", " a ", "b"};
    EXPECT_EQ(ruzad_ived::plugins::movement::page::map_reply::split_reso_fields("\r\n RESO@@ a @b \n"), expected);
    EXPECT_EQ(ruzad_ived::plugins::movement::page::map_reply::split_reso_fields(""), std::vector<std::string_view>{""});
}

TEST(ParseResoReply, reads_a_stored_reply)
{
    const std::string text = ruzad_ived::page::text::decode_cp1251(test_support::load_fixture("page/reso_reply.txt"));
    const auto reply = reso(text);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->messages, std::vector<std::string>{"Вы пришли"});
    ASSERT_TRUE(reply->n_map.has_value());
    EXPECT_EQ(reply->n_map->number, (page::JsonNumberText{.text = "3", .value = 3}));
    // A cell with an empty vcode stays in the adjacency list, unlike a teleport entry with an
    // empty vcode, which is skipped.
    const std::vector<AdjacentCell> cells = {
        {.vcode = "m1", .col = 78, .row = 46},
        {.vcode = "", .col = 79, .row = 46}};
    EXPECT_EQ(reply->n_map->adjacent, cells);
    ASSERT_EQ(reply->buttons.size(), 2u);
    EXPECT_EQ(reply->buttons[0].link, "main.php?get_id=56&act=10&go=dep&vcode=abc&x=5&y=7");
    EXPECT_EQ(reply->buttons[1].label, "Осмотр");
    EXPECT_TRUE(reply->dis_map_flag);
    // 70000 does not fit 16 bits and saturates rather than wrapping to 4464.
    EXPECT_EQ(reply->dis_map_value, 65535);
    EXPECT_EQ(reply->rest, "tail@end");
}

TEST(ParseResoReply, names_the_first_field_that_fails)
{
    struct Case
    {
        std::string reply;
        std::string error_start;
    };

    // The field count is checked first, then messages, n_map, mapbt and dis_map in that order. The
    // case with x, an empty field, {} and nope has four bad fields and reports the messages. A
    // start that ends in ": " stands for a JSON syntax error, whose remaining text must also name
    // a line.
    const std::vector<Case> cases = {
        {"RESO@[]@[]@[]", "RESO response has 4 fields, expected ≥5"},
        {"RESO", "RESO response has 1 fields, expected ≥5"},
        {"RESO@x@[]@[]@[]", "RESO messages: "},
        {"RESO@[]@@[]@[]", "RESO n_map: "},
        {"RESO@[]@[]@{@[]", "RESO mapbt: "},
        {"RESO@[]@[]@{}@[]", "RESO mapbt: not an array"},
        {"RESO@[]@[]@[[1]]@[]", "RESO mapbt: button key"},
        {"RESO@[]@[]@[]@nope", "RESO dis_map: "},
        {"RESO@x@@{}@nope", "RESO messages: "},
        {"RESO@[]@[12, \"s\"]@[]@[]", "RESO n_map adjacency: not an array"},
        {"RESO@[]@[1, [[2000, 1000, \"a\"]]]@[]@[]", "RESO n_map adjacency: adjacent coord off the map"},
    };
    for (const auto& c : cases)
    {
        const auto error = error_of(reso(c.reply));
        EXPECT_TRUE(error.starts_with(c.error_start)) << c.reply << " gave " << error;
        if (c.error_start.ends_with(": "))
        {
            EXPECT_NE(error.find(" at line "), std::string::npos) << error;
        }
    }
    // The loop compares only the start of each text; this pins one whole message.
    EXPECT_EQ(error_of(reso("RESO@[]@[]@[]")), "RESO response has 4 fields, expected ≥5");
}

TEST(ParseResoReply, reads_messages_map_state_and_rest)
{
    // Messages that are an object count as none instead of failing. A leading 0 in n_map means no
    // map, and its second element is not looked at: "anything" passes here, although "s" after 12
    // is an error in the table above.
    const auto object = reso("RESO@{\"a\": 1}@[0, \"anything\"]@[]@[0]");
    ASSERT_TRUE(object.has_value()) << object.error();
    EXPECT_TRUE(object->messages.empty());
    EXPECT_EQ(object->n_map, std::nullopt);
    EXPECT_FALSE(object->dis_map_flag);
    EXPECT_EQ(object->dis_map_value, 0);
    EXPECT_EQ(object->rest, "");

    // The first field is empty, so its text is not checked. Non-string messages are skipped, and
    // the map value 9 is the second element of the nested pair. The fields after the fifth are
    // joined with @ again and trimmed, which turns " a@b" into "a@b".
    const auto mixed = reso("@[\"a\", 1, null, \"b\"]@[5]@[]@[3, [7, 9]]@ a@b ");
    ASSERT_TRUE(mixed.has_value()) << mixed.error();
    EXPECT_EQ(mixed->messages, (std::vector<std::string>{"a", "b"}));
    // A number without a second element gives no map.
    EXPECT_EQ(mixed->n_map, std::nullopt);
    EXPECT_TRUE(mixed->dis_map_flag);
    EXPECT_EQ(mixed->dis_map_value, 9);
    EXPECT_EQ(mixed->rest, "a@b");

    const auto empty_n_map = reso("RESO@[]@[]@[]@[]");
    ASSERT_TRUE(empty_n_map.has_value()) << empty_n_map.error();
    EXPECT_EQ(empty_n_map->n_map, std::nullopt);

    // A fraction still counts as a map: 0.25 keeps its text and gets the value 1, not 0. In
    // dis_map a leading -1 leaves the flag clear, and the value comes out as 0.
    const auto fraction = reso("RESO@[]@[0.25, []]@[]@[-1, [1, -5]]");
    ASSERT_TRUE(fraction.has_value()) << fraction.error();
    ASSERT_TRUE(fraction->n_map.has_value());
    EXPECT_EQ(fraction->n_map->number, (page::JsonNumberText{.text = "0.25", .value = 1}));
    EXPECT_FALSE(fraction->dis_map_flag);
    EXPECT_EQ(fraction->dis_map_value, 0);
}

TEST(ParseTeleportMenu, reads_a_stored_menu)
{
    const auto menu = ruzad_ived::plugins::movement::page::map_reply::parse_teleport_menu(
        test_support::load_fixture("page/teleport.html"));
    ASSERT_TRUE(menu.has_value()) << menu.error().text();
    const std::vector<TeleportDestination> expected = {
        {.title = "Северный порт", .vcode = "t1", .cost = 300, .image_x = 120, .image_y = 45},
        {.title = "", .vcode = "t2", .cost = 0, .image_x = 10, .image_y = 20},
    };
    EXPECT_EQ(*menu, expected);
}

TEST(ParseTeleportMenu, stops_at_the_first_bad_entry)
{
    struct Case
    {
        std::string page;
        std::string error;
    };

    // An entry holds image_x, image_y, title, cost and vcode. The image coordinates must be whole
    // numbers from 0 to 65535 and the cost one from 0 to 4294967295. One bad entry fails the whole
    // menu even when a good one follows, and the index in the text counts from 0. A string is not
    // read as a number.
    const std::vector<Case> cases = {
        {"no menu", "required marker `telep` is absent"},
        {"var telep = {\"a\": [[1, 2, \"a\", 3, \"v\"]]};", "unexpected shape: telep"},
        {"var telep = \"x\"; var data = [[1, 2, \"a\", 3, \"v\"]];", "unexpected shape: telep"},
        {"var telep = [5, [1, 2, \"a\", 3, \"v\"]];", "malformed JSON: telep[0] is not an array"},
        {"var telep = [[1, 2, \"a\", 3, \"v\"], [70000, 2, \"b\", 3, \"v\"]];", "malformed JSON: telep[1].image_x"},
        {"var telep = [[-1, 2, \"a\", 3, \"v\"]];", "malformed JSON: telep[0].image_x"},
        {"var telep = [[1, 65536, \"a\", 3, \"v\"]];", "malformed JSON: telep[0].image_y"},
        {"var telep = [[1, 2, \"a\", -5, \"v\"]];", "malformed JSON: telep[0].cost"},
        {"var telep = [[1, 2, \"a\", 4294967296, \"v\"]];", "malformed JSON: telep[0].cost"},
        {"var telep = [[1, 2, \"a\", \"3\", \"v\"]];", "malformed JSON: telep[0].cost"},
        {"var telep = [[1.5, 2, \"a\", 3, \"v\"]];", "malformed JSON: telep[0].image_x"},
    };
    for (const auto& c : cases)
    {
        const auto menu = ruzad_ived::plugins::movement::page::map_reply::parse_teleport_menu(c.page);
        ASSERT_FALSE(menu.has_value()) << c.page;
        EXPECT_EQ(menu.error().text(), c.error) << c.page;
    }
    const auto malformed = ruzad_ived::plugins::movement::page::map_reply::parse_teleport_menu("var telep = [[1 2]];");
    ASSERT_FALSE(malformed.has_value());
    EXPECT_TRUE(malformed.error().text().starts_with("malformed JSON: var telep: ")) << malformed.error().text();
}

TEST(ParseTeleportMenu, skips_entries_without_a_move_code)
{
    const auto menu = ruzad_ived::plugins::movement::page::map_reply::parse_teleport_menu(
        common::cp1251::encode("var telep = [[1, 2, \"a\", 3], [1, 2, \"b\", 3, \"\"], [1, "
                               "2, \"c\", 3, 7], [65535, 0, \"д\", 4294967295, \"z\"]];"));
    ASSERT_TRUE(menu.has_value()) << menu.error().text();
    const std::vector<TeleportDestination> expected = {
        {.title = "д", .vcode = "z", .cost = 4294967295u, .image_x = 65535, .image_y = 0},
    };
    EXPECT_EQ(*menu, expected);
    // An empty array is a valid menu with no destinations; a page without the marker is an error.
    const auto none = ruzad_ived::plugins::movement::page::map_reply::parse_teleport_menu("var telep = [];");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

} // namespace

} // namespace map_reply_test
