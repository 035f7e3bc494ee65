/*
 * Checks how a kit is chosen for a trauma type, how a page without a usable kit is explained, and
 * how the heal request is written. read_doctor_page applies the choice to a whole page and returns
 * the kit, a reason, or nullopt when the page allows no conclusion. The ranking is tested on kits
 * built directly, the page logic on small pieces of markup.
 */
#include "ruzad_ived/plugins/doctor/page/doctor.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace page_doctor_test
{

namespace
{

namespace doctor = ruzad_ived::plugins::doctor::page::doctor;
using doctor::DoctorKit;
using doctor::KitChoice;

// The expiry and gift fields keep their defaults, and a test sets what it needs afterwards.
DoctorKit kit(std::string name, std::string duid, std::uint8_t dtype, std::int64_t charges = 5)
{
    DoctorKit out;
    out.name = std::move(name);
    out.duid = std::move(duid);
    out.vcode = "v";
    out.dtype = dtype;
    out.durability = {charges, static_cast<std::uint8_t>(charges < 10 ? 0 : 1)};
    return out;
}

// Produces the smallest text that is read as a titled kit: a call with five arguments and a title
// cell. It has no durability or expiry.
std::string kit_block(const std::string& name, const std::string& duid, int dtype)
{
    return "doctorform('" + duid + "','v','5','" + std::to_string(dtype) + "','c')<td class=nickname><b>" + name +
           "</b></td>";
}

TEST(ChooseDoctorKit, ranks_kinds_of_kits)
{
    // The kind of kit counts before the charges: "b" wins with 9 charges over the field kit with
    // 1. "c" has only 1 charge too, but its type is 2 and type 1 is asked for.
    std::vector<DoctorKit> kits = {kit("Полевая аптечка", "a", 1, 1), kit("Бинт", "b", 1, 9), kit("Бинт", "c", 2, 1)};
    EXPECT_EQ(doctor::choose_doctor_kit(kits, 1, false)->duid, "b");

    kits.push_back(kit("Пластырь", "d", 1, 9));
    kits.back().has_expiry_label = true;
    EXPECT_EQ(doctor::choose_doctor_kit(kits, 1, false)->duid, "d");

    // This kit outranks the plaster although both have 9 charges. Its name is written with a
    // doubled blank and capitals.
    kits.push_back(kit("Чемоданчик  ИОГАННА", "e", 1, 9));
    kits.back().expiry = 1;
    EXPECT_EQ(doctor::choose_doctor_kit(kits, 1, false)->duid, "e");
    // No kit has type 4, so the result is a null pointer, which a caller must check before use.
    EXPECT_EQ(doctor::choose_doctor_kit(kits, 4, false), nullptr);
}

TEST(ChooseDoctorKit, skips_crafted_bags_when_asked)
{
    // Without the filter "a" wins with 1 charge over "b" with 9. With the filter the numeral III
    // marks "a" as crafted and it drops out.
    const std::vector<DoctorKit> kits = {kit("Сумка лекаря III", "a", 0, 1), kit("Сумка лекаря", "b", 0, 9)};
    EXPECT_EQ(doctor::choose_doctor_kit(kits, 0, true)->duid, "b");
    EXPECT_EQ(doctor::choose_doctor_kit(kits, 0, false)->duid, "a");
}

TEST(ReadDoctorPage, tells_why_no_kit_was_chosen)
{
    const std::string crafted = kit_block("Сумка лекаря III", "a", 0);
    EXPECT_EQ(doctor::read_doctor_page(crafted, 0, true), (KitChoice{KitChoice::OnlyCraftedBags{}}));
    // The check relies on the order of the alternatives in the variant, so reordering them would
    // break it.
    EXPECT_EQ(doctor::read_doctor_page(crafted, 0, false)->choice.index(), 0u);

    // These kits have type 2 while type 0 is asked for below, so none fits and the reason has to
    // come from the rest of the page.
    const std::string kits = kit_block("A", "1", 2) + kit_block("B", "2", 2) + kit_block("C", "3", 2);
    const std::string item = "<td class=nickname><b>Меч</b></td>";
    const std::string untitled = "<td class=nickname>no title</td>";
    const std::string weight = "Масса Вашего инвентаря: 1/2";
    // This reason needs both the inventory weight line and titled items beyond the kits. The
    // following checks remove one condition at a time: no items, items without a bold title, and
    // no weight line. Each then gives nullopt.
    EXPECT_EQ(
        doctor::read_doctor_page(weight + kits + item + item, 0, false),
        (KitChoice{KitChoice::OtherItemsLeft{}}));
    EXPECT_EQ(doctor::read_doctor_page(weight + kits, 0, false), std::nullopt);
    EXPECT_EQ(doctor::read_doctor_page(weight + kits + untitled + untitled, 0, false), std::nullopt);
    EXPECT_EQ(doctor::read_doctor_page(kits + item + item, 0, false), std::nullopt);
}

TEST(ReadDoctorPage, returns_the_chosen_kit)
{
    const auto choice =
        doctor::read_doctor_page(kit_block("Бинт", "9", 1) + kit_block("Полевая аптечка", "8", 1), 1, false);
    ASSERT_TRUE(choice);
    // get_if returns null when the variant holds a reason instead of a kit, so the pointer is
    // asserted before it is used.
    const auto* chosen = std::get_if<KitChoice::Kit>(&choice->choice);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->kit.name, "Бинт");
}

TEST(IsRomanNumeral, looks_at_the_last_word)
{
    struct Case
    {
        const char* name;
        bool crafted;
    };

    // A trailing "(x3)" is ignored and a no-break space separates words. VI and X are rejected, as
    // are lower-case letters, so this is no general reader of Roman numerals.
    const Case cases[] = {
        {"Аптечка IV", true},
        {"Аптечка V (x3)", true},
        {"Аптечка\u00A0I", true},
        {"Аптечка iv", false},
        {"Аптечка VI", false},
        {"Аптечка X", false},
        {"IV Аптечка", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(doctor::is_roman_numeral(c.name), c.crafted) << c.name;
    }
}

TEST(BuildHealBody, writes_the_kit_nick_and_price)
{
    DoctorKit k = kit("Бинт", "u1", 4);
    k.dprice = "10";
    k.dcurs = "c";
    k.vcode = "vc";
    // The nick goes in exactly as passed, so the caller must have percent-encoded it already.
    // Encoding it again would turn each % into %25. The 8-bit type has to be written as the digit
    // 4 and not as a character.
    EXPECT_EQ(
        doctor::build_heal_body(k, "%C2%E0%F1%FF", 0),
        "post_id=3&addid=2&dtype=4&dprice=10&dcurs=c&duid=u1&vcode=vc&fnick=%C2%E0%F1%FF&fprice=0");
}

} // namespace

} // namespace page_doctor_test
