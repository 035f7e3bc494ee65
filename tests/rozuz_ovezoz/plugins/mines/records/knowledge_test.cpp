// Mine knowledge from outside: the knowledge file reader, the marks list,
// and the one merge that folds a batch into the mine tiles store.

#include "rozuz_ovezoz/plugins/mines/records/knowledge.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "support/sandbox.hpp"

namespace mine_knowledge_test
{

namespace
{

namespace mt = rozuz_ovezoz::plugins::mines::tiles;
namespace mk = rozuz_ovezoz::plugins::mines::knowledge;
using nlohmann::json;

// Wraps the tiles in the envelope that import_mine_knowledge reads. Version 2 brings no version
// warning, so a case sees just the warnings about its own tiles.
std::string tiles_file(const json& tiles, const json& version = 2)
{
    return json{{"kind", "keldmark.mine-tiles"}, {"version", version}, {"tiles", tiles}}.dump();
}

// Finds and resources stay empty, so two samples differ in digs and time alone.
mt::TileSample sample(std::uint32_t digs, std::uint64_t ts = 1)
{
    return {.digs = digs, .finds = 0, .res = {}, .last_ts_ms = ts};
}

TEST(MineKnowledgeImport, texts_that_are_no_knowledge_file)
{
    struct Case
    {
        std::string name;
        std::string text;
        std::string error;
    };

    // Four errors are told apart: text that is not JSON, an object without the exact kind, a wrong
    // shape or too deep a nesting, and too long a text. The NUL byte is added by count, because a
    // std::string made from a plain literal would end there and lose the letter behind it.
    const std::vector<Case> cases = {
        {"an array", "[]", std::string(mk::BAD_FORMAT_TEXT)},
        {"an empty object", "{}", std::string(mk::NOT_KNOWLEDGE_TEXT)},
        {"a stray letter after the object", "{} x", std::string(mk::NOT_JSON_TEXT)},
        {"not json at all", "kind=tiles", std::string(mk::NOT_JSON_TEXT)},
        {"a NUL byte after the object",
         std::string(R"({"kind":"keldmark.mine-tiles","tiles":{}})") + std::string(1, '\0') + "x",
         std::string(mk::NOT_JSON_TEXT)},
        {"the kind in other letter case", R"({"kind":"Keldmark.mine-tiles"})", std::string(mk::NOT_KNOWLEDGE_TEXT)},
        {"the kind not a text", R"({"kind":1})", std::string(mk::NOT_KNOWLEDGE_TEXT)},
        {"nested past the depth limit",
         R"({"kind":"keldmark.mine-tiles","x":)" + std::string(70, '[') + std::string(70, ']') + "}",
         std::string(mk::BAD_FORMAT_TEXT)},
        {"one character past the limit",
         R"({"kind":"keldmark.mine-tiles","pad":")" + std::string(mk::MAX_TEXT_CHARS, 'a') + "\"}",
         std::string(mk::TOO_LARGE_TEXT)},
    };
    for (const auto& c : cases)
    {
        const auto got = mk::import_mine_knowledge(c.text);
        // ASSERT leaves the test at once, so error() is not asked of a result that holds a value.
        // The cases after a failed one do not run.
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.error) << c.name;
    }
}

TEST(MineKnowledgeImport, the_character_limit_counts_characters_not_bytes)
{
    // The head is plain ASCII, so its size in bytes is also its count of characters. Head, letters
    // and the two closing characters give exactly MAX_TEXT_CHARS characters, while the byte size
    // is larger by one for each letter.
    const std::string head = R"({"kind":"keldmark.mine-marks","version":2,"marks":[],"pad":")";
    std::string text = head;
    // Cyrillic letters of two bytes each, up to the limit exactly.
    const std::size_t letters = mk::MAX_TEXT_CHARS - head.size() - 2;
    // Two bytes for each letter and two for the closing quote and brace, so the loop appends
    // without growing the buffer.
    text.reserve(text.size() + letters * 2 + 2);
    for (std::size_t i = 0; i < letters; ++i)
    {
        text += "я";
    }
    text += "\"}";
    const auto got = mk::import_mine_knowledge(text);
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(got->tiles.empty());
    // The extra member "pad" passes without a warning, as the envelope may hold members the reader
    // does not know.
    EXPECT_TRUE(got->warnings.empty());
}

