/*
 * Checks the readers for replies about another player: the info card, the id lookup reply, the
 * rating table and the totals of active effects. The texts are written in UTF-8 and encoded to
 * windows-1251 before the card and id readers get them. The readers differ in strictness. A card
 * with an odd field still reads, with an empty value in that place, while one bad line in the
 * rating table refuses the whole table and gives its line number.
 */
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"

namespace page_player_info_test
{

namespace
{

namespace info = ruzad_ived::plugins::player_info::page::player_info;
using info::InfoReplyError;
using info::PlayerInfo;
using info::RatingRow;
using ruzad_ived::plugins::player_info::page::self_info::ActiveEffect;

// "3|" and the fields 0 to 13 (and more when given).
std::string info_line(std::vector<std::string> fields)
{
    // Field 0 comes right after the tag, so an index in this list is one less than the position in
    // the split line.
    std::string line = "3|";
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        line += (i == 0 ? "" : "|") + fields[i];
    }
    return line;
}

// Fourteen fields, the shortest card that is accepted. By index, 0 is the nick, 1 the level, 2 the
// align, 4 the clan sign, 5 the clan name, 10 the chat mute, 12 the online flag and 13 the
// location. The outer blanks are there to be trimmed.
const std::vector<std::string> CARD =
    {" Лесник ", " 12 ", "+3", "x", " sign ", " Клан ", "", "", "", "", "1", "", "1", " Столица "};

TEST(ParsePlayerInfo, reads_the_card)
{
    auto fields = CARD;
    // Becomes field 14, the optional fight id. It stays text, so the leading zero of "0123"
    // survives.
    fields.push_back(" 0123 ");
    // Lines with other tags are passed over and the first "3|" line is the one read; the second
    // one here must not change the result.
    const auto card = info::parse_player_info(common::cp1251::encode("1|a\r\n" + info_line(fields) + "\r\n3|other"));
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(
        *card,
        (PlayerInfo{
            .nick = "Лесник",
            .id = "",
            .clan_name = "Клан",
            .clan_sign = "sign",
            .location = "Столица",
            .fight_id = "0123",
            .level = 12,
            .online = true,
            .chat_muted = true,
            .align = 3}));
    // Compares the dumped text, so the order of the keys is checked along with their values.
    EXPECT_EQ(
        info::player_info_json(*card).dump(),
        R"({"nick":"Лесник","id":"","level":12,"align":3,"clanName":"Клан","clanSign":"sign","online":true,)"
        R"("chatMuted":true,"location":"Столица","fightId":"0123"})");
}

TEST(ParsePlayerInfo, reads_odd_fields_as_empty_values)
{
    struct Case
    {
        std::size_t field;
        std::string value;
        PlayerInfo expected;
    };

    PlayerInfo base{
        .nick = "Лесник",
        .id = "",
        .clan_name = "Клан",
        .clan_sign = "sign",
        .location = "Столица",
        .fight_id = std::nullopt,
        .level = 12,
        .online = true,
        .chat_muted = true,
        .align = 3};
    // Works on a copy of base, so one case's change can't leak into the next and each case states
    // only what differs.
    const auto with = [&](auto change) {
        PlayerInfo p = base;
        change(p);
        return p;
    };
    // A number that doesn't parse or doesn't fit becomes 0, and a flag is true only for "1" after
    // trimming. A fight id that is empty, all zeros or not all digits counts as no fight.
    const std::vector<Case> cases = {
        {1, "12a", with([](PlayerInfo& p) { p.level = 0; })},
        {2, "300", with([](PlayerInfo& p) { p.align = 0; })},
        {12, "yes", with([](PlayerInfo& p) { p.online = false; })},
        {12, "2", with([](PlayerInfo& p) { p.online = false; })},
        {10, " 1 ", base},
        {10, "0", with([](PlayerInfo& p) { p.chat_muted = false; })},
        {14, "000", base},
        {14, "12a", base},
        {14, "", base},
        {14, "77", with([](PlayerInfo& p) { p.fight_id = "77"; })},
    };
    for (const auto& c : cases)
    {
        auto fields = CARD;
        // Lengthens the card only when the case needs field 14. The max keeps the other cases from
        // being cut down to c.field + 1 fields.
        fields.resize(std::max<std::size_t>(fields.size(), c.field + 1));
        fields[c.field] = c.value;
        EXPECT_EQ(info::parse_player_info(common::cp1251::encode(info_line(fields))), c.expected)
            << c.field << " " << c.value;
    }
}

TEST(ParsePlayerInfo, needs_a_long_enough_info_line)
{
    auto short_card = CARD;
    // Thirteen fields remain. The line is found but too short, which is a different error from
    // finding no such line.
    short_card.pop_back();
    EXPECT_EQ(
        info::parse_player_info(common::cp1251::encode(info_line(short_card))),
        std::unexpected(InfoReplyError::MalformedInfoLine));
    // The tag must stand at the very start of the line, so " 3|b" with its leading blank isn't an
    // info line.
    EXPECT_EQ(info::parse_player_info("1|a\n 3|b\n"), std::unexpected(InfoReplyError::MissingInfoLine));
    EXPECT_EQ(info::parse_player_info(""), std::unexpected(InfoReplyError::MissingInfoLine));
}

TEST(GetIdReply, is_a_plain_number_before_the_first_bar)
{
    struct Case
    {
        std::string body;
        std::expected<std::string, InfoReplyError> id;
    };

    const std::expected<std::string, InfoReplyError> none = std::unexpected(InfoReplyError::PlayerNotFound);
    // Only the text before the first bar counts, trimmed, and it must be all digits. Leading zeros
    // are kept, so "0042" stays as it is, but a plain "0" means that no player was found.
    const Case cases[] = {
        {"4711", "4711"},
        {" 4711 | Друг \r\n", "4711"},
        {"\u00a00042|x|y", "0042"},
        {"0", none},
        {"0|Друг", none},
        {"", none},
        {"|4711", none},
        {"47 11", none},
        {"-4711", none},
        {"4711&x=1", none},
        {"ії", none},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(info::read_getid_reply(common::cp1251::encode(c.body)), c.id) << c.body;
    }
}

TEST(ParseRatingRows, reads_the_whole_table_or_nothing)
{
    const auto rows = info::parse_rating_rows("3|none|Лесник|12|+500\r\n\n 1 | Зн | Рыбак | 9 | 7 \n");
    ASSERT_TRUE(rows.has_value());
    // The members come in another order than the columns: the line has align, sign, nick, level,
    // points. A sign of "none" is stored as an empty string.
    const std::vector<RatingRow> expected = {{"", "Лесник", 500, 3, 12}, {"Зн", "Рыбак", 7, 1, 9}};
    EXPECT_EQ(*rows, expected);
    EXPECT_EQ(info::parse_rating_rows(""), std::vector<RatingRow>{});

    struct Case
    {
        std::string text;
        std::size_t line;
    };

    const std::vector<Case> cases = {
        {"\n1|a|b|256|1", 2},
        {"1|a|b|2|1|", 1},
        {"1|a|b|2", 1},
        {"1|a||2|1", 1},
        {"1|a|b|2|1\n+|a|b|2|1", 2},
        {"1|a|b|2|4294967296", 1},
        {"-1|a|b|2|1", 1},
        {"1|a|b||1", 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(info::parse_rating_rows(c.text), std::unexpected(info::BadRatingLine{c.line})) << c.text;
    }
}

TEST(TallyByKind, totals_the_entries_by_kind)
{
    const auto entry = [](std::uint16_t code, std::string size) {
        return ActiveEffect{.code = code, .name = "x", .size = std::move(size), .left_sec = 0};
    };
    const std::vector<ActiveEffect> entries = {
        entry(2, "0"),
        entry(2, "1"),
        entry(2, " +5 "),
        entry(1, "x"),
        entry(4, ""),
        entry(5, "9"),
        entry(0, "9"),
        entry(3, "300")};
    // The third total belongs to code 2: "0" counts as one, then 1 and 5 are added, which makes 7.
    // A size that can't be used, such as "x", an empty one or "300", also counts as one. Codes 0
    // and 5 belong to no total.
    EXPECT_EQ(info::tally_by_kind(entries), (info::KindTotals{1, 1, 7, 1}));
    // A hundred entries of 3 would make 300, so the total has to stop at 255 and not wrap around
    // to 44.
    const std::vector<ActiveEffect> many(100, entry(1, "3"));
    EXPECT_EQ(info::tally_by_kind(many), (info::KindTotals{0, 0, 0, 255}));
}

} // namespace

} // namespace page_player_info_test
