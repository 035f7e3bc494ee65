/*
 * Checks how answers from the fishing requests are turned into outcomes the plugin can act on. The
 * same FishAjaxReply goes to read_dialog_reply after opening the dialog or to read_cast_reply
 * after a cast. Each gives a result, a cause for retrying, a wait, or a final error, which for a
 * cast is a stop reason. The dialog result comes from a JSON payload, whereas a cast is judged by
 * its message lines.
 */
#include "ruzad_ived/plugins/fishing/replies.hpp"

#include <string>

#include <gtest/gtest.h>

namespace fishing_replies_test
{

namespace
{

namespace fishing = ruzad_ived::plugins::fishing;
using fishing::RetryCause;
using fishing::replies::CastReply;
using fishing::replies::DialogReply;
using fishing::replies::FishAjaxReply;
using fishing::replies::FishingDialog;
using fishing::replies::OfferedBait;
using fishing::replies::WaitAsked;
using Stop = fishing::FishingStopReason;

// Builds the normal answer from message lines, a payload and a cooldown; the cases for other
// outcomes construct their replies directly.
FishAjaxReply answered(std::vector<std::string> lines, std::string payload, std::uint16_t cooldown = 0)
{
    return FishAjaxReply{FishAjaxReply::Answered{std::move(lines), std::move(payload), cooldown}};
}

DialogReply dialog_error(std::string text)
{
    return DialogReply{DialogReply::Error{std::move(text)}};
}

TEST(DialogReply, reads_the_dialog_array)
{
    // The payload lists the case number, captcha id, cast code, mass, mass limit and baits by
    // position. A bait arrives as id, name, count, whereas OfferedBait takes the name first, so
    // [7,"Червь",12] becomes {"Червь", 7, 12}. Blanks around the payload are allowed.
    const auto reply = fishing::replies::read_dialog_reply(
        answered({}, R"( [1,"4711","c0de",912.5,1000,[[7,"Червь",12],[9,"Мотыль",4]]] )"));
    const FishingDialog expected{
        .captcha_id = "4711",
        .cast_code = "c0de",
        .mass = 912.5,
        .mass_max = 1000,
        .baits = {OfferedBait{"Червь", 7, 12}, OfferedBait{"Мотыль", 9, 4}},
    };
    EXPECT_EQ(reply, DialogReply{expected});
}

TEST(DialogReply, takes_missing_fields_as_defaults_and_00000_as_no_captcha)
{
    struct Case
    {
        const char* payload;
        FishingDialog dialog;
    };

    // Just the leading 1 is required. A later field that is missing or of the wrong type keeps its
    // default: 17 is no captcha id, null no code and "5" no mass, while the 10 after them is still
    // read. The bait id may be as large as 32 bits allow.
    const Case cases[] = {
        {"[1]", FishingDialog{}},
        {R"([1,"00000","x",5,10,[]])", FishingDialog{.cast_code = "x", .mass = 5, .mass_max = 10}},
        {R"([1,17,null,"5",10])", FishingDialog{.mass_max = 10}},
        {R"([1,"","",0,0,[[4294967295,"Б",0]]])",
         FishingDialog{.captcha_id = "", .baits = {OfferedBait{"Б", 4294967295u, 0}}}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fishing::replies::read_dialog_reply(answered({}, c.payload)), DialogReply{c.dialog}) << c.payload;
    }
}

TEST(DialogReply, names_each_malformed_payload)
{
    struct Case
    {
        const char* payload;
        const char* error;
    };

    // The first element has to be a non-negative integer; 2 is well formed but stands for
    // something other than a dialog. Baits are stricter than the fields before them: one bad tuple
    // rejects the whole dialog, and the error gives its index, counted from 0, and its text.
    // 4294967296 is one past the 32-bit range.
    const Case cases[] = {
        {R"({"a":1})", "fish payload is not an array"},
        {"[]", "fish payload[0]"},
        {"[-1]", "fish payload[0]"},
        {R"(["1"])", "fish payload[0]"},
        {"[2]", "not a fishing dialog payload (case 2)"},
        {R"([1,"","",0,0,[[1,"Б"]]])", R"(malformed bait tuple at index 0: [1,"Б"])"},
        {R"([1,"","",0,0,[[1,"А",5],[4294967296,"Б",5]]])", R"(malformed bait tuple at index 1: [4294967296,"Б",5])"},
        {R"([1,"","",0,0,[[1,2,5]]])", R"(malformed bait tuple at index 0: [1,2,5])"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(
            fishing::replies::read_dialog_reply(answered({}, c.payload)),
            dialog_error(std::string("разбор диалога рыбалки: ") + c.error))
            << c.payload;
    }
    // For broken JSON just the prefix is compared, which leaves the rest of the message free to
    // change.
    const auto not_json = fishing::replies::read_dialog_reply(answered({}, "[1,"));
    const auto* error = std::get_if<DialogReply::Error>(&not_json.kind);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text.starts_with("разбор диалога рыбалки: ")) << error->text;
}

TEST(DialogReply, refuses_a_payload_past_its_limits)
{
    std::string baits = "[1,\"\",\"\",0,0,[";
    // The bound is inclusive on purpose: it produces one bait more than the limit. The tuples are
    // well formed, so none of them is refused for its shape.
    for (std::size_t i = 0; i <= fishing::replies::MAX_OFFERED_BAITS; ++i)
    {
        baits += (i == 0 ? "" : ",") + std::string("[1,\"А\",5]");
    }
    baits += "]]";
    const auto many = fishing::replies::read_dialog_reply(answered({}, baits));
    EXPECT_TRUE(std::holds_alternative<DialogReply::Error>(many.kind));

    // 200 arrays opened and not closed have to end in an ordinary error value, not in a crash or
    // an exception.
    const std::string deep(200, '[');
    const auto nested = fishing::replies::read_dialog_reply(answered({}, deep));
    EXPECT_TRUE(std::holds_alternative<DialogReply::Error>(nested.kind));
}

TEST(DialogReply, maps_the_other_outcomes)
{
    struct Case
    {
        FishAjaxReply reply;
        DialogReply read;
    };

    // With a blank payload the first line that is not blank, trimmed, becomes the error, and a
    // fixed text is used when there is none. A refusal with a text is an error to show, but one
    // without a text is a cause for retrying. A wait keeps its seconds and message.
    const Case cases[] = {
        {answered({"  ", " Вы далеко от воды "}, " "), dialog_error("Вы далеко от воды")},
        {answered({"", " "}, ""), dialog_error("неожиданный ответ сервера")},
        {FishAjaxReply{FishAjaxReply::Refused{"Нельзя"}}, dialog_error("Нельзя")},
        {FishAjaxReply{FishAjaxReply::Refused{}}, DialogReply{RetryCause::rejected}},
        {FishAjaxReply{FishAjaxReply::Reloaded{}}, DialogReply{RetryCause::reload}},
        {FishAjaxReply{FishAjaxReply::Unavailable{}}, DialogReply{RetryCause::unavailable}},
        {FishAjaxReply{FishAjaxReply::Wait{12, "Подождите"}}, DialogReply{WaitAsked{12, "Подождите"}}},
        {FishAjaxReply{FishAjaxReply::Unrecognized{}}, DialogReply{RetryCause::unrecognized}},
        {FishAjaxReply{FishAjaxReply::Failed{"HTTP 500"}}, dialog_error("HTTP 500")},
    };
    // The index is printed because a reply has no short text to name the case by.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(fishing::replies::read_dialog_reply(cases[i].reply), cases[i].read) << "case " << i;
    }
}

TEST(CastReply, classifies_the_cast_outcome)
{
    // Cast errors become a stop reason of kind Other with the message as its text, where the
    // dialog reader would give an Error.
    const auto other = [](std::string text) {
        return CastReply{Stop{.kind = Stop::Kind::Other, .text = text}};
    };

    struct Case
    {
        FishAjaxReply reply;
        CastReply read;
    };

    // In a catch the <br> tags become line breaks and blank lines are dropped, which leaves one
    // label per line, the layout parse_fishing_stats reads. The missing-gear message is recognised
    // despite capitals and a double blank, and like a catch it keeps its cooldown. Too little
    // skill is a stop with the tags removed. An answer with no lines still counts as a catch, with
    // its cooldown of 9.
    const Case cases[] = {
        {answered({"", " Улов!<br>Вид ресурса: «Окунь»<br>Клёв: 3 "}, "", 40),
         CastReply{CastReply::Caught{"Улов!\nВид ресурса: «Окунь»\nКлёв: 3", 40}}},
        {answered({"У вас НЕТ рыболовных  снастей"}, "", 15), CastReply{CastReply::RodRefused{15}}},
        {answered({"<b>Вам не хватает умения</b>"}, ""), other("Вам не хватает умения")},
        {answered({}, "", 9), CastReply{CastReply::Caught{"", 9}}},
        {FishAjaxReply{FishAjaxReply::Refused{"Нельзя"}}, other("Нельзя")},
        {FishAjaxReply{FishAjaxReply::Refused{}}, CastReply{RetryCause::rejected}},
        {FishAjaxReply{FishAjaxReply::Reloaded{}}, CastReply{RetryCause::reload}},
        {FishAjaxReply{FishAjaxReply::Unavailable{}}, CastReply{RetryCause::unavailable}},
        {FishAjaxReply{FishAjaxReply::Unrecognized{}}, CastReply{RetryCause::unrecognized}},
        {FishAjaxReply{FishAjaxReply::Wait{0, ""}}, CastReply{WaitAsked{0, ""}}},
        {FishAjaxReply{FishAjaxReply::Failed{"oops"}}, other("oops")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(fishing::replies::read_cast_reply(cases[i].reply), cases[i].read) << "case " << i;
    }
}

} // namespace

} // namespace fishing_replies_test
