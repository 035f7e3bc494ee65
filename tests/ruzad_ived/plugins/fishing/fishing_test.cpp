/*
 * Covers the text rules of the fishing plugin: fish weights by name, the catch report, rod names,
 * retry delays and the messages shown when fishing stops. The functions are called directly with
 * literal input and share no state, so the tests can run in any order. Matching is tolerant of
 * letter case in some lookups and exact in others, and the cases mark that boundary. Much of the
 * expected text is shown to the player, so a change of wording has to be made here as well.
 */
#include "ruzad_ived/plugins/fishing/fishing.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fishing_test
{

namespace
{

namespace fishing = ruzad_ived::plugins::fishing;
using fishing::FishingCatch;
using fishing::FishingStopReason;

TEST(FishSpecies, weighs_a_species_after_normalising_its_name_only)
{
    struct Case
    {
        const char* name;
        std::optional<double> kg;
    };

    // Case and surrounding blanks are ignored, but the whole name has to match. An unknown species
    // gives nullopt rather than 0, so a caller can tell a missing weight from a real one.
    const Case cases[] = {
        {"Щука", 5.0},
        {"ЩУКА", 5.0},
        {"  щука ", 5.0},
        {"Налим", 3.0},
        {"Сом", 4.0},
        {"Ёрш", 2.0},
        {"Карась серебряный", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fishing::fish_species_by_name(c.name), c.kg) << c.name;
    }
}

TEST(ParseFishingStats, reads_species_bite_and_catch)
{
    struct Case
    {
        const char* text;
        std::optional<FishingCatch> read;
    };

    // The species line is required, while bite and catch fall back to 0 when they are absent, hold
    // no number or exceed 32 bits: 4294967295 is kept and 99999999999 becomes 0. One outer pair of
    // quotes is removed, which leaves the inner pair of «малая» alone. Labels match in any case,
    // with е for ё and a blank before the colon, and "около 7 раз" gives 7. A later species line
    // replaces the earlier one, even when it holds nothing but dots and so voids the report.
    const Case cases[] = {
        {"Вы поймали рыбу!\nВид ресурса: «Окунь»\nКлёв: 3\nУлов: 2", FishingCatch{"Окунь", 3, 2}},
        {"Вид ресурса: «Окунь»\r\nКлёв: 3\r\nУлов: 2\r\n", FishingCatch{"Окунь", 3, 2}},
        {"Вид ресурса: Лещ.", FishingCatch{"Лещ", 0, 0}},
        {"Вид ресурса: «Рыба «малая»»", FishingCatch{"Рыба «малая»", 0, 0}},
        {"Клёв: 3\nУлов: 2", std::nullopt},
        {"Вид ресурса: «Окунь»\nУлов: нет", FishingCatch{"Окунь", 0, 0}},
        {"Вид ресурса: «Окунь»\nУлов: 99999999999", FishingCatch{"Окунь", 0, 0}},
        {"Вид ресурса: «Окунь»\nУлов: 4294967295", FishingCatch{"Окунь", 0, 4294967295u}},
        {"Вид ресурса: «Окунь»\nКЛЕВ : около 7 раз", FishingCatch{"Окунь", 7, 0}},
        {"Вид ресурса: «Окунь»\nВид ресурса: «Лещ»", FishingCatch{"Лещ", 0, 0}},
        {"Вид ресурса: «Окунь»\nВид ресурса: ...", std::nullopt},
        {"Вид ресурса «Окунь»", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fishing::parse_fishing_stats(c.text), c.read) << c.text;
    }
}

TEST(RodCatalogue, names_the_rod_an_item_name_names)
{
    struct Case
    {
        const char* item;
        std::optional<std::string_view> rod;
    };

    // The result is the catalogue spelling, not the item's own, so a lower-case name comes back
    // capitalised and the (+3) suffix is gone. The bare word "Удочка" names no particular rod.
    const Case cases[] = {
        {"Телескопический Спиннинг", "Телескопический Спиннинг"},
        {"Телескопический Спиннинг (+3)", "Телескопический Спиннинг"},
        {"бамбуковая удочка", "Бамбуковая Удочка"},
        {"Праздничная удочка рыбака", "Праздничная Удочка Рыбака"},
        {"Удочка", std::nullopt},
        {"Сачок", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fishing::canonical_rod_name(c.item), c.rod) << c.item;
    }
}

TEST(RodCatalogue, tells_special_and_known_rods)
{
    EXPECT_TRUE(fishing::is_special_fishing_rod("удочка мастера-рыбака"));
    EXPECT_TRUE(fishing::is_special_fishing_rod("Праздничная Удочка Рыбака (+1)"));
    EXPECT_FALSE(fishing::is_special_fishing_rod("Ивовая Удочка"));

    // This lookup is exact about case, unlike canonical_rod_name: a lower-case "удочка" is enough
    // to miss. In the second list two rods are known and the one standing first is returned.
    const std::vector<std::string> lower = {"Ивовая удочка", "Сачок"};
    EXPECT_EQ(fishing::first_known_fishing_rod(lower), std::nullopt);
    const std::vector<std::string> worn = {"Сачок", "Ореховая Удочка", "Ивовая Удочка"};
    EXPECT_EQ(fishing::first_known_fishing_rod(worn), "Ореховая Удочка");
}

TEST(RetryTable, grows_to_fifteen_minutes)
{
    // Attempts 0 and 1 share the shortest delay, and from attempt 6 on it stays at 900 seconds.
    // The case of 255, the largest 8-bit attempt, shows that high counts stay at that limit.
    const std::pair<std::uint8_t, std::uint16_t> cases[] =
        {{0, 30}, {1, 30}, {2, 60}, {3, 120}, {4, 300}, {5, 600}, {6, 900}, {7, 900}, {255, 900}};
    for (const auto& [attempt, secs] : cases)
    {
        // The cast makes the attempt print as a number; an 8-bit integer would be streamed as a
        // character.
        EXPECT_EQ(fishing::retry_delay_secs(attempt), secs) << int(attempt);
    }
    EXPECT_EQ(fishing::retry_cause_name(fishing::RetryCause::gear_invalid), "gear_invalid");
    EXPECT_EQ(fishing::retry_cause_text(fishing::RetryCause::deferred), "игра просит подождать");
}

TEST(StopTexts, give_the_auto_and_manual_lines_and_the_debug_form)
{
    using K = FishingStopReason::Kind;

    struct Case
    {
        FishingStopReason reason;
        const char* debug;
        const char* automatic;
        const char* manual;
    };

    // The debug form is not always the enumerator's name: RodRefused prints as RodUnusable and
    // NotAtWater as NotFishingSpot, so renaming an enumerator must not alter it. Other is the one
    // kind here that carries text: the two player messages append it unchanged, while the debug
    // form wraps it in Error("...") and escapes its quotes.
    const Case cases[] = {
        {{K::NoBait, {}},
         "NoBait",
         "Рыбалка остановлена: нет подходящей наживки (нужно больше 4 шт.).",
         "Заброс отменён: нет подходящей наживки (нужно больше 4 шт.). Выберите наживку на панели «Рыбалка» или в "
         "настройках."},
        {{K::RodRefused, {}},
         "RodUnusable",
         "Рыбалка остановлена: игра не принимает надетую удочку — снимите её и наденьте другую.",
         "Игра не принимает надетую удочку — наденьте другую."},
        {{K::NotAtWater, {}},
         "NotFishingSpot",
         "Авто-рыбалка выключена: встаньте на карте на клетку с водоёмом.",
         "Здесь нельзя ловить — встаньте на клетку с водоёмом."},
        {{K::PageUnreadable, {}},
         "PageUnreadable",
         "Авто-рыбалка выключена: не удаётся прочитать страницу игры — обновите страницу (F5) и включите снова.",
         "Не удаётся прочитать страницу игры — обновите страницу (F5)."},
        {{K::Overweight, {}}, "Overweight", "Рыбалка остановлена: инвентарь переполнен.", "Инвентарь переполнен."},
        {{K::Other, "нет \"связи\""},
         "Error(\"нет \\\"связи\\\"\")",
         "Рыбалка остановлена: нет \"связи\"",
         "Не удалось забросить: нет \"связи\""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fishing::fishing_stop_debug(c.reason), c.debug);
        EXPECT_EQ(fishing::fishing_auto_stop_text(c.reason), c.automatic) << c.debug;
        EXPECT_EQ(fishing::fishing_manual_stop_text(c.reason), c.manual) << c.debug;
    }
}

} // namespace

} // namespace fishing_test
