#include "ruzad_ived/page/mtower.hpp"

#include <gtest/gtest.h>

#include "common/cp1251.hpp"

namespace
{

namespace mtower = ruzad_ived::page::mtower;
using nlohmann::json;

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

    const Case cases[] = {{"\"+90\"", 90}, {"12.5", 0}, {"-3", 0}, {"4294967296", 0}, {"4294967301", 5}, {"null", 0}};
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

} // namespace
