/*
 * Feeds profile texts of two XML forms through the importer and checks the resulting character,
 * plugin settings as JSON, and Russian warning lines. Early tests call the tree reader, attribute
 * readers and merge step directly; later ones run whole profiles, and the last converts two
 * fixture files. Most whole-profile tests go through one helper that imports at a fixed clock, so
 * relative timer values come out the same on each run. Warnings are compared as full lines, so a
 * change of wording in the importer breaks tests here.
 */
#include "ruzad_ived/profile_import/profile_import.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "ruzad_ived/profile_import/battle.hpp"
#include "ruzad_ived/profile_import/brannik/settings.hpp"
#include "ruzad_ived/profile_import/misc.hpp"
#include "support/fixtures.hpp"

namespace profile_import_test
{

namespace
{

namespace pi = ruzad_ived::profile_import;
using nlohmann::json;

// 2030-01-01 00:00:00 UTC in the first client's 100 ns ticks, and in ms.
constexpr std::int64_t MS_2030 = 1893456000000;
// Milliseconds times 10000 give 100 ns ticks, and the added constant moves the zero point from
// 1970 back to the start of year 1. The sum, 640290528000000000, stays far below bit 62, which the
// timer test relies on when it sets that bit.
constexpr std::int64_t TICKS_2030 = MS_2030 * 10000 + 621355968000000000;
// 2100-01-01 00:00:00 UTC, the first moment past the accepted years.
constexpr std::int64_t TICKS_2100 = 4102444800000LL * 10000 + 621355968000000000;
// One hour before MS_2030, so a timer due at TICKS_2030 has exactly 3600 seconds left. Changing
// this breaks the seconds expected in the timer and fixture tests.
constexpr std::int64_t NOW = MS_2030 - 3600 * 1000;

// Imports with the fixed clock and no tile labels. A refusal is recorded as a non-fatal failure
// with its text, and an empty import is returned; a later at() on a missing section then throws
// and ends that test.
pi::ProfileImport imported(const std::string& text)
{
    auto result = pi::import_profile(text, NOW, {});
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
    return result ? std::move(*result) : pi::ProfileImport{};
}

// Matches the whole line, not a part of it, so punctuation and quotes count too.
bool has_warning(const pi::ProfileImport& result, const std::string& line)
{
    return std::ranges::find(result.warnings, line) != result.warnings.end();
}

// The reference points into the import passed in, so keep that import in a named variable for as
// long as the group is used.
const json& group_at(const pi::ProfileImport& result, std::size_t index)
{
    return result.plugins.at("battle").at("groups").at(index);
}

// Wraps the tested fragment in a root with a valid Player, because an import without a nick or a
// numeric id is refused before the fragment could matter.
std::string corvane(const std::string& inner)
{
    return R"(<Profile><Player Nick="Тест" PlayerId="77"/>)" + inner + "</Profile>";
}

// Each text must be refused with its exact message. Plain words and a lone comment are not XML
// errors: they parse, but leave no root element. An unclosed tag and a stray closing tag do count
// as broken XML.
TEST(ReadProfileTree, RefusalsAndShapes)
{
    struct Case
    {
        std::string text;
        std::string refusal;
    };

    const std::vector<Case> cases = {
        {"<Profile><Player>", "некорректный XML: файл обрывается, не закрыт тег <Player>"},
        {"", "это не файл профиля: нет корневого элемента"},
        {"<?xml version=\"1.0\"?><!-- only -->", "это не файл профиля: нет корневого элемента"},
        {"just words", "это не файл профиля: нет корневого элемента"},
        {"</a>", "некорректный XML: лишний закрывающий тег"},
    };
    for (const auto& c : cases)
    {
        const auto tree = pi::read_profile_tree(c.text);
        ASSERT_FALSE(tree.has_value()) << c.text;
        EXPECT_EQ(tree.error(), c.refusal) << c.text;
    }
    // Here just the prefix is fixed, so the detail about mismatched tags may be reworded freely.
    const auto mismatch = pi::read_profile_tree("<a><b></a>");
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_TRUE(mismatch.error().starts_with("некорректный XML: "));
}

TEST(ReadProfileTree, RootsEntitiesAndAttributes)
{
    // One text covers several rules: the byte order mark is skipped, the first of two equal
    // attributes wins, an unknown entity stays as written, CDATA is dropped, and code 1046 becomes
    // the Cyrillic letter Ж. The element text is trimmed at its ends, while the attribute keeps
    // its inner space.
    auto bom = pi::read_profile_tree("\xEF\xBB\xBF<Profile a=\"x&amp;y\" b=\"&foo; z\" a=\"second\"> t &foo; "
                                     "<![CDATA[gone]]>&#1046;</Profile>");
    ASSERT_TRUE(bom.has_value());
    EXPECT_EQ(bom->name, "Profile");
    EXPECT_EQ(bom->attributes.at("a"), "x&y");
    EXPECT_EQ(bom->attributes.at("b"), "&foo; z");
    EXPECT_EQ(bom->text, "t &foo; Ж");

    // Several top-level elements are accepted, and the last one becomes the root. The reversed
    // pair shows that position decides, not the name Profile.
    auto last = pi::read_profile_tree("<a/><Profile><x/></Profile>");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->name, "Profile");
    auto reverse = pi::read_profile_tree("<Profile/><a/>");
    ASSERT_TRUE(reverse.has_value());
    EXPECT_EQ(reverse->name, "a");
}

// Parsing 100000 nested elements must not use a stack frame per level. The tree is also destroyed
// when the test ends, so freeing it has to cope with the same depth.
TEST(ReadProfileTree, DeepNestingNeitherCrashesNorRecurses)
{
    constexpr std::size_t depth = 100000;
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
    {
        text += "<e>";
    }
    for (std::size_t i = 0; i < depth; ++i)
    {
        text += "</e>";
    }
    auto tree = pi::read_profile_tree(text);
    ASSERT_TRUE(tree.has_value());
    // Starts at one because the root itself counts as a level; the walk down is a loop, so the
    // test adds no recursion of its own.
    std::size_t seen = 1;
    const pi::XmlElement* at = &*tree;
    while (!at->children.empty())
    {
        at = &at->children.front();
        ++seen;
    }
    EXPECT_EQ(seen, depth);
}

TEST(ReadProfileTree, LoneAmpersandsStayInTheText)
{
    // Each lone "&" once looked for a ";" to the end of the text.
    const std::string ampersands(200000, '&');
    // The long run ends right before a real entity, which must still be decoded by itself. The
    // expected text is therefore the 200000 ampersands plus one more.
    auto tree = pi::read_profile_tree("<a b=\"" + ampersands + "\">" + ampersands + "&amp;</a>");
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->text, ampersands + "&");
    EXPECT_EQ(tree->attributes.at("b"), ampersands);
    // A space before the semicolon keeps "&a b;" from being read as an entity, and "&x" has no
    // semicolon at all. Both stay as text, while "&lt;" between them is decoded.
    auto spaced = pi::read_profile_tree("<a>&a b; &lt; &x</a>");
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->text, "&a b; < &x");
}