// Flaws in the version or the list are warnings, not errors: the import succeeds with no tiles.
// The vectors are compared whole, so the order counts too, the version warning before the one
// about the list.
TEST(MineKnowledgeImport, version_and_list_warnings)
{
    struct Case
    {
        std::string name;
        std::string text;
        std::vector<std::string> warnings;
    };

    // A version has to be a whole number that is not negative: 2.0 parses as a float and -1 as a
    // negative integer, and both read as no version given. 3 is newer than the known format, while
    // 1 passes in silence. A list of the wrong JSON type counts as a missing list.
    const std::vector<Case> cases = {
        {"no version, no tiles",
         R"({"kind":"keldmark.mine-tiles"})",
         {"В файле не указана версия формата", "В файле нет списка клеток"}},
        {"a fraction version",
         R"({"kind":"keldmark.mine-tiles","version":2.0,"tiles":{}})",
         {"В файле не указана версия формата"}},
        {"a negative version",
         R"({"kind":"keldmark.mine-tiles","version":-1,"tiles":{}})",
         {"В файле не указана версия формата"}},
        {"a newer version",
         R"({"kind":"keldmark.mine-tiles","version":3,"tiles":{}})",
         {"Файл из более новой версии клиента — часть данных может быть пропущена"}},
        {"version 1", R"({"kind":"keldmark.mine-tiles","version":1,"tiles":{}})", {}},
        {"marks that are an object",
         R"({"kind":"keldmark.mine-marks","version":2,"marks":{}})",
         {"В файле нет списка меток"}},
    };
    for (const auto& c : cases)
    {
        const auto got = mk::import_mine_knowledge(c.text);
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        EXPECT_EQ(got->warnings, c.warnings) << c.name;
        EXPECT_TRUE(got->tiles.empty()) << c.name;
    }
}

TEST(MineKnowledgeImport, tile_keys_and_values)
{
    struct Case
    {
        std::string name;
        std::string key;
        json value;
        // Empty: the tile is not taken.
        std::string stored_as;
        // The single warning expected; empty means that the import must give none.
        std::string warning;
    };

    // Valid by itself, so a refusal of a tile with this value comes from its key.
    const json marked = {{"kind", "good"}};
    // The cases fix the order of the checks. "2:4:21:0" counts as malformed although its mine is
    // unknown, so the coordinates are checked before the mine is looked up; "2:4:1:1" with the
    // value 5 counts as an unknown mine, so the lookup comes before the value. A tile needs
    // something to keep: a mark time or a note is enough, even beside an unknown kind word, but an
    // empty object or a blank note is not.
    const std::vector<Case> cases = {
        {"a plain key", "1:1:5:5", marked, "1:1:5:5", ""},
        {"five parts", "1:1:5:5:0", marked, "", "Пропущено некорректных клеток: 1"},
        {"three parts", "1:1:5", marked, "", "Пропущено некорректных клеток: 1"},
        {"x of 21 in an unknown mine", "2:4:21:0", marked, "", "Пропущено некорректных клеток: 1"},
        {"an unknown mine with a bad value", "2:4:1:1", 5, "", "Пропущено клеток из неизвестных шахт: 1"},
        {"a part of 256", "1:1:256:0", marked, "", "Пропущено некорректных клеток: 1"},
        {"a minus sign", "1:1:-1:0", marked, "", "Пропущено некорректных клеток: 1"},
        {"an empty part", "1::1:0", marked, "", "Пропущено некорректных клеток: 1"},
        {"a plus sign and zeros, written back plain", "+1:01:2:3", marked, "1:1:2:3", ""},
        {"an empty object", "1:1:2:3", json::object(), "", "Пропущено некорректных клеток: 1"},
        {"only a mark time", "1:1:2:3", {{"kindAt", 5}}, "1:1:2:3", ""},
        {"another word with a note", "1:1:2:3", {{"kind", "great"}, {"note", "тут"}}, "1:1:2:3", ""},
        {"a blank note only", "1:1:2:3", {{"note", "  \n "}}, "", "Пропущено некорректных клеток: 1"},
    };
    for (const auto& c : cases)
    {
        // The inner pair starts with a string, so nlohmann builds an object with one member from
        // these braces, not an array.
        const auto got = mk::import_mine_knowledge(tiles_file({{c.key, c.value}}));
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        if (c.stored_as.empty())
        {
            EXPECT_TRUE(got->tiles.empty()) << c.name;
        }
        else
        {
            EXPECT_EQ(got->tiles.size(), 1u) << c.name;
            EXPECT_TRUE(got->tiles.contains(c.stored_as)) << c.name;
        }
        EXPECT_EQ(got->warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning}) << c.name;
    }
}

