/*
 * Checks how a chat user list travels from page text to JSON. read_userlist_page takes the counts
 * and location from the header and the users from a script array, whose strings have the
 * colon-separated form that read_user_entry reads. The resulting UserList is what userlist_json
 * writes out and own_invisibility searches by nick. The later two tests build their UserList by
 * hand, so a parsing failure doesn't reach them.
 */
#include "ruzad_ived/plugins/chat/userlist.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace userlist_test
{

namespace
{

using namespace ruzad_ived::plugins::chat::userlist;

// Builds one array element, quotes included, with the nine fields an entry needs. The nick serves
// as login too, the level is 10 and the other six fields are "0".
std::string entry(const std::string& nick)
{
    return "\"" + nick + ":" + nick + ":10:0:0:0:0:0:0\"";
}

// Joins the entries with commas inside the script array. Header and tail stay outside the script,
// so a case can leave out the total by passing an empty tail.
std::string page(const std::string& header, const std::vector<std::string>& entries, const std::string& tail)
{
    std::string list;
    for (const auto& one : entries)
    {
        list += (list.empty() ? "" : ",") + one;
    }
    return header + "<script>var ChatListU = new Array(" + list + ");</script>" + tail;
}

TEST(ReadUserlistPage, counts_from_the_header_and_the_total)
{
    struct Case
    {
        std::string name;
        std::string text;
        bool roster;
        std::string location;
        std::uint32_t here, total, invisible;
        std::size_t users;
    };

    const std::vector<std::string>
        seven{entry("a"), entry("b"), entry("c"), entry("d"), entry("e"), entry("f"), entry("g")};
    // The invisible count is the header number less the users listed, held at zero: 10 - 7 gives
    // 3, while 5 - 7 gives 0 instead of wrapping round. Without a total, the total equals the
    // header number; without a header number, both become the count of users listed and the
    // location stays empty. The word ChatListU alone is enough for a roster, even with no array
    // behind it, but a total without a number is not.
    const std::vector<Case> cases{
        {"ten counted, seven listed",
         page("<b>Площадь</b> [10]", seven, "Всего [120]"),
         true,
         "Площадь",
         10,
         120,
         3,
         7},
        {"five counted, seven listed", page("<b>Площадь</b> [5]", seven, ""), true, "Площадь", 5, 5, 0, 7},
        {"no header number", page("<b>Площадь</b>", {entry("a"), entry("b")}, ""), true, "", 2, 2, 0, 2},
        {"header without bold", "[12] Всего [40]", true, "", 12, 40, 12, 0},
        {"total without the list", "<b>Лес</b> [3] Всего [9]", true, "Лес", 3, 9, 3, 0},
        {"total without a number", "<b>Лес</b> Всего нет", false, "", 0, 0, 0, 0},
        {"list without its array", "<b>Лес</b> [2] ChatListU = 0;", true, "Лес", 2, 2, 2, 0},
        {"plus sign and blanks", "<b>Лес</b> [ +4 ] Всего [+8]", true, "Лес", 4, 8, 4, 0},
        {"a lone plus", "<b>Лес</b> [+] Всего [x]", false, "", 0, 0, 0, 0},
        {"past 32 bits", "<b>Лес</b> [4294967296] ChatListU", true, "Лес", 0, 0, 0, 0},
        {"bold is cleaned", "<b> Тёмный &amp; <i>лес</i> </b>[1] ChatListU", true, "Тёмный & лес", 1, 1, 1, 0},
        {"nothing of a roster", "<html>ошибка</html>", false, "", 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto list = read_userlist_page(c.text);
        // A mismatch here ends the whole test, because the checks below would otherwise
        // dereference an empty optional.
        ASSERT_EQ(list.has_value(), c.roster) << c.name << ": " << c.text;
        if (!list)
        {
            continue;
        }
        EXPECT_EQ(list->location, c.location) << c.name;
        EXPECT_EQ(list->here, c.here) << c.name;
        EXPECT_EQ(list->total, c.total) << c.name;
        EXPECT_EQ(list->invisible, c.invisible) << c.name;
        EXPECT_EQ(list->users.size(), c.users) << c.name;
    }
}

TEST(ReadUserlistPage, array_strings_escapes_and_short_entries)
{
    // An escaped quote and a ")" inside a string do not end the array; an
    // eight-field entry is left out; the last string runs to the end.
    const std::string text =
        "ChatListU new Array(\"a\\\"b:A):1:0:0:0:0:0:0\", \"x:1:2:3:4:5:6:7\", \"c:C:3:0:0:0:0:0:0:extra\"); "
        "\"after:z:1:0:0:0:0:0:0\"";
    // The array closes at the first ")" outside a string, so the "after" entry is not read. Two
    // users remain: the first with an unescaped quote in its login, the second from ten fields, of
    // which the extra one is ignored.
    const auto list = read_userlist_page(text);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->users.size(), 2u);
    EXPECT_EQ(list->users[0].login, "a\"b");
    EXPECT_EQ(list->users[0].nick, "A)");
    EXPECT_EQ(list->users[1].login, "c");
    EXPECT_EQ(list->users[1].level, 3u);

    const auto open = read_userlist_page("ChatListU new Array(\"d:D:4:0:0:0:0:0:0");
    ASSERT_TRUE(open);
    ASSERT_EQ(open->users.size(), 1u);
    EXPECT_EQ(open->users[0].nick, "D");
}

TEST(ReadUserEntry, fields)
{
    struct Case
    {
        std::string name;
        std::string entry;
        std::optional<ChatUser> user;
    };

    // Builds the expected user from a base one that each case alters. Fields a case doesn't touch
    // keep their ChatUser defaults, so every comparison also checks that the reader left them
    // alone.
    const auto user = [](auto change) {
        ChatUser u;
        u.login = "ivan";
        u.nick = "Иван";
        u.level = 12;
        change(u);
        return std::optional<ChatUser>(u);
    };
    const auto same = [](ChatUser&) {
    };
    // The fields run login, nick, level, clan, muted, ignored, trauma, dealer, faction, and "0" in
    // an optional one means absent. A clan splits at semicolons into sign, name and role: "s.gif"
    // alone gives an empty name, a blank role gives none, and a blank sign drops the whole clan.
    // Dealer 300 or -1 leaves the default, as does a level that is not a number, and neither
    // refuses the entry.
    const std::vector<Case> cases{
        {"plain", "ivan:Иван:12:0:0:0:0:0:0", user(same)},
        {"eight fields", "ivan:Иван:12:0:0:0:0:0", std::nullopt},
        {"ten fields read nine", "ivan:Иван:12:0:0:0:0:0:0:x", user(same)},
        {"clan with role", "ivan:Иван:12:s.gif;Клан;глава:0:0:0:0:0", user([](ChatUser& u) {
             u.clan = ClanSign{"s.gif", "Клан", "глава"};
         })},
        {"clan without a semicolon", "ivan:Иван:12:s.gif:0:0:0:0:0", user([](ChatUser& u) {
             u.clan = ClanSign{"s.gif", "", std::nullopt};
         })},
        {"clan with an empty first piece", "ivan:Иван:12: ;Клан:0:0:0:0:0", user(same)},
        {"clan role of blanks", "ivan:Иван:12:s.gif;Клан;  :0:0:0:0:0", user([](ChatUser& u) {
             u.clan = ClanSign{"s.gif", "Клан", std::nullopt};
         })},
        {"muted, ignored, trauma, dealer", "ivan:Иван:12:0: 5 мин : 1 :тяжёлая:7:0", user([](ChatUser& u) {
             u.muted = "5 мин";
             u.ignored = true;
             u.trauma = "тяжёлая";
             u.dealer = 7;
         })},
        {"dealer 300", "ivan:Иван:12:0:0:0:0:300:0", user(same)},
        {"dealer -1", "ivan:Иван:12:0:0:0:0:-1:0", user(same)},
        {"level not a number", "ivan:Иван:x:0:0:0:0:0:0", user([](ChatUser& u) { u.level = 0; })},
        {"faction drops a third piece", "ivan:Иван:12:0:0:0:0:0:f.gif;Свет;лишнее", user([](ChatUser& u) {
             u.faction = Faction{"f.gif", "Свет"};
         })},
        {"invisible in italics", "ivan:<i>Иван</i>:12:0:0:0:0:0:0", user([](ChatUser& u) { u.invisible = true; })},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(read_user_entry(c.entry), c.user) << c.name << ": " << c.entry;
    }
}

TEST(UserlistJson, optional_members_only_when_present)
{
    UserList list;
    list.location = "Лес";
    list.here = 2;
    list.total = 3;
    list.invisible = 1;
    list.users.emplace_back();
    list.users[0].login = "a";
    list.users[0].nick = "A";
    list.users[0].level = 1;
    list.users[0].clan = ClanSign{"s", "", std::nullopt};
    const auto json = userlist_json(list);
    // The keys come out in alphabetical order, as nlohmann::json sorts them. An empty clan name is
    // still written, but the missing role, muted, trauma and faction have no key at all.
    EXPECT_EQ(
        json.dump(),
        R"({"here":2,"invisible":1,"location":"Лес","total":3,"users":[{"clan":{"name":"","sign":"s"},)"
        R"("dealer":0,"ignored":false,"invisible":false,"level":1,"login":"a","nick":"A"}]})");
}

TEST(OwnInvisibility, first_equal_nick_trimmed_and_lower_cased)
{
    UserList list;
    list.users.resize(2);
    list.users[0].nick = " ИВАН ";
    list.users[0].invisible = true;
    list.users[1].nick = "иван";
    // Both nicks equal "Иван" once trimmed and lower-cased, Cyrillic included. The first user is
    // the invisible one, so true shows that the search stops there.
    EXPECT_EQ(own_invisibility(list, "Иван"), true);
    // No match gives an empty optional, which a caller can tell apart from a listed user who is
    // visible.
    EXPECT_EQ(own_invisibility(list, "Пётр"), std::nullopt);
    EXPECT_EQ(own_invisibility(UserList{}, "Иван"), std::nullopt);
}

} // namespace

} // namespace userlist_test