// The name is compared with its case: <Profile> leads to one form, <profile> to the other, and
// <PROFILE> to neither.
TEST(ImportProfile, RootNameDecidesTheForm)
{
    EXPECT_EQ(
        pi::import_profile("<PROFILE/>", NOW, {}).error(),
        "это не профиль Corvane или Brannik: корневой элемент <PROFILE>");
    // The first root would be a complete profile, yet the last root <a> is the one judged, in line
    // with what the tree reader returns.
    EXPECT_EQ(
        pi::import_profile("<Profile><Player Nick='a' PlayerId='1'/></Profile><a/>", NOW, {}).error(),
        "это не профиль Corvane или Brannik: корневой элемент <a>");
    EXPECT_EQ(pi::import_profile("<profile/>", NOW, {}).error(), "это не файл профиля Brannik: нет секции <user>");
    // The text is nothing but spaces, so without a length check ahead of the root check the
    // refusal would be about a missing root. The limit itself is not tested here, just one byte
    // past it.
    EXPECT_EQ(
        pi::import_profile(std::string(pi::PROFILE_TEXT_LIMIT + 1, ' '), NOW, {}).error(),
        "файл профиля слишком большой (больше 8 МБ)");
    EXPECT_EQ(
        pi::import_profile("<Profile><Player Nick='' PlayerId='1'/></Profile>", NOW, {}).error(),
        "в профиле не указано имя персонажа");
    // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit number can hold. It gets
    // the same refusal as an id that is not numeric.
    EXPECT_EQ(
        pi::import_profile("<Profile><Player Nick='a' PlayerId='4294967296'/></Profile>", NOW, {}).error(),
        "в профиле не указан числовой PlayerId персонажа");
}

TEST(Readers, AttributesListsAndMerge)
{
    pi::XmlElement e{"e"};
    // The integer cases cover outer spaces, a leading plus, a minus before zero, a sign without
    // digits, and 9223372036854775808, which is one past the largest signed 64-bit value and gives
    // no number instead of wrapping.
    e.attributes = {
        {"blank", "  "},
        {"plus", " +7 "},
        {"minus", "-0"},
        {"sign", "-"},
        {"big", "9223372036854775808"},
        {"up", "TRUE"},
        {"one", "1"}};
    EXPECT_EQ(pi::attr_text(e, "blank"), "  ");
    EXPECT_FALSE(pi::attr_int(e, "blank"));
    EXPECT_EQ(pi::attr_int(e, "plus"), 7);
    EXPECT_EQ(pi::attr_int(e, "minus"), 0);
    EXPECT_FALSE(pi::attr_int(e, "sign"));
    EXPECT_FALSE(pi::attr_int(e, "big"));
    // The word is matched without regard to case, but the digit 1 does not count as true.
    EXPECT_EQ(pi::attr_bool(e, "up"), true);
    EXPECT_FALSE(pi::attr_bool(e, "one"));
    // Pieces are trimmed and empty ones dropped, so a list of separators and spaces gives nothing,
    // and " a |b||" gives two entries.
    EXPECT_TRUE(pi::split_list(std::string_view(" | |"), '|').empty());
    EXPECT_EQ(pi::split_list(std::string_view(" a |b||"), '|'), (std::vector<std::string>{"a", "b"}));

    pi::ImportContext context;
    // Merging an empty object must not create the section, because the presence of a section in
    // the result is itself checked elsewhere with contains().
    pi::merge_section(context, "x", json::object());
    EXPECT_FALSE(context.plugins.contains("x"));
    context.plugins["x"] = json{{"a", 0}, {"b", 2}};
    // Objects merge key by key: the new value of a wins and b survives. A value that is not an
    // object, like the array below, replaces the whole section.
    pi::merge_section(context, "x", json{{"a", 1}});
    EXPECT_EQ(context.plugins["x"], (json{{"a", 1}, {"b", 2}}));
    pi::merge_section(context, "x", json::array({1}));
    EXPECT_EQ(context.plugins["x"], json::array({1}));
}