TEST(MineKnowledgeImport, notes_samples_and_resources)
{
    json res = json::object();
    // Two digits in each name make the text order equal to the number order, so the names that
    // survive the limit can be foretold.
    for (int i = 0; i < 40; ++i)
    {
        res[fmt::format("r{:02}", i)] = i;
    }
    // One character over the accepted length of a name. It sorts before "r00", so if it were kept
    // it would be the first entry of the result and the check on begin() below would fail.
    res[std::string(65, 'n')] = 1;
    std::string long_note;
    for (int i = 0; i < 500; ++i)
    {
        long_note += "ж";
    }
    // The first two tiles test the note: cut to 400 characters after its ends are trimmed, and
    // left alone inside. The third holds six samples, each with its own flaw or limit.
    const json tiles = {
        {"1:1:1:1", {{"note", "  " + long_note + "\t"}}},
        {"1:1:1:2", {{"note", "две\u0007 строки\nвместе"}}},
        {"1:1:1:3",
         {{"samples",
           {{"more_finds", {{"digs", 3}, {"finds", 5}}},
            {"empty", {{"digs", 0}}},
            {"huge", {{"digs", 5000000000ULL}}},
            {"negative", {{"digs", -4}, {"finds", 1}}},
            {"many", {{"digs", 1}, {"res", res}}},
            {std::string(65, 's'), {{"digs", 1}}}}}}},
    };
    const auto got = mk::import_mine_knowledge(tiles_file(tiles));
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->tiles.size(), 3u);
    std::string kept;
    // 400 letters of two bytes each: the note limit counts characters, so a cut by bytes would
    // keep half of them.
    for (int i = 0; i < 400; ++i)
    {
        kept += "ж";
    }
    EXPECT_EQ(got->tiles.at("1:1:1:1").note, kept);
    EXPECT_EQ(got->tiles.at("1:1:1:2").note, "две\u0007 строки\nвместе") << "only the ends are trimmed";
    const auto& shared = got->tiles.at("1:1:1:3").shared;
    // Six samples went in; the one with no digs and the one whose source name has 65 characters
    // are dropped.
    EXPECT_EQ(shared.size(), 4u);
    // A dig can hardly have more finds than digs, so 3 digs with 5 finds are read as 5 digs.
    EXPECT_EQ(shared.at("more_finds").digs, 5u);
    EXPECT_EQ(shared.at("more_finds").finds, 5u);
    EXPECT_FALSE(shared.contains("empty"));
    // 5000000000 does not fit in 32 bits and is held at the largest value instead of wrapping
    // round.
    EXPECT_EQ(shared.at("huge").digs, 4294967295u);
    // The -4 does not count as a number of digs, and the one find then lifts the digs to 1.
    EXPECT_EQ(shared.at("negative").digs, 1u);
    // Of the 40 good names the first 32 in name order stay, which makes r31 the last.
    ASSERT_EQ(shared.at("many").res.size(), mk::MAX_RESOURCES);
    EXPECT_EQ(shared.at("many").res.begin()->first, "r00");
    EXPECT_EQ(shared.at("many").res.rbegin()->first, "r31");
    EXPECT_FALSE(shared.contains(std::string(65, 's')));
}

