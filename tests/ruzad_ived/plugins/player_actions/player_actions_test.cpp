/*
 * Checks the fixed catalog of player actions and the check that a player name passes before use.
 * The catalog tests treat the rows as one shared table: lookups by id and by series base must
 * return pointers into that same table, so addresses are compared as well as values. The name
 * tests go through a case table, where each case ends either in a refusal text or in the nick
 * encoded for a query. The tests share no state and can run in any order.
 */
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace player_actions_test
{

namespace
{

namespace pa = ruzad_ived::plugins::player_actions;

TEST(PlayerActions, catalog_holds_every_row_with_unique_ids_and_the_shape_of_its_kind)
{
    // This must be a view of the catalog and not a copy, since the series test below compares
    // addresses inside it with the pointers that the lookups return.
    auto rows = pa::player_actions();
    ASSERT_EQ(rows.size(), 26U);
    std::set<std::string_view> ids;
    std::map<pa::PlayerActionKind, int> per_kind;
    int series = 0;
    int multi = 0;
    for (const auto& row : rows)
    {
        // insert() reports false in second when the id is already there, so a repeated id fails
        // here and names itself.
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        ++per_kind[row.kind];
        // Attack and scroll rows carry codes and a button but no item name. Potion and silence
        // rows are the reverse, so one flag settles all three checks below.
        bool uses_codes = row.kind == pa::PlayerActionKind::Attack || row.kind == pa::PlayerActionKind::Scroll;
        EXPECT_EQ(!row.codes.empty(), uses_codes) << row.id;
        EXPECT_EQ(row.item_name.empty(), uses_codes) << row.id;
        EXPECT_EQ(row.button.has_value(), uses_codes) << row.id;
        series += std::holds_alternative<pa::Series>(row.pack) ? 1 : 0;
        // The count and the suffix of the name have to agree: a Multi row stands for five uses and
        // its name must end in " ×5".
        if (const auto* m = std::get_if<pa::Multi>(&row.pack))
        {
            EXPECT_EQ(m->count, 5) << row.id;
            EXPECT_TRUE(row.name.ends_with(" ×5")) << row.id;
            ++multi;
        }
    }
    // The four totals add up to the size asserted at the top, 14 + 3 + 5 + 4 = 26, so a new row
    // means changing both that number and the total of its kind.
    EXPECT_EQ(per_kind[pa::PlayerActionKind::Attack], 14);
    EXPECT_EQ(per_kind[pa::PlayerActionKind::Scroll], 3);
    EXPECT_EQ(per_kind[pa::PlayerActionKind::Potion], 5);
    EXPECT_EQ(per_kind[pa::PlayerActionKind::Silence], 4);
    EXPECT_EQ(series, 7);
    EXPECT_EQ(multi, 3);
}

TEST(PlayerActions, rows_keep_their_codes_buttons_and_names)
{
    const auto* bloody = pa::player_action_by_id("krovavoe_napadenie");
    ASSERT_NE(bloody, nullptr);
    EXPECT_EQ(bloody->name, "Кровавое нападение");
    // The codes are copied into a vector so that they can be compared with a literal list, order
    // included.
    EXPECT_EQ(
        std::vector<std::uint8_t>(bloody->codes.begin(), bloody->codes.end()),
        (std::vector<std::uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(bloody->button, "Выполнить");

    const auto* imp = pa::player_action_by_id("priziv_impa_x5");
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->name, "Призыв импа-вредителя ×5");
    EXPECT_EQ(std::vector<std::uint8_t>(imp->codes.begin(), imp->codes.end()), (std::vector<std::uint8_t>{167}));
    EXPECT_EQ(imp->button, "Применить");
    EXPECT_EQ(pa::player_action_by_id("svitok_zashchity")->button, "Помочь");

    const auto* silence = pa::player_action_by_id("zaklinanie_molchaniya_5");
    ASSERT_NE(silence, nullptr);
    EXPECT_EQ(silence->item_name, "Заклинание молчания (5 минут)");
    // Pins the end of the table: a row appended after this one fails here.
    EXPECT_EQ(pa::player_actions().back().id, "zaklinanie_molchaniya_5");
}

TEST(PlayerActions, looks_ids_up_byte_for_byte)
{
    const auto* poison = pa::player_action_by_id("yad");
    ASSERT_NE(poison, nullptr);
    // Position 17 is part of the expectation, so a row inserted before "yad" breaks this line even
    // when the lookup itself still works.
    EXPECT_EQ(poison, &pa::player_actions()[17]);
    EXPECT_EQ(poison->kind, pa::PlayerActionKind::Potion);
    // The lookup neither folds case nor trims, so "Yad" and "yad " find nothing, and an unknown id
    // gives a null pointer.
    EXPECT_EQ(pa::player_action_by_id("Yad"), nullptr);
    EXPECT_EQ(pa::player_action_by_id("yad "), nullptr);
    EXPECT_EQ(pa::player_action_by_id(""), nullptr);
    EXPECT_EQ(pa::player_action_by_id("zakrytoe_napadenie")->name, "Закрытое нападение");
}

TEST(PlayerActions, a_series_row_has_the_single_row_above_it_as_its_base)
{
    auto rows = pa::player_actions();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto* base = pa::player_action_series_base(rows[i]);
        if (std::holds_alternative<pa::Series>(rows[i].pack))
        {
            // A series row at position 0 would have no row above it. The assertion stops the test
            // before rows[i - 1] could wrap around to a huge index.
            ASSERT_GT(i, 0U);
            // Compares addresses, so the base has to be the catalog's own row directly above.
            // Reordering the table can break this without any change to a row.
            EXPECT_EQ(base, &rows[i - 1]) << rows[i].id;
        }
        else
        {
            EXPECT_EQ(base, nullptr) << rows[i].id;
        }
    }
    EXPECT_EQ(
        pa::player_action_series_base(*pa::player_action_by_id("krovavoe_napadenie_seriya"))->id,
        "krovavoe_napadenie");
}

TEST(PlayerActions, group_labels)
{
    EXPECT_EQ(pa::group_label(pa::PlayerActionKind::Attack), "Нападения");
    EXPECT_EQ(pa::group_label(pa::PlayerActionKind::Scroll), "Свитки");
    EXPECT_EQ(pa::group_label(pa::PlayerActionKind::Potion), "Зелья");
    EXPECT_EQ(pa::group_label(pa::PlayerActionKind::Silence), "Молчание");
}

TEST(PlayerActions, progress_labels)
{
    // A total of 0 means there is no known end, so only the number done is shown, without a slash:
    // (65535, 0) gives "65535", while (5, 10) gives "5/10".
    EXPECT_EQ(pa::progress_label(0, 0), "0");
    EXPECT_EQ(pa::progress_label(3, 3), "3/3");
    EXPECT_EQ(pa::progress_label(5, 10), "5/10");
    EXPECT_EQ(pa::progress_label(65535, 0), "65535");
}

TEST(PlayerNameCheck, refusals_and_the_encoded_form)
{
    struct Case
    {
        const char* what;
        std::string nick;
        std::optional<std::string> own;
        std::optional<std::string> refusal;
        std::string encoded;
    };

    // The letter takes two bytes in UTF-8, so this nick is 40 bytes long and still has to pass.
    // The limit of 20 counts letters, not bytes.
    const std::string twenty = [] {
        std::string out;
        for (int i = 0; i < 20; ++i)
        {
            out += "ж";
        }
        return out;
    }();
    // Blanks at the ends are trimmed first, the no-break space among them, so a nick of blanks
    // counts as not given. The comparison with the player's own nick ignores case but keeps ё and
    // е apart. The encoded form is one windows-1251 byte per letter with a blank as "+": "Ян Гус"
    // becomes %DF%ED+%C3%F3%F1.
    const std::vector<Case> cases = {
        {"blanks only", " \t\u00A0", std::nullopt, "не указан игрок", ""},
        {"21 letters", twenty + "ж", std::nullopt, "ник длиннее 20 символов", ""},
        {"20 letters pass", twenty, std::nullopt, std::nullopt, ""},
        {"own nick by case and blanks", " боб ", std::string("БОБ"), "нельзя напасть на себя", ""},
        {"ё is not е", "Ёж", std::string("Еж"), std::nullopt, "%A8%E6"},
        {"outside the code page", "Боб中", std::nullopt, "в нике недопустимые символы", ""},
        {"an emoji", "Bob\U0001F600", std::nullopt, "в нике недопустимые символы", ""},
        {"an inner blank", " Ян Гус ", std::string("Боб"), std::nullopt, "%DF%ED+%C3%F3%F1"},
    };
    for (const Case& c : cases)
    {
        // The view points into the case's own string, which outlives the call. A missing own nick
        // is passed on as nullopt.
        const auto checked =
            pa::player_name_check(c.nick, c.own ? std::optional<std::string_view>(*c.own) : std::nullopt);
        if (c.refusal)
        {
            ASSERT_FALSE(checked) << c.what;
            EXPECT_EQ(checked.error(), *c.refusal) << c.what;
            continue;
        }
        ASSERT_TRUE(checked) << c.what << ": " << checked.error();
        // An empty expected form means that the case only asks for acceptance, as with the twenty
        // letters.
        if (!c.encoded.empty())
        {
            EXPECT_EQ(checked->encoded, c.encoded) << c.what;
        }
    }
    // Only the outer blanks go; the one between the two words stays in the nick.
    EXPECT_EQ(pa::player_name_check(" Ян Гус ", std::nullopt)->nick, "Ян Гус");
}

} // namespace

} // namespace player_actions_test