// Numbers are given to children named exactly DrinkSet, so Other and drinkset do not use one up.
// The second DrinkSet sits at index 2 and still gets cvset2.
TEST(Readers, DrinkSetIdsCountOnlyDrinkSets)
{
    pi::XmlElement sets{"DrinkSets"};
    for (const char* name : {"DrinkSet", "Other", "DrinkSet", "drinkset", "DrinkSet"})
    {
        sets.children.emplace_back(name);
    }
    // The returned entries point into sets.children, so the vector must be complete before this
    // call; adding a child afterwards could move the elements and leave the pointers stale.
    const auto ids = pi::drink_set_ids(sets);
    ASSERT_EQ(ids.size(), 3U);
    EXPECT_EQ(ids[0].id, "cvset1");
    EXPECT_EQ(ids[1].id, "cvset2");
    EXPECT_EQ(ids[1].set, &sets.children[2]);
    EXPECT_EQ(ids[2].id, "cvset3");
    EXPECT_EQ(ids[2].set, &sets.children[4]);
    EXPECT_TRUE(pi::drink_set_ids(pi::XmlElement{"DrinkSets"}).empty());
}

// Abilities named in the profile come first and switched on, and the rest of the catalogue follows
// switched off. That is why techs has 64 entries although the profile names four abilities. The
// number 9999 is unknown and ends up in a warning.
TEST(Corvane, EnemyGroupAbilities)
{
    const auto result = imported(corvane(R"(<EnemyGroups><EnemyGroup ID="1" Abilities="55|356:10|357:50|9999"/>
        <EnemyGroup ID="3"/><EnemyGroup/></EnemyGroups>)"));
    // Index 2 is the level group with the id default; groups with other ids stand before it even
    // when the profile does not mention them.
    const json& group = group_at(result, 2);
    EXPECT_EQ(group["id"], "default");
    EXPECT_EQ(group["magic"][0], (json{{"id", "sp1"}, {"on", true}, {"maxMana", nullptr}, {"weight", 100}}));
    EXPECT_EQ(group["magic"][1]["on"], false);
    EXPECT_EQ(group["techs"][0], (json{{"id", "t2"}, {"on", true}}));
    // t2 stands ahead of t1, so the order of the switched-on entries does not follow their ids.
    EXPECT_EQ(group["techs"][1], (json{{"id", "t1"}, {"on", true}}));
    EXPECT_EQ(group["techs"][2]["on"], false);
    EXPECT_EQ(group["techs"].size(), 64U);
    EXPECT_TRUE(has_warning(
        result,
        "Группа «Уровни 0–99»: умения с номерами 9999 не найдены в справочнике Keldmark и пропущены."));
    // An enemy group with an unsupported number and one without a number are both dropped, each
    // with its own wording.
    EXPECT_TRUE(
        has_warning(result, "Группа противников №3 не перенесена: Keldmark знает только две группы из Corvane."));
    EXPECT_TRUE(has_warning(
        result,
        "Группа противников без номера не перенесена: Keldmark знает только две группы из Corvane."));
}

TEST(Corvane, TimersAndClosingLine)
{
    // Four timers: a valid one, one without an action, the valid time again with bit 62 set, and
    // one at the start of 2100. The first and third are kept; the other two are skipped with
    // different warnings.
    const auto text = corvane(
        R"(<Timers><Timer IsCastleBuff="true" TriggerTime=")" + std::to_string(TICKS_2030) +
        R"("/><Timer/><Timer IsCastleBuff="true" TriggerTime=")" +
        std::to_string(TICKS_2030 | (std::int64_t{1} << 62)) + R"("/><Timer IsCastleBuff="true" TriggerTime=")" +
        std::to_string(TICKS_2100) + R"("/></Timers>)");
    const auto result = imported(text);
    const json& timers = result.plugins.at("timers").at("timers");
    ASSERT_EQ(timers.size(), 2U);
    EXPECT_EQ(timers[0]["id"], "cv1");
    // Ids come from the position in the profile, so the skipped second timer leaves a gap and the
    // third one is cv3, not cv2.
    EXPECT_EQ(timers[1]["id"], "cv3");
    EXPECT_EQ(timers[0]["enabled"], false);
    // The absolute time becomes a delay from the import clock: TICKS_2030 minus NOW is 3600
    // seconds.
    EXPECT_EQ(timers[0]["trigger"], (json{{"kind", "after"}, {"secs", 3600}}));
    // Equal triggers prove that bit 62 is stripped before the ticks are converted; read as part of
    // the number, it would push the date far outside the accepted years.
    EXPECT_EQ(timers[1]["trigger"], timers[0]["trigger"]);
    EXPECT_EQ(timers[0]["catchup"], (json{{"kind", "within"}, {"secs", 1800}}));
    EXPECT_EQ(timers[0]["repeatAnchor"], "grid");
    EXPECT_TRUE(has_warning(result, "Таймер без действия пропущен."));
    EXPECT_TRUE(has_warning(result, "Таймер «Бафф замка» пропущен: не удалось разобрать время срабатывания."));
    EXPECT_TRUE(has_warning(result, "Таймеры (2) импортированы выключенными — включите нужные в «Таймерах»."));

    const auto bare = imported(corvane(""));
    ASSERT_FALSE(bare.warnings.empty());
    // The closing line comes last even for a profile with nothing to convert, so new warnings must
    // be added before it.
    EXPECT_EQ(bare.warnings.back(), "Не переносятся: размеры окон, настройки чата, статистика и вкладки Corvane.");
    EXPECT_EQ(bare.character.nick, "Тест");
    EXPECT_EQ(bare.character.puid, "77");
    EXPECT_EQ(group_at(bare, 0)["id"], "people");
}