TEST(MineKnowledgeImport, tiles_past_the_limit_are_counted)
{
    // The cells of mine 1's three levels, each under up to sixteen
    // spellings of the mine's number: 20005 tiles of the file.
    json tiles = json::object();
    // 1323 is three levels of 21 by 21 cells. The quotient i / 1323 gives the number of leading
    // zeros, from 0 to 15, which keeps the keys distinct as text. For i = 1322 the parts are level
    // 1 + 1322 / 441 = 3, x = 1322 % 21 = 20 and y = 440 / 21 = 20.
    for (int i = 0; i < 20005; ++i)
    {
        const int cell = i % 1323;
        tiles[fmt::format(
            "{}1:{}:{}:{}",
            std::string(static_cast<std::size_t>(i / 1323), '0'),
            1 + cell / 441,
            cell % 21,
            cell % 441 / 21)] = {{"kind", "bad"}};
    }
    // Had two spellings come out alike, the object would have merged them and the count of skipped
    // tiles below would be wrong.
    ASSERT_EQ(tiles.size(), 20005u);
    const auto got = mk::import_mine_knowledge(tiles_file(tiles));
    ASSERT_TRUE(got) << got.error();
    // The limit applies to the entries of the file, before spellings of one cell are folded: 1323
    // cells are far below 20000, yet five entries are left out.
    EXPECT_EQ(got->warnings, (std::vector<std::string>{"Пропущено клеток сверх лимита (20000): 5"}));
    // Every spelling lands on the cell's plain key.
    EXPECT_EQ(got->tiles.size(), 1323u);
    EXPECT_TRUE(got->tiles.contains("1:3:20:20"));
}

TEST(MineKnowledgeMarks, rows_cells_and_the_limit)
{
    // Four rows are malformed: x of 21, the kind "best", mine 300, and the bare text. Mine 2 level
    // 4 is well formed but unknown, so it has its own count. The two rows for 1:2:3:3 are both
    // good and the later one wins; its kind is an object whose single key names the mark.
    const json marks = json::array({
        {{"mine_id", 1}, {"level", 1}, {"x", 20}, {"y", 0}, {"kind", "good"}},
        {{"mine_id", 1}, {"level", 1}, {"x", 21}, {"y", 0}, {"kind", "good"}},
        {{"mine_id", 1}, {"level", 1}, {"x", 2}, {"y", 0}, {"kind", "best"}},
        {{"mine_id", 300}, {"level", 1}, {"x", 2}, {"y", 0}, {"kind", "bad"}},
        {{"mine_id", 2}, {"level", 4}, {"x", 2}, {"y", 0}, {"kind", "bad"}},
        {{"mine_id", 1}, {"level", 2}, {"x", 3}, {"y", 3}, {"kind", "bad"}},
        {{"mine_id", 1}, {"level", 2}, {"x", 3}, {"y", 3}, {"kind", {{"neutral", nullptr}}}},
        "row",
    });
    // Holds an entry beforehand to show that the reader appends to the caller's list and does not
    // clear it.
    std::vector<std::string> warnings{"before"};
    const auto tiles = mk::read_mine_marks(marks, warnings);
    EXPECT_EQ(
        warnings,
        (std::vector<std::string>{
            "before",
            "Пропущено некорректных строк: 4",
            "Пропущено меток из неизвестных шахт: 1"}));
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles.at("1:1:20:0").kind, mt::TileKind::Good);
    EXPECT_EQ(tiles.at("1:2:3:3").kind, mt::TileKind::Neutral);
    // A row carries no time, so in a merge such a mark gives way to a stored mark that has one.
    EXPECT_FALSE(tiles.at("1:2:3:3").kind_at);

    // More rows than the 20000 tiles a knowledge file may bring, yet no warning follows. They
    // repeat 441 cells, since i % 21 also settles i % 3 and so the level.
    json many = json::array();
    for (int i = 0; i < 25000; ++i)
    {
        many.push_back({{"mine_id", 1}, {"level", 1 + i % 3}, {"x", i % 21}, {"y", i / 21 % 21}, {"kind", "bad"}});
    }
    std::vector<std::string> none;
    (void)mk::read_mine_marks(many, none);
    EXPECT_TRUE(none.empty());
}

