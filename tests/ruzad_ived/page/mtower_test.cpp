#include "ruzad_ived/page/mtower.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"

namespace mtower_test
{

namespace
{

namespace mtower = ruzad_ived::page::mtower;
using nlohmann::json;

TEST(ParseMtowerEnvelope, refuses_an_envelope_nested_too_deep_or_too_long)
{
    const std::size_t depth = 100000;
    const auto deep =
        mtower::parse_mtower_envelope(R"({"r":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "JSON nested deeper than 127 levels");
    const auto at_limit =
        mtower::parse_mtower_envelope(R"({"r":)" + std::string(126, '[') + std::string(126, ']') + "}");
    EXPECT_TRUE(at_limit) << at_limit.error().message;
    const auto long_one =
        mtower::parse_mtower_envelope(R"({"error":")" + std::string(mtower::MAX_ENVELOPE_BYTES, 'e') + "\"}");
    ASSERT_FALSE(long_one);
    EXPECT_TRUE(long_one.error().message.starts_with("message of ")) << long_one.error().message;
}

TEST(ParseMtowerEnvelope, reads_the_object_form)
{
    const auto envelope = mtower::parse_mtower_envelope(
        R"( {"r":{"e1":{"cost":5}},"ar":["SUCCESS","Куплено"],"error":null,"x":[1,{"r":2}]} )");
    ASSERT_TRUE(envelope) << envelope.error().message;
    EXPECT_EQ(envelope->r, json::parse(R"({"e1":{"cost":5}})"));
    EXPECT_EQ(envelope->ar, (std::vector<std::string>{"SUCCESS", "Куплено"}));
    EXPECT_EQ(envelope->error, std::nullopt);
    EXPECT_EQ(envelope->ba, std::nullopt);

    const auto empty = mtower::parse_mtower_envelope("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->r.is_null());
    EXPECT_TRUE(empty->ar.empty());

    const auto ba = mtower::parse_mtower_envelope(R"({"ba":{},"error":"нет"})");
    ASSERT_TRUE(ba);
    EXPECT_EQ(ba->ba, mtower::Ba{});
    EXPECT_EQ(ba->error, "нет");
    EXPECT_EQ(mtower::parse_mtower_envelope(R"({"ba":{"mtower":"t","y":1}})")->ba, (mtower::Ba{"t"}));
}

TEST(ParseMtowerEnvelope, reads_the_array_form)
{
    const auto envelope = mtower::parse_mtower_envelope(R"([1, ["m"], ["a"]])");
    ASSERT_TRUE(envelope) << envelope.error().message;
    EXPECT_EQ(envelope->r, json(1));
    EXPECT_EQ(envelope->ba, (mtower::Ba{"m"}));
    EXPECT_EQ(envelope->ar, (std::vector<std::string>{"a"}));
    EXPECT_EQ(mtower::parse_mtower_envelope("[null, []]")->ba, mtower::Ba{});
}

TEST(ParseMtowerEnvelope, refuses_malformed_envelopes)
{
    const char* const texts[] = {
        R"({"ba":null})",
        R"({"r":1,"r":2})",
        R"({"ba":{"mtower":"a","mtower":"b"}})",
        R"({"ba":["a","b"]})",
        R"({"ar":[1]})",
        R"({"ar":"x"})",
        R"({"error":5})",
        R"({} x)",
        R"([1,2,3,4,5])",
        R"("text")",
        R"({"r":)",
        "",
    };
    for (const char* text : texts)
    {
        const auto envelope = mtower::parse_mtower_envelope(text);
        EXPECT_FALSE(envelope) << text;
        if (!envelope)
        {
            EXPECT_NE(envelope.error().message.find("line"), std::string::npos) << envelope.error().message;
        }
    }
    EXPECT_EQ(
        mtower::parse_mtower_envelope("{\n \"r\":1,\n \"r\":2}").error().message,
        "duplicate field `r` at line 3 column 5");
    // Repeated names elsewhere are not the envelope's.
    EXPECT_TRUE(mtower::parse_mtower_envelope(R"({"x":1,"x":2,"r":{"a":1,"a":2}})"));
}

TEST(ParseTimeLeftReply, reads_time_message_and_fields)
{
    struct Case
    {
        const char* time_left;
        std::uint32_t seconds;
    };

    const Case cases[] = {
        {"\"+90\"", 90},
        {"12.5", 0},
        {"-3", 0},
        {"4294967296", 4294967295u},
        {"4294967301", 4294967295u},
        {"null", 0}};
    for (const auto& c : cases)
    {
        const auto reply = mtower::parse_time_left_reply(std::string(R"({"s":{"timeLeft":)") + c.time_left + "}}");
        ASSERT_TRUE(reply) << c.time_left;
        EXPECT_EQ(reply->time_left, c.seconds) << c.time_left;
    }

    const auto reply =
        mtower::parse_time_left_reply(common::cp1251::encode(R"({"m":["", null, 7, "Ждите"],"a":{"k":"v","n":3}})"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message, "7");
    EXPECT_EQ(reply->fields, (std::unordered_map<std::string, std::string>{{"k", "v"}}));

    EXPECT_EQ(mtower::parse_time_left_reply(R"({"m":"x"})")->message, std::nullopt);
    EXPECT_FALSE(mtower::parse_time_left_reply("<html>"));
    EXPECT_TRUE(mtower::parse_time_left_reply(R"({"error":"session"})").error().session_lost());
}

using mtower::CastleReplyError;
using mtower::MtowerOffer;
using mtower::MtowerOfferError;

std::expected<MtowerOffer, MtowerOfferError> offer_of(std::string_view tower)
{
    return mtower::parse_mtower_offer(common::cp1251::encode(R"({"r": )" + std::string(tower) + "}"));
}

TEST(ParseMtowerOffer, reads_the_offer_in_numeric_order)
{
    const auto offer = offer_of(
        R"({"vcode": "mv1", "type": "+3", "effects": {"10": {"price": "500"}, "9": ["4294967295"], "+7": {"price": "1"}}, "other": 1})");
    ASSERT_TRUE(offer.has_value());
    const MtowerOffer expected{.vcode = "mv1", .effects = {{7, 1}, {9, 4294967295u}, {10, 500}}, .tower_type = 3};
    EXPECT_EQ(*offer, expected);

    const auto bare = offer_of(R"({"vcode": "", "type": "255"})");
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->effects.empty());
    EXPECT_EQ(bare->tower_type, 255);

    // Both forms of an entry give the same pair.
    EXPECT_EQ(
        offer_of(R"({"vcode": "v", "type": "1", "effects": {"4": ["12"]}})"),
        offer_of(R"({"vcode": "v", "type": "1", "effects": {"4": {"price": "12"}}})"));
}

TEST(ParseMtowerOffer, names_the_text_that_is_no_number)
{
    struct Case
    {
        std::string tower;
        CastleReplyError error;
    };

    const std::vector<Case> cases = {
        {R"({"vcode": "v", "type": "256"})", {CastleReplyError::TowerType{"256"}}},
        {R"({"vcode": "v", "type": " 1"})", {CastleReplyError::TowerType{" 1"}}},
        {R"({"vcode": "v", "type": "1", "effects": {" 7": ["1"]}})", {CastleReplyError::EffectId{" 7"}}},
        {R"({"vcode": "v", "type": "1", "effects": {"7a": ["1"]}})", {CastleReplyError::EffectId{"7a"}}},
        {R"({"vcode": "v", "type": "1", "effects": {"-7": ["1"]}})", {CastleReplyError::EffectId{"-7"}}},
        {R"({"vcode": "v", "type": "1", "effects": {"7": ["4294967296"]}})",
         {CastleReplyError::EffectPrice{"4294967296"}}},
        // The first failure in the ids' text order ends the read.
        {R"({"vcode": "v", "type": "1", "effects": {"9": ["x"], "10": ["y"]}})", {CastleReplyError::EffectPrice{"y"}}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(offer_of(c.tower), std::unexpected(MtowerOfferError(c.error))) << c.tower;
    }
    EXPECT_EQ(CastleReplyError{CastleReplyError::TowerType{"256"}}.text(), "mtower tower type `256` is not a number");
    EXPECT_EQ(CastleReplyError{CastleReplyError::EffectId{"7a"}}.text(), "mtower effect id `7a` is not a number");
    EXPECT_EQ(CastleReplyError{CastleReplyError::EffectPrice{"x"}}.text(), "mtower effect price `x` is not a number");
}

TEST(ParseMtowerOffer, refuses_a_tower_object_that_does_not_read)
{
    struct Case
    {
        std::string tower;
        std::string message;
    };

    const std::vector<Case> cases = {
        {R"({"type": "1"})", "missing field `vcode`"},
        {R"({"vcode": "v"})", "missing field `type`"},
        {R"({"vcode": 5, "type": "1"})", "invalid type: integer `5`, expected a string"},
        {R"({"vcode": "v", "type": "1", "vcode": "w"})", "duplicate field `vcode`"},
        {R"({"vcode": "v", "type": "1", "effects": {"1": {"cost": "2"}}})", "missing field `price`"},
        {R"({"vcode": "v", "type": "1", "effects": {"1": {"price": "2", "price": "3"}}})", "duplicate field `price`"},
    };
    for (const auto& c : cases)
    {
        const auto read = offer_of(c.tower);
        ASSERT_FALSE(read.has_value()) << c.tower;
        const auto* error = std::get_if<CastleReplyError>(&read.error());
        ASSERT_NE(error, nullptr) << c.tower;
        const auto* json_error = std::get_if<CastleReplyError::Json>(&error->kind);
        ASSERT_NE(json_error, nullptr) << c.tower;
        EXPECT_EQ(json_error->message, c.message) << c.tower;
        EXPECT_EQ(error->text(), "castle ajax is not valid JSON: " + c.message);
    }
    for (const std::string tower :
         {R"({"vcode": "v", "type": "1", "effects": {"1": ["2", "3"]}})",
          R"({"vcode": "v", "type": "1", "effects": {"1": 5}})",
          R"({"vcode": "v", "type": "1", "effects": [1]})"})
    {
        const auto read = offer_of(tower);
        ASSERT_FALSE(read.has_value()) << tower;
        ASSERT_TRUE(std::holds_alternative<CastleReplyError>(read.error())) << tower;
    }
}

TEST(ParseMtowerOffer, passes_on_a_reply_without_an_offer)
{
    EXPECT_EQ(
        mtower::parse_mtower_offer(common::cp1251::encode(R"({"error": "Башня закрыта"})")),
        std::unexpected(MtowerOfferError(mtower::NoOffer{"Башня закрыта"})));
    EXPECT_EQ(mtower::parse_mtower_offer(R"({"r": [1]})"), std::unexpected(MtowerOfferError(mtower::NoOffer{""})));
    const auto broken = mtower::parse_mtower_offer("{\"r\": ");
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(std::holds_alternative<CastleReplyError>(broken.error()));
}

} // namespace

} // namespace mtower_test