// An address alone still yields a proxy, but it is disabled and its type is reported as assumed.
// The health threshold of 0 becomes 50, the same value the absent mana threshold gets.
TEST(Corvane, ProxyElixirAndCastle)
{
    const auto result = imported(corvane(
        R"(<Proxy ProxyAddress="proxy.example:8080"/><RestoreElixir IsRestoreHealthEnabled="true" RestoreHealthPercent="0"/>)"
        R"(<CastleBuff CastleBuffCastleCell=" 012 - 5 " CastleBuffEffects="3, x,+7" CastleBuffTeleportId="0"/>)"));
    ASSERT_TRUE(result.character.proxy);
    EXPECT_FALSE(result.character.proxy->enabled);
    EXPECT_EQ(result.character.proxy->port, 8080);
    EXPECT_TRUE(has_warning(
        result,
        "Тип прокси в профиле не указан — выставлен HTTP. Проверьте кнопкой «Проверить» в карточке персонажа "
        "(proxy.example:8080)."));
    EXPECT_EQ(
        result.plugins.at("doctor").at("restoreElixir"),
        (json{{"hpEnabled", true}, {"hpThreshold", 50}, {"mpEnabled", false}, {"mpThreshold", 50}}));
    const json& castle = result.plugins.at("clan_castle");
    // Spaces and leading zeros are removed from each half of the cell, so " 012 - 5 " becomes
    // "12-5".
    EXPECT_EQ(castle["castleTile"], "12-5");
    // The effect list is read piece by piece: "3" and "+7" give numbers, while "x" is reported and
    // left out without losing its neighbours.
    EXPECT_EQ(castle["mageTowerBuffs"], (json::array({json{{"id", 3}, {"name", ""}}, json{{"id", 7}, {"name", ""}}})));
    // A teleport id of 0 leaves no out key at all, rather than one holding zero.
    EXPECT_FALSE(castle.contains("out"));
    EXPECT_TRUE(has_warning(result, "Эффект Башни магов «x» пропущен: не разобран номер."));

    // The code matches none of the known endpoints, so the warning cannot name a replacement. The
    // fixture test covers the case where one is found.
    const std::vector<pi::GameEndpoint> endpoints = {{"kz", "192.0.2.20 (KZ)"}};
    const auto unknown = pi::import_profile(corvane(R"(<GameServer Code=" Xy "/>)"), NOW, {}, endpoints);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(has_warning(
        *unknown,
        "Сервер игры « Xy » не перенесён, и такого адреса в списке клиента нет — выберите подходящий в разделе "
        "«Сервер подключения» (Настройки → «Вход»)."));

    // 70000 is above 65535, the highest port number, so the whole proxy is dropped.
    const auto bad = imported(corvane(R"(<Proxy ProxyAddress="host:70000"/>)"));
    EXPECT_FALSE(bad.character.proxy);
    EXPECT_TRUE(has_warning(bad, "Прокси «host:70000» пропущен: не разобран адрес вида host:port."));
}

// With a single group in the profile the result has three groups, and the people and boss groups
// explain in warnings where their rules come from.
TEST(Brannik, GroupsAndTimers)
{
    const auto lone = imported(
        R"(<profile><user name="Бран"/><LezBotsGroups><LezBotsGroup Id="1"/></LezBotsGroups>
        <apptimers><apptimer IsCastleBuff="true" triggertime=")" +
        std::to_string(TICKS_2030) +
        R"("/><apptimer isherb="true" description="Трава"/><apptimer IsCastleBuff="true" triggertime=")" +
        std::to_string(TICKS_2030) + R"("/></apptimers></profile>)");
    ASSERT_EQ(lone.plugins.at("battle").at("groups").size(), 3U);
    // The second form's turn order marks the group its reader filled.
    EXPECT_EQ(group_at(lone, 2)["seq"][1]["kind"], "heal-hp");
    EXPECT_EQ(group_at(lone, 0)["seq"][1]["kind"], "multi-hit");
    EXPECT_TRUE(has_warning(
        lone,
        "«Люди»: в профиле нет отдельной группы для людей — оставлена остановка боя сразу, как в Keldmark по "
        "умолчанию."));
    EXPECT_TRUE(has_warning(
        lone,
        "«Боссы»: в Brannik не было отдельной группы для боссов — с ними дрались по правилам «Все». В Keldmark "
        "«Боссы» останавливают бой сразу; выключите эту группу, чтобы драться с боссами как раньше."));
    const json& timers = lone.plugins.at("timers").at("timers");
    ASSERT_EQ(timers.size(), 2U);
    EXPECT_EQ(timers[0]["id"], "bk1");
    // As in the first form, the skipped herb timer keeps its place in the numbering, so the third
    // timer is bk3.
    EXPECT_EQ(timers[1]["id"], "bk3");
    // This form may lack a player id, whereas the first form refuses such a profile.
    EXPECT_FALSE(lone.character.puid);
    EXPECT_EQ(lone.warnings.back(), "Не переносятся: окна, чат, звуки, статистика и вкладки Brannik.");

    // Here group 20 comes with group 1. It is added as a separate, switched-off group just before
    // default, which moves default from index 2 to 3.
    const auto all = imported(R"(<profile><user name="Бран"/><LezBotsGroups><LezBotsGroup Id="1"/>
        <LezBotsGroup Id="20" MinimalLevel="0"/></LezBotsGroups></profile>)");
    const json& groups = all.plugins.at("battle").at("groups");
    ASSERT_EQ(groups.size(), 4U);
    EXPECT_EQ(groups[2]["id"], "brannik_all");
    EXPECT_EQ(groups[2]["name"], "Все (из Brannik)");
    EXPECT_EQ(groups[2]["on"], false);
    EXPECT_EQ(groups[3]["id"], "default");
}