// A tile with only these parts.
mt::MineTile tile(
    std::optional<mt::TileKind> kind,
    std::optional<std::uint64_t> kind_at,
    std::optional<std::string> note,
    std::optional<std::uint64_t> note_at)
{
    mt::MineTile out;
    out.kind = kind;
    out.kind_at = kind_at;
    out.note = std::move(note);
    out.note_at = note_at;
    return out;
}

// Has nothing but the player's own sample, the part that a merge must leave as it is.
mt::MineTile owned(const mt::TileSample& own)
{
    mt::MineTile out;
    out.own = own;
    return out;
}

TEST(MineTileMerge, marks_and_notes_by_their_time)
{
    struct Case
    {
        std::string name;
        mt::MineTile stored;
        mt::MineTile incoming;
        mt::MineTile expected;
        // The expected result of merge_mine_tile. It is true when the mark or the note's text
        // changes, and false when just the time moves.
        bool changed;
    };

    using K = mt::TileKind;
    // A strictly later time wins and an equal one keeps what is stored. No time counts as older
    // than any time, but untimed over untimed replaces. An empty mark or note with a time means it
    // was cleared then, so an untimed note does not bring back one cleared at 50.
    const std::vector<Case> cases = {
        {"an equal time keeps the stored mark",
         tile(K::Good, 100, std::nullopt, std::nullopt),
         tile(K::Bad, 100, std::nullopt, std::nullopt),
         tile(K::Good, 100, std::nullopt, std::nullopt),
         false},
        {"a later time wins",
         tile(K::Good, 100, std::nullopt, std::nullopt),
         tile(K::Bad, 101, std::nullopt, std::nullopt),
         tile(K::Bad, 101, std::nullopt, std::nullopt),
         true},
        {"a later time with the same mark only moves the time",
         tile(K::Good, 100, std::nullopt, std::nullopt),
         tile(K::Good, 200, std::nullopt, std::nullopt),
         tile(K::Good, 200, std::nullopt, std::nullopt),
         false},
        {"a later cleared mark clears it",
         tile(K::Good, 100, std::nullopt, std::nullopt),
         tile(std::nullopt, 150, std::nullopt, std::nullopt),
         tile(std::nullopt, 150, std::nullopt, std::nullopt),
         true},
        {"an untimed mark over an untimed one",
         tile(K::Good, std::nullopt, std::nullopt, std::nullopt),
         tile(K::Bad, std::nullopt, std::nullopt, std::nullopt),
         tile(K::Bad, std::nullopt, std::nullopt, std::nullopt),
         true},
        {"an untimed mark over a timed one",
         tile(K::Good, 100, std::nullopt, std::nullopt),
         tile(K::Bad, std::nullopt, std::nullopt, std::nullopt),
         tile(K::Good, 100, std::nullopt, std::nullopt),
         false},
        {"the same note later only moves its time",
         tile(std::nullopt, std::nullopt, "руда", 100),
         tile(std::nullopt, std::nullopt, "руда", 200),
         tile(std::nullopt, std::nullopt, "руда", 200),
         false},
        {"an untimed note over a cell with a note time",
         tile(std::nullopt, std::nullopt, std::nullopt, 50),
         tile(std::nullopt, std::nullopt, "новая", std::nullopt),
         tile(std::nullopt, std::nullopt, std::nullopt, 50),
         false},
        {"a later note replaces the text",
         tile(std::nullopt, std::nullopt, "старая", 1),
         tile(std::nullopt, std::nullopt, "новая", 2),
         tile(std::nullopt, std::nullopt, "новая", 2),
         true},
        {"the own sample is never taken", owned(sample(1)), owned(sample(9)), owned(sample(1)), false},
    };
    for (const auto& c : cases)
    {
        // The merge changes the stored tile in place, so each case works on a copy and starts with
        // a fresh run.
        mt::MineTile stored = c.stored;
        mt::MergeRun run;
        EXPECT_EQ(mt::merge_mine_tile(stored, c.incoming, run), c.changed) << c.name;
        EXPECT_EQ(stored, c.expected) << c.name;
    }
}

