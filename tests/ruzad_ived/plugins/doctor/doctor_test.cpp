/*
 * Feeds literal page fragments, heal replies and number texts to three independent parsers and
 * compares the results. Kits come from doctorform calls together with the markup that follows
 * them, and a reply is judged by its transfer block. Malformed input is reported through an empty
 * list, an Unknown kind or nullopt, so the callers have to handle these values.
 */
#include "ruzad_ived/plugins/doctor/doctor.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace doctor_doctor_test
{

namespace
{

namespace doctor = ruzad_ived::plugins::doctor;

// The markup between one call and the next belongs to the earlier call, so the title, durability,
// expiry and gift image are looked up inside that stretch.
TEST(ParseDoctorPage, reads_one_kit_per_well_formed_call)
{
    // The first call has blanks around d1, which must be trimmed. The first block also holds a
    // second bold text after the description, which must not replace the title. The last call has
    // an empty price and the type "+4", and both are accepted.
    const std::string page =
        "<input onclick=\"doctorform(' d1 ','v1','10','2','c1')\">"
        "<td class=nickname><b>Бинт (x3)</b> Долговечность: <b>2/5</b> Срок годности: 1.2.2027 10:00 <br>"
        "<img src=/gift/gift.gif> Описание: <b>Не название</b></td>"
        "<input onclick=\"doctorform('d1','v1','10','2','c1')\">"
        "<input onclick=\"doctorform('d2','v2','','+4','')\">"
        "<td class=nickname><b>Полевая аптечка</b> Долговечность: <b>7/7</b></td>";
    const auto kits = doctor::parse_doctor_page(page);
    ASSERT_EQ(kits.size(), 3u);

    // The count suffix "(x3)" is cut from the title.
    EXPECT_EQ(kits[0].name, "Бинт");
    EXPECT_EQ(kits[0].duid, "d1");
    EXPECT_EQ(kits[0].dtype, 2u);
    // The date 1.2.2027 10:00 becomes the digits 2027 02 01 10 00 00, with day and month padded to
    // two places. In this form a later date is also a larger number.
    EXPECT_EQ(kits[0].expiry, 20270201100000u);
    EXPECT_EQ(kits[0].durability, (doctor::KitDurability{2, 0}));
    // The gift image in the block clears this flag. The third kit has no such image and gets true.
    EXPECT_FALSE(kits[0].not_gift);
    EXPECT_TRUE(kits[0].has_expiry_label);

    // A repeated call of the same kit reads its block from its own call on,
    // up to the next kit's call: here without a title.
    EXPECT_EQ(kits[1].duid, "d1");
    EXPECT_EQ(kits[1].name, "");

    EXPECT_EQ(kits[2].name, "Полевая аптечка");
    EXPECT_EQ(kits[2].dtype, 4u);
    EXPECT_EQ(kits[2].dprice, "");
    EXPECT_EQ(kits[2].durability, (doctor::KitDurability{7, 1}));
    EXPECT_TRUE(kits[2].not_gift);
    EXPECT_FALSE(kits[2].has_expiry_label);
    EXPECT_EQ(kits[2].expiry, std::nullopt);
}

TEST(ParseDoctorPage, skips_calls_that_are_no_kits)
{
    // In order: four arguments, six arguments, a blank second argument, a blank first one, a type
    // too large for eight bits, a type that is no number, and a call without its closing bracket.
    // The count must be exactly five, since the arguments are told apart by position.
    const char* const pages[] = {
        "doctorform('a','b','c','1')",
        "doctorform('a','b','c','1','e','f')",
        "doctorform('a',' ','c','1','e')",
        "doctorform(' ','b','c','1','e')",
        "doctorform('a','b','c','300','e')",
        "doctorform('a','b','c','x','e')",
        "doctorform('a','b','c','1','e'",
        "no calls at all",
    };
    for (const char* page : pages)
    {
        EXPECT_TRUE(doctor::parse_doctor_page(page).empty()) << page;
    }
    // A well-formed call is enough for a kit. Without markup the name is empty and the durability
    // becomes {-1, 2}, so -1 marks charges that were not found.
    const auto bare = doctor::parse_doctor_page("doctorform('a','b','c','1','e')");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].name, "");
    EXPECT_EQ(bare[0].durability, (doctor::KitDurability{-1, 2}));
}

TEST(ParseHealReply, the_first_marker_of_the_message_block_wins)
{
    using Kind = doctor::HealReplyKind;

    struct Case
    {
        std::string page;
        doctor::HealReply expected;
    };

    // A greeting in front of the request text does not turn it into a heal. The message text is
    // kept for Failed and stays empty for the other kinds. The id is found with and without
    // quotes, and an empty block gives the same Unknown as a missing one.
    const std::vector<Case> cases = {
        {"<div id=transfer>Запрос на лечение отправлен</div>", {Kind::RequestSent, ""}},
        {"<div id=transfer>Поздравляем! Запрос на лечение отправлен</div>", {Kind::RequestSent, ""}},
        {"<div id=\"transfer\">Поздравляем, игрок вылечен<img src=x></div>", {Kind::Healed, ""}},
        {"<div id=transfer>У игрока не найдено травм</div>", {Kind::NoTrauma, ""}},
        {"<div id=transfer>Игрок находится в бою</div>", {Kind::InBattle, ""}},
        {"<div id=transfer>Ошибка: нет денег</div>", {Kind::Failed, "Ошибка: нет денег"}},
        {"<div id=transfer>Неудачная попытка</div>", {Kind::Failed, "Неудачная попытка"}},
        {"<div id=transfer>что-то ещё</div>", {Kind::Unknown, ""}},
        {"<div id=transfer></div>", {Kind::Unknown, ""}},
        {"<html>нет блока</html>", {Kind::Unknown, ""}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(doctor::parse_heal_reply(c.page), c.expected) << c.page;
    }
}

// Zero is rejected along with negative numbers, so a caller that gets a value can rely on it being
// at least 1.
TEST(ParsePositiveNumber, accepts_one_to_the_u32_limit)
{
    // Outer blanks and one leading plus are accepted, inner blanks and trailing letters are not.
    // 4294967295 is the largest 32-bit value and the next number gives nullopt. The 23-digit text
    // would overflow 64 bits as well, so it must be refused and not wrapped into range.
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
        {" 42 ", 42u},
        {"+7", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-3", std::nullopt},
        {"1 2", std::nullopt},
        {"12a", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& [input, expected] : cases)
    {
        EXPECT_EQ(doctor::parse_positive_number(input), expected) << "'" << input << "'";
    }
}

} // namespace

} // namespace doctor_doctor_test