// Without a group 1 in the profile, group 20 fills the level group at index 2. Its spell lists are
// absent, so each gives a warning; group 10 has a healing list and fills the people group.
TEST(Brannik, WrittenGroupForm)
{
    const auto result = imported(R"(<profile><user name="Бран"/><LezBotsGroups><LezBotsGroup Id="20"/>
        <LezBotsGroup Id="10" SpellsRestoreHp="162,287,85,320"/></LezBotsGroups></profile>)");
    const json& bots = group_at(result, 2);
    EXPECT_FALSE(bots.contains("scenario"));
    EXPECT_TRUE(bots["magic"][0]["maxMana"].is_null());
    EXPECT_EQ(bots["blocks"]["doubles"].size(), 6U);
    EXPECT_EQ(bots["blocks"]["triples"].size(), 4U);
    const std::string dumped = bots.dump();
    // The default nlohmann json object keeps its keys sorted, so blocks is written before
    // enemyKind regardless of the order in which they were set.
    EXPECT_LT(dumped.find("\"blocks\""), dumped.find("\"enemyKind\""));
    std::vector<std::string> expected;
    // The order of the names matters, since the warnings are compared as a sequence.
    for (const char* list : {"SpellsRestoreHp", "SpellsRestoreMa", "SpellsBlocks", "SpellsHits", "SpellsMisc"})
    {
        expected.push_back(
            std::string("Группа «Уровни 0–99»: список ") + list +
            " в профиле пуст (Brannik брал все умения) — отметьте нужные вручную.");
    }
    expected.emplace_back(
        "Группа «Уровни 0–99»: лечение включено, но в профиле нечем лечиться — выберите заклинания или зелья в "
        "«Восстановлении».");
    expected.emplace_back(
        "Группа «Уровни 0–99»: Brannik чередовал физические и магические удары — перенесены физические; магические "
        "можно выбрать в «Удары и блоки».");
    expected.emplace_back(
        "Группа «Уровни 0–99»: Brannik сам подбирал лучшее сочетание действий на каждый ход; в Keldmark их порядок "
        "задают «Сценарий хода» и списки — проверьте порядок воинских приёмов и заклинаний.");
    const auto first = std::ranges::find(result.warnings, expected.front());
    ASSERT_NE(first, result.warnings.end());
    // The eight lines must stand next to each other in exactly this order, which is stricter than
    // looking each one up.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first));
    const json& people = group_at(result, 0);
    // One list of numbers is sorted by kind: potions and spells land in separate lists under
    // recovery.
    EXPECT_EQ(people["recovery"]["hp"]["healPotions"], (json::array({"lechenie", "vosst_hp"})));
    EXPECT_EQ(people["recovery"]["hp"]["healSpells"], (json::array({"Лечение"})));
    EXPECT_EQ(people["recovery"]["mp"]["useSpell"], true);
}

// Packs text as gzip and then base64, the shape in which the second form stores its notepad.
std::string gzip_base64(const std::string& text)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized for the worst case so that a single call with Z_FINISH can complete the
    // stream; total_out then tells how much of it to keep.
    std::string packed(deflateBound(&stream, text.size()) + 32, '\0');
    // zlib's input pointer is not const by default, but deflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < packed.size(); i += 3)
    {
        // Three bytes form a 24-bit group that is cut into four 6-bit indexes. The casts to
        // unsigned bytes keep a byte of 0x80 or more from being sign-extended over its neighbours.
        const std::uint32_t chunk = (static_cast<std::uint8_t>(packed[i]) << 16) |
                                    (i + 1 < packed.size() ? static_cast<std::uint8_t>(packed[i + 1]) << 8 : 0) |
                                    (i + 2 < packed.size() ? static_cast<std::uint8_t>(packed[i + 2]) : 0);
        out += ALPHABET[(chunk >> 18) & 63];
        out += ALPHABET[(chunk >> 12) & 63];
        // Missing bytes become padding: a lone last byte 0x1F gives indexes 7 and 48, so "Hw==".
        out += i + 1 < packed.size() ? ALPHABET[(chunk >> 6) & 63] : '=';
        out += i + 2 < packed.size() ? ALPHABET[chunk & 63] : '=';
    }
    return out;
}