TEST(MineTileMerge, shared_samples_by_source)
{
    // Names the source under which this player's own digs are known to others, so that they do not
    // come back as somebody else's.
    mt::MergeRun run{.own_source = "me"};
    mt::MineTile stored;
    stored.shared = {{"a", sample(1, 10)}};
    // The own source is dropped; an equal sample counts nothing; an older
    // time still replaces the sample whole.
    mt::MineTile incoming;
    incoming.shared = {{"me", sample(3)}, {"a", sample(1, 10)}};
    EXPECT_FALSE(mt::merge_mine_tile(stored, incoming, run));
    EXPECT_EQ(run.samples, 0u);
    EXPECT_EQ(stored.shared.size(), 1u);
    // Source "a" is older than the stored sample and "b" is new; both are taken, which gives the
    // two samples counted below.
    incoming.shared = {{"a", sample(1, 5)}, {"b", sample(2)}};
    (void)mt::merge_mine_tile(stored, incoming, run);
    EXPECT_EQ(run.samples, 2u);
    EXPECT_EQ(run.sources, (std::vector<std::string>{"a", "b"}));
    // Unlike marks and notes, a shared sample is not chosen by its time: 5 stands where 10 was.
    EXPECT_EQ(stored.shared.at("a").last_ts_ms, 5u);
    // A source that was new to the tile joins the run's known sources.
    EXPECT_TRUE(run.known_sources.contains("b"));
}

// A store with 16 sources, the 17th source on five cells.
TEST(MineKnowledgeMerge, a_seventeenth_source_is_skipped_and_counted)
{
    mt::MineTiles store;
    // Each source sits on a cell of its own, so the limit of 16 is reached by the store as a whole
    // and by no single tile.
    for (int i = 0; i < 16; ++i)
    {
        store.tiles[fmt::format("1:1:{}:0", i)].shared[fmt::format("s{:02}", i)] = sample(1);
    }
    mt::MineKnowledgeBatch batch;
    for (int i = 0; i < 5; ++i)
    {
        batch.tiles[fmt::format("1:2:{}:0", i)].shared["new"] = sample(1);
    }
    // A source the store already knows is still updated at the limit.
    batch.tiles["1:1:0:0"].shared["s00"] = sample(7);
    const auto report = mt::merge_knowledge(store, batch, std::nullopt);
    // The count is of samples, not sources: one new source on five cells gives 5.
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"Пропущено данных от игроков сверх лимита (16): 5"}));
    EXPECT_EQ(report.samples, 1u);
    // The five cells had nothing but the skipped samples, so they are left out and the total stays
    // at 16.
    EXPECT_EQ(report.added, 0u);
    EXPECT_EQ(store.tiles.at("1:1:0:0").shared.at("s00").digs, 7u);
    EXPECT_EQ(report.total, 16u);
}