// The limit counts unpacked bytes and is inclusive. Repeated letters pack very small, so a check
// on the packed size would let both texts through.
TEST(Brannik, NotepadLimit)
{
    namespace bs = pi::brannik::settings;
    const std::string exact(bs::NOTEBOOK_LIMIT, 'a');
    const auto fits = bs::decode_notepad(gzip_base64(exact));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), bs::NOTEBOOK_LIMIT);
    EXPECT_FALSE(bs::decode_notepad(gzip_base64(exact + "a")));
    const auto result =
        imported("<profile><user name='Бран'/><notepad>" + gzip_base64(exact + "a") + "</notepad></profile>");
    // A notepad that cannot be decoded does not stop the import; it costs a warning and leaves the
    // notebook section out.
    EXPECT_TRUE(has_warning(result, "Блокнот не перенесён: не удалось прочитать его текст."));
    EXPECT_FALSE(result.plugins.contains("notebook"));
    const auto kept =
        imported("<profile><user name='Бран'/><notepad>" + gzip_base64(" заметка ") + "</notepad></profile>");
    // Spaces around the note survive because element text is trimmed while it is still base64.
    EXPECT_EQ(kept.plugins.at("notebook").at("text"), " заметка ");
}

TEST(Gathering, FindsResourceByNormalForm)
{
    // The lookup ignores outer spaces and letter case. A name without a match gives a null
    // pointer, so callers must check before reading the row.
    const auto* row = pi::misc::find_gathering_resource("  берёза ");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, 265U);
    EXPECT_EQ(pi::misc::find_gathering_resource("Нет такого"), nullptr);
}

// Potion use decides the order whenever it is on, even together with the elixir; the elixir goes
// first when it is the one in use. With both off no section is written. The section is imported
// disabled in each case that has one.
TEST(CorvaneMisc, BlissOrderAndThreshold)
{
    struct Case
    {
        std::string attributes;
        std::optional<json> bliss;
        std::size_t notes;
    };

    // A threshold of 0 is raised to 1 and 150 is lowered to 99, but -5 is dropped instead of
    // clamped, so the key is missing from that result.
    const std::vector<Case> cases = {
        {R"(UseBlissPotion="true")", json{{"enabled", false}, {"order", "zelye_first"}}, 2},
        {R"(UseBlissPotion="true" UseBlissElixir="true")", json{{"enabled", false}, {"order", "zelye_first"}}, 1},
        {R"(UseBlissElixir="true")", json{{"enabled", false}, {"order", "eliksir_first"}}, 2},
        {R"(UseBlissPotion="false" UseBlissElixir="false")", std::nullopt, 0},
        {R"(UseBlissPotion="true" BlissThreshold="0")",
         json{{"enabled", false}, {"order", "zelye_first"}, {"threshold", 1}},
         2},
        {R"(UseBlissPotion="true" BlissThreshold="150")",
         json{{"enabled", false}, {"order", "zelye_first"}, {"threshold", 99}},
         2},
        {R"(UseBlissPotion="true" BlissThreshold="-5")", json{{"enabled", false}, {"order", "zelye_first"}}, 2},
    };
    for (const auto& c : cases)
    {
        const auto result = imported(corvane("<Tiredness " + c.attributes + "/>"));
        if (c.bliss)
        {
            EXPECT_EQ(result.plugins.at("bliss"), *c.bliss) << c.attributes;
        }
        else
        {
            EXPECT_FALSE(result.plugins.contains("bliss")) << c.attributes;
        }
        // Counts warnings by their first word, so the wording may change while the number of notes
        // per case stays fixed.
        const auto notes =
            std::ranges::count_if(result.warnings, [](const std::string& w) { return w.starts_with("Усталость"); });
        EXPECT_EQ(static_cast<std::size_t>(notes), c.notes) << c.attributes;
    }
}

TEST(CorvaneMisc, SetsHotkeysTelegramAndGathering)
{
    // The second drink set holds just an unknown item and disappears, yet it still uses up cvset2.
    // Counts are clamped to the range from 1 to 99: 0 becomes 1 and 500 becomes 99.
    const auto result = imported(corvane(
        R"(<DrinkSets><DrinkSet Name="А" Elements="Рыбный суп-пюре:3|Камень:1|без двоеточия"/>)"
        R"(<DrinkSet Name="Б" Elements="Камень:1"/><DrinkSet Name="В" Elements="Рыбный суп-пюре:0|Запеченная рыба:500"/></DrinkSets>)"
        R"(<HotKeysActions><HotKeyAction HotKey="F1" Action="Рыбный суп-пюре"/><HotKeyAction HotKey="F1" Action="Камень"/>)"
        R"(<HotKeyAction HotKey="KeyQ" Action="Рыбный суп-пюре"/><HotKeyAction HotKey="F2" Action="Камень"/></HotKeysActions>)"
        R"(<Telegram TelegramToken="t" TelegramMarket="true" TelegramBoss="false" TelegramTownHallForpost="false" TelegramTownHallOktal="true"/>)"
        R"(<Herbs><h Name="Кассия" ShouldSetTimer="true"/><h Name="Берёза" IsHighlighted="true"/><h Name="Нет" IsHighlighted="true"/></Herbs>)"
        R"(<Trees><t Name="берёза" IsHighlighted="true"/></Trees><Island IslandCell="11-397" IslandIntervalStart="0"/>)"));
    const json& sets = result.plugins.at("consumable_sets").at("sets");
    ASSERT_EQ(sets.size(), 2U);
    EXPECT_EQ(sets[0]["id"], "cvset1");
    EXPECT_EQ(sets[0]["items"], (json::array({json{{"item", "rybny_sup_pyure"}, {"count", 3}}})));
    EXPECT_EQ(sets[1]["id"], "cvset3");
    EXPECT_EQ(sets[1]["items"][0]["count"], 1);
    EXPECT_EQ(sets[1]["items"][1]["count"], 99);
    EXPECT_TRUE(has_warning(result, "Набор «А»: предмет «Камень» не найден в справочнике Keldmark и пропущен."));
    EXPECT_TRUE(
        has_warning(result, "Набор «В»: количество «Запеченная рыба» изменено с 500 на 99 — это предел Keldmark."));
    EXPECT_TRUE(
        has_warning(result, "Набор «В»: количество «Рыбный суп-пюре» изменено с 0 на 1 — это предел Keldmark."));

    EXPECT_EQ(
        result.plugins.at("hotkeys").at("bindings"),
        (json::array(
            {json{{"key", "F1"}, {"action", {{"kind", "useItem"}, {"item", "rybny_sup_pyure"}, {"count", 1}}}}})));
    // This item is unknown too, but the warning is about the key, so a key already in use is
    // checked before the item. The first binding of F1 stays.
    EXPECT_TRUE(has_warning(result, "Горячая клавиша F1 («Камень») пропущена: эта клавиша уже назначена выше."));
    EXPECT_TRUE(
        has_warning(result, "Горячая клавиша KeyQ («Рыбный суп-пюре») пропущена: Keldmark её не поддерживает."));
    EXPECT_TRUE(has_warning(result, "Горячая клавиша F2: предмет «Камень» не найден в справочнике Keldmark."));

    // The two town hall flags become one setting that is on if either is: false and true give
    // true. The token is carried over, but the section stays disabled.
    EXPECT_EQ(
        result.plugins.at("telegram"),
        (json{
            {"enabled", false},
            {"token", "t"},
            {"chat", {{"market", true}, {"townHall", true}}},
            {"events", {{"battleBoss", false}}}}));

    // The same tree appears under Herbs and Trees and is listed once. The plant that has just a
    // timer flag is not tracked; it causes the warning about separate timers instead.
    EXPECT_EQ(result.plugins.at("gathering").at("trackedPlants"), json::array({265}));
    EXPECT_TRUE(has_warning(result, "Сбор ресурсов: не найдены в справочнике и пропущены — Нет."));
    EXPECT_TRUE(has_warning(
        result,
        "Сбор ресурсов: таймеры отдельных растений не перенесены — в Keldmark таймер общий для всех отмеченных."));
    EXPECT_EQ(result.plugins.at("movement").at("island"), (json{{"enabled", false}, {"target", "11-397"}}));
    EXPECT_FALSE(has_warning(result, "Острова: расписание (часы работы) не перенесено — в Keldmark его нет."));
}

// The bait attribute is a bit mask: 5 is binary 101, so the first and third baits are chosen. 511
// sets all nine low bits and leaves the key out, as does a missing attribute. 512 sets just the
// tenth bit and gives an empty list.
TEST(BrannikSettings, FishingMovementAndDoctor)
{
    struct Bait
    {
        std::string mask;
        std::optional<json> baits;
    };

    for (const Bait& c : std::vector<Bait>{
             {"511", std::nullopt},
             {"", std::nullopt},
             {"5", json::array({"Хлеб", "Крупный червяк"})},
             {"512", json::array()}})
    {
        // An empty mask stands for a profile without the attribute, not for an attribute with an
        // empty value.
        const std::string attribute = c.mask.empty() ? "" : " enabledprims=\"" + c.mask + "\"";
        const auto result = imported("<profile><user name='Б'/><autofish" + attribute + "/></profile>");
        const json& fishing = result.plugins.at("fishing");
        EXPECT_EQ(fishing.contains("baits"), c.baits.has_value()) << c.mask;
        if (c.baits)
        {
            EXPECT_EQ(fishing["baits"], *c.baits) << c.mask;
        }
        EXPECT_EQ(fishing["equipNet"], false);
    }

    const auto result = imported(
        R"(<profile><user name="Б"/><IsTurotorEnabled>true</IsTurotorEnabled>)"
        R"(<TurotorToGoSecondary>10-20</TurotorToGoSecondary><favlocations><favlocation>12-428</favlocation>)"
        R"(<favlocation>abc</favlocation><favlocation> 7-9 </favlocation></favlocations>)"
        R"(<cure e1="false" e2="false" e3="false" e4="false" cadv="Лечу [1]/[2]/[3], боевые - [4]" cafter=""/>)"
        R"(<fastactions/><DoForpostGos>true</DoForpostGos><SiegeUseTP>true</SiegeUseTP></profile>)");
    const json& favourites = result.plugins.at("movement").at("favorites");
    // The entry that is not a tile is dropped, and the padded one is trimmed to "7-9".
    ASSERT_EQ(favourites.size(), 2U);
    EXPECT_EQ(favourites[1]["id"], "7-9");
    // Only the second island point is given, so no island settings are written; the warning shows
    // question marks for the hours the profile lacks.
    EXPECT_FALSE(result.plugins.at("movement").contains("island"));
    EXPECT_TRUE(has_warning(
        result,
        "Острова: вторая точка 10-20 (с ? до ? ч) не перенесена — задайте её в разделе «Менять точку по времени» "
        "панели «Острова»."));
    EXPECT_TRUE(has_warning(
        result,
        "Доктор: цены и вопросы перенесены выключенными — в Brannik все виды травм тоже были выключены."));
    EXPECT_TRUE(
        has_warning(result, "Доктор: свои сообщения Brannik (после лечения) не перенесены — в Keldmark таких нет."));
    EXPECT_TRUE(
        has_warning(result, "Быстрые действия: 5 из Brannik не перенесены — таких в меню «Действия» Keldmark нет."));
    // Two siege flags are set, but the advice must appear once.
    EXPECT_EQ(
        std::ranges::count(result.warnings, std::string("Осады не перенесены — настройте их в Keldmark заново.")),
        1);
}