TEST(MineKnowledgeMerge, counts_empty_cells_and_source_names)
{
    mt::MineTiles store;
    // Numbers for unnamed sources go on from the highest one in use. "Игрок 07" counts as 7, while
    // "Игрок x" and "Друг" hold no number, so the next is 8.
    store.sources = {{"x2", "Игрок 2"}, {"x7", "Игрок 07"}, {"xx", "Игрок x"}, {"other", "Друг"}};
    store.tiles["1:1:1:1"] = tile(mt::TileKind::Good, 100, std::nullopt, std::nullopt);
    store.tiles["1:1:1:2"] = tile(mt::TileKind::Good, std::nullopt, std::nullopt, std::nullopt);
    // Warnings already in the batch are passed on into the report.
    mt::MineKnowledgeBatch batch{.warnings = {"из файла"}};
    // Cleared later: the cell is empty and goes.
    batch.tiles["1:1:1:1"] = tile(std::nullopt, 300, std::nullopt, std::nullopt);
    // Neither mark has a time, so the incoming one replaces the stored one.
    batch.tiles["1:1:1:2"] = tile(mt::TileKind::Bad, std::nullopt, std::nullopt, std::nullopt);
    // Only a time or only an own sample: nothing is added.
    batch.tiles["1:1:1:3"] = tile(std::nullopt, 5, std::nullopt, std::nullopt);
    batch.tiles["1:1:1:4"] = owned(sample(3));
    // The cell has shared samples alone, and that is enough for it to be added.
    batch.tiles["1:1:1:5"].shared = {{"p", sample(1)}, {"q", sample(1)}, {"named", sample(1)}};
    const auto report = mt::merge_knowledge(store, batch, mt::NamedSource{.id = "named", .name = "Общая карта"});
    EXPECT_EQ(report.added, 1u);
    // Two stored cells were touched but the count is 1, as one of them was emptied and removed.
    EXPECT_EQ(report.changed, 1u);
    // What is left is 1:1:1:2 and the new 1:1:1:5.
    EXPECT_EQ(report.total, 2u);
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"из файла"}));
    EXPECT_FALSE(store.tiles.contains("1:1:1:1"));
    EXPECT_EQ(store.sources.at("named"), "Общая карта");
    // The named source took the name given with it and used up no number, so p gets 8 and q gets
    // 9.
    EXPECT_EQ(store.sources.at("p"), "Игрок 8");
    EXPECT_EQ(store.sources.at("q"), "Игрок 9");
    // nlohmann keeps object keys sorted, which makes the dumped text stable enough to compare
    // whole. The three samples are those of p, q and the named source.
    EXPECT_EQ(
        mt::import_report_json(report).dump(),
        R"({"added":1,"changed":1,"samples":3,"sources":["named","p","q"],"total":2,"warnings":["из файла"]})");
}

TEST(MineKnowledgeMerge, the_store_is_written_and_announced_also_when_nothing_changed)
{
    test_support::Sandbox box;
    const auto path = mt::mine_tiles_path(box.path("data"), std::string("hero"));
    std::vector<json> emitted;
    // Keeps a copy of each announced value, so both announcements can be looked at after the
    // merges.
    const auto emit = [&](const json& value) {
        emitted.push_back(value);
    };
    mt::MineKnowledgeBatch batch;
    batch.tiles["1:1:1:1"] = tile(mt::TileKind::Bad, std::nullopt, std::nullopt, std::nullopt);
    auto report = mt::merge_mine_tiles(path, batch, std::nullopt, emit);
    EXPECT_TRUE(report.saved);
    EXPECT_EQ(report.added, 1u);
    // An empty batch against the saved store; the total of 1 shows that the earlier tile is still
    // there.
    report = mt::merge_mine_tiles(path, {}, std::nullopt, emit);
    EXPECT_EQ(report.total, 1u);
    ASSERT_EQ(emitted.size(), 2u);
    // The announcement carries the whole store and not just the change, as this batch brought no
    // tile at all.
    EXPECT_EQ(emitted[1]["tiles"]["1:1:1:1"]["kind"], "bad");
    std::ifstream file(*path);
    std::stringstream text;
    text << file.rdbuf();
    // Source names, times and samples that are not set leave no member in the file.
    EXPECT_EQ(text.str(), R"({"tiles":{"1:1:1:1":{"kind":"bad"}}})");

    // Without a character nothing is read, written or announced.
    report = mt::merge_mine_tiles(std::nullopt, batch, std::nullopt, emit);
    // The report is still a full one, with zero as its total, so a caller needs no special case
    // for it.
    EXPECT_EQ(mt::import_report_json(report)["total"], 0);
    EXPECT_EQ(emitted.size(), 2u);
}

} // namespace

} // namespace mine_knowledge_test