TEST(Fixtures, BothFormsConvert)
{
    // Covers three answers of the label callback: a padded label that must be trimmed, an empty
    // label that falls back to the tile code, and no label. Both named tiles appear in the
    // favourites below.
    const pi::TileLabels labels = [](std::string_view code) -> std::optional<std::string> {
        if (code == "3-131")
        {
            return std::string(" Пустыня Самум-Бейт ");
        }
        return code == "12-5" ? std::optional<std::string>("") : std::nullopt;
    };
    const std::vector<pi::GameEndpoint> endpoints = {{"default", "По умолчанию"}, {"kz", "192.0.2.20 (KZ)"}};
    const auto corvane_result =
        pi::import_profile(test_support::load_fixture("profile_import/corvane.profile"), NOW, labels, endpoints);
    ASSERT_TRUE(corvane_result) << corvane_result.error();
    const auto& cv = *corvane_result;
    // The exact count catches a warning that is added or lost even when no check below names it.
    EXPECT_EQ(cv.warnings.size(), 15U);
    // " KZ " finds the endpoint "kz" despite spaces and case, so the warning can suggest its
    // label.
    EXPECT_TRUE(has_warning(
        cv,
        "Сервер игры « KZ » не перенесён: он общий для всей программы. Если он нужен — выберите «192.0.2.20 (KZ)» в "
        "разделе «Сервер подключения» (Настройки → «Вход»)."));
    EXPECT_EQ(cv.character.nick, "Корвин");
    EXPECT_EQ(cv.character.puid, "5150");
    EXPECT_EQ(cv.character.password, "secret-pw");
    EXPECT_FALSE(cv.character.flash_password);
    ASSERT_TRUE(cv.character.proxy);
    EXPECT_TRUE(cv.character.proxy->enabled);
    EXPECT_EQ(cv.character.proxy->username, "user");
    EXPECT_EQ(
        cv.plugins.at("movement").at("favorites"),
        (json::array(
            {json{{"kind", "tile"}, {"id", "12-5"}, {"label", "12-5"}},
             json{{"kind", "tile"}, {"id", "3-131"}, {"label", "Пустыня Самум-Бейт"}}})));
    EXPECT_EQ(cv.plugins.at("notebook").at("text"), "Заметки & планы");
    EXPECT_EQ(cv.plugins.at("clan_castle").at("back"), (json{{"enabled", true}, {"tile", "7-9"}}));
    const json& timer = cv.plugins.at("timers").at("timers").at(0);
    EXPECT_EQ(timer["repeatSecs"], 3600);
    // This value depends on NOW, so the fixture's timer and the fixed clock have to be changed
    // together.
    EXPECT_EQ(timer["trigger"]["secs"], 3600);
    EXPECT_EQ(group_at(cv, 2)["recovery"]["hp"]["healPotions"], json::array({"Восстановление HP"}));

    // No endpoint list is passed this time, as that argument may be left out.
    const auto brannik_result =
        pi::import_profile(test_support::load_fixture("profile_import/brannik.profile"), NOW, labels);
    ASSERT_TRUE(brannik_result) << brannik_result.error();
    const auto& bk = *brannik_result;
    EXPECT_EQ(bk.character.puid, "6160");
    EXPECT_EQ(bk.character.flash_password, "flash-pw");
    EXPECT_EQ(bk.plugins.at("notebook").at("text"), "Купить кирку.\nЗайти к доктору.");
    EXPECT_EQ(bk.plugins.at("fishing").at("baits"), (json::array({"Хлеб", "Крупный червяк"})));
    EXPECT_EQ(bk.plugins.at("doctor").at("light").at("message"), "Лечу {price}, тяжёлые 25");
    EXPECT_EQ(bk.plugins.at("doctor").at("medium").at("price"), 15);
    EXPECT_EQ(bk.plugins.at("battle").at("betweenBattles"), (json{{"hpWait", 80}, {"mpWait", 0}}));
    EXPECT_EQ(bk.plugins.at("player_actions").at("enabled").size(), 8U);
    const json& groups = bk.plugins.at("battle").at("groups");
    ASSERT_EQ(groups.size(), 4U);
    for (const auto& group : groups)
    {
        EXPECT_EQ(group["stop"]["timeout"], false) << group["id"];
    }
    EXPECT_EQ(groups[0]["stop"]["bloody"], true);
    const json& timers = bk.plugins.at("timers").at("timers");
    ASSERT_EQ(timers.size(), 2U);
    // The second timer kept from the fixture is bk3, so here too the numbering has a gap.
    EXPECT_EQ(timers[1]["id"], "bk3");
    EXPECT_EQ(timers[1]["action"], (json{{"kind", "equipComplect"}, {"name", "Боевой"}}));
    EXPECT_TRUE(has_warning(bk, "Контакты (1) не перенесены — добавьте нужных в «Избранные игроки»."));
    EXPECT_TRUE(
        has_warning(bk, "Быстрые действия: 5 из Brannik не перенесены — таких в меню «Действия» Keldmark нет."));
    EXPECT_TRUE(has_warning(
        bk,
        "Группа Brannik «Боты 30+» не перенесена — в Keldmark создайте для неё свою группу (уровни от 30)."));
    EXPECT_EQ(bk.warnings.back(), "Не переносятся: окна, чат, звуки, статистика и вкладки Brannik.");
}

} // namespace

} // namespace profile_import_test
