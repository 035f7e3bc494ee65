/*
 * Checks the reader that turns a map document into a full grid of tiles, where each cell element
 * with a readable code on the grid fills and activates its tile. Tables of small documents fix
 * which cell wins when codes repeat or cells nest, and which bots go with it. A second, simpler
 * reader over a pugixml tree then serves as the reference: random documents go through both, and
 * their one-line summaries must agree. The remaining tests cover the value rules that both readers
 * share, so the comparison alone would not notice a mistake in those.
 */
#include "ruzad_ived/plugins/movement/map_xml.hpp"

#include <array>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace map_xml_test
{

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace xml = ruzad_ived::plugins::movement::map_xml;

// A failed read is recorded and gives an empty list, but the test goes on. Callers that index the
// result have to assert its size first.
std::vector<graph::Tile> read(const std::string& document)
{
    auto tiles = xml::read_map_xml(document);
    EXPECT_TRUE(tiles) << (tiles ? "" : tiles.error());
    return tiles ? std::move(*tiles) : std::vector<graph::Tile>{};
}

// The pointers lead into `tiles`, so the list must outlive the result and keep its size.
std::vector<const graph::Tile*> active(const std::vector<graph::Tile>& tiles)
{
    std::vector<const graph::Tile*> out;
    for (const auto& tile : tiles)
    {
        if (tile.active)
        {
            out.push_back(&tile);
        }
    }
    return out;
}

TEST(MapXml, a_lone_cell_makes_its_tile_active)
{
    const auto tiles = read(R"(<map><cell Number="17-1" cost="21" Label="Поле"/></map>)");
    ASSERT_EQ(tiles.size(), graph::GRID_TILE_COUNT);
    const auto on = active(tiles);
    ASSERT_EQ(on.size(), 1U);
    // Code 17-1 is the tile at (0, 0), the first of the grid.
    EXPECT_EQ(on[0], &tiles[0]);
    EXPECT_EQ(tiles[0].cost, 21);
    EXPECT_EQ(tiles[0].label, "Поле");
    EXPECT_TRUE(graph::build_tile_graph(tiles));
    // Every other tile is a blank one.
    EXPECT_EQ(tiles[181], graph::blank_tile(1, 1));
}

TEST(MapXml, an_empty_root_reads_as_an_inactive_grid)
{
    const auto tiles = read("<map/>");
    ASSERT_EQ(tiles.size(), graph::GRID_TILE_COUNT);
    EXPECT_TRUE(active(tiles).empty());
}

// Each of these breaks off or closes wrongly at a different place. Nothing read before the break
// may be handed out as a partial map.
TEST(MapXml, malformed_documents_fail_with_the_readers_text)
{
    for (const char* document : {
             R"(<map><cell Number="17-1"></map>)",
             "</map>",
             "<map><!-- open",
             "<map><cell Number=\"17-1\"",
         })
    {
        auto tiles = xml::read_map_xml(document);
        ASSERT_FALSE(tiles) << document;
        EXPECT_TRUE(tiles.error().starts_with("разбор карты: ")) << tiles.error();
    }
}

TEST(MapXml, cell_codes_and_which_cell_wins)
{
    struct Case
    {
        const char* what;
        const char* document;
        std::vector<std::string> active_ids;
        std::string label_of_first;
    };

    // Cells with the same code are not merged: in the case of the cell closed last, the second
    // cell has no label, so the expected label is empty and not "a". Within one cell, `Label` and
    // `tooltip` fill the same field, and the attribute written later replaces the earlier one.
    const Case cases[] = {
        {"blanks and zeros in the code", R"(<m><Cell cellNumber=" 017 - 01 " Label="a"/></m>)", {"17-1"}, "a"},
        {"lower-case attribute name has no code", R"(<m><cell number="17-1"/></m>)", {}, ""},
        {"a code outside the grid", R"(<m><cell Number="99-999"/></m>)", {}, ""},
        {"the cell closed last wins whole",
         R"(<m><cell Number="17-1" Label="a" cost="5"/><cell Number="17-1" Title="b"/></m>)",
         {"17-1"},
         ""},
        {"a cell opened before the next is lost",
         R"(<m><cell Number="17-1" Label="a"><cell Number="17-2" Label="b"></cell></cell></m>)",
         {"17-2"},
         "b"},
        {"the later of two names of a field wins",
         R"(<m><cell Number="17-1" Label="a" tooltip="b"/></m>)",
         {"17-1"},
         "b"},
        {"other elements nest freely",
         R"(<m><x><y><cell Number="17-3" Label="c"><z/></cell></y></x></m>)",
         {"17-3"},
         "c"},
    };
    for (const auto& c : cases)
    {
        const auto tiles = read(c.document);
        std::vector<std::string> ids;
        for (const auto* tile : active(tiles))
        {
            ids.push_back(tile->id);
        }
        EXPECT_EQ(ids, c.active_ids) << c.what;
        // With no active tile there is no first one to index.
        if (!ids.empty())
        {
            EXPECT_EQ(active(tiles)[0]->label, c.label_of_first) << c.what;
        }
    }
}

// Each active tile as one line: id, label, title, herbs, cost, water, fish,
// then its bots.
std::vector<std::string> summary(const std::vector<graph::Tile>& tiles)
{
    std::vector<std::string> out;
    for (const auto* tile : active(tiles))
    {
        // Bars stand even between empty fields, so a tile with only a label "a" reads "17-1
        // a|||0". The letters "w" and "f" follow the cost only when set, as in "17-2 l|t|h|9wf".
        std::string line = tile->id + " " + tile->label + "|" + tile->title + "|" + tile->herb_group + "|" +
                           std::to_string(tile->cost) + (tile->has_water ? "w" : "") + (tile->has_fish ? "f" : "");
        for (const auto& bot : tile->bots)
        {
            line += " " + bot.name + ":" + std::to_string(bot.min_level) + ":" + std::to_string(bot.max_level);
        }
        out.push_back(line);
    }
    return out;
}

// Which cell a tile takes its fields and bots from, when codes repeat and
// cells nest: the tile of a code is the last cell of it that closed while
// it was the open one, with the bots entered while it was open.
TEST(MapXml, the_fields_and_bots_of_the_cell_that_wins)
{
    struct Case
    {
        const char* what;
        const char* document;
        std::vector<std::string> tiles;
    };

    // The rule behind these cases is that at most one cell is open. Entering any cell drops the
    // open one, even if the new cell has no readable code, and closing a cell ends it. So in the
    // case of the code-less cell inside, 17-1 is dropped on entering the inner cell and leaves no
    // tile, while a cell that had closed before stays.
    const Case cases[] = {
        {"one code three times: the last closed, nothing of the others",
         R"(<m><cell Number="17-1" Label="a" Bots="A:1:1"><bots name="B"/></cell>)"
         R"(<cell Number="17-1" Title="t" hasWater="true"/>)"
         R"(<cell Number="17-1" Label="c" cost="3"><bots name="C" minLevel="2" maxLevel="4"/></cell></m>)",
         {"17-1 c|||3 C:2:4"}},
        {"interleaved codes each keep their own last cell",
         R"(<m><cell Number="17-1" Label="a"/><cell Number="17-2" Label="b"/><cell Number="17-1" Label="c"/></m>)",
         {"17-1 c|||0", "17-2 b|||0"}},
        {"a code-less cell inside drops the open one",
         R"(<m><cell Number="17-1" Label="a"><cell Label="x"/></cell></m>)",
         {}},
        {"an earlier closed cell survives a later code-less one",
         R"(<m><cell Number="17-1" Label="a"/><cell Label="x"/><cell Number="bad"/></m>)",
         {"17-1 a|||0"}},
        {"bots after an inner cell closed belong to nobody",
         R"(<m><cell Number="17-1"><bots name="A"/><cell Number="17-2"><bots name="B"/></cell>)"
         R"(<bots name="C"/></cell><bots name="D"/></m>)",
         {"17-2 |||0 B:0:0"}},
        {"bots anywhere below the open cell count, in document order",
         R"(<m><cell Number="17-3" Bots="A:1:2"><x><bots name="B"/><y><bots name="C"/></y></x>)"
         R"(<bots name="D"/></cell></m>)",
         {"17-3 |||0 A:1:2 B:0:0 C:0:0 D:0:0"}},
        {"a later inner cell of the same code replaces the outer one",
         R"(<m><cell Number="17-1" Label="outer"><bots name="A"/><cell Number="17-1" Label="inner"/></cell></m>)",
         {"17-1 inner|||0"}},
        {"the last of Number and cellNumber decides, even when it does not read",
         R"(<m><cell Number="17-1" cellNumber="bad" Label="a"/><cell cellNumber="17-2" Number="17-3" Label="b"/></m>)",
         {"17-3 b|||0"}},
        {"a code written with references", R"(<m><cell Number="17&#45;1" Label="a"/></m>)", {"17-1 a|||0"}},
        {"a code off the grid is read and leaves no tile",
         R"(<m><cell Number="999-999" Label="a"/><cell Number="17-1" Label="b"/><cell Number="999-999" Label="c"/></m>)",
         {"17-1 b|||0"}},
        {"every field of the winning cell",
         R"(<m><cell Number="17-2" Label="l" Title="t" herbGroup="h" cost="9" hasWater="TRUE" HasFish="true"/></m>)",
         {"17-2 l|t|h|9wf"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(summary(read(c.document)), c.tiles) << c.what;
    }
}

// The cell table as reading every cell in full on entering it builds it: the
// plain form that reading once per code replaces.
class EagerCells
{
public:
    // Only the children of `root` are visited, so passing the document itself brings in its root
    // element. Names and values are copied out, and the tree is not needed afterwards.
    explicit EagerCells(const pugi::xml_node& root)
    {
        walk(root);
    }

    // Each active tile as `summary` writes it; the documents below use codes
    // whose text order is their grid order.
    [[nodiscard]] std::vector<std::string> tiles() const
    {
        // The map is sorted by code as text, where "17-10" would come before "17-2". Documents
        // with such codes would differ from the grid order of the real reader.
        std::vector<graph::Tile> active;
        for (const auto& [code, fields] : cells_)
        {
            // The stored fields carry neither id nor active flag. Both are set here, because
            // `summary` leaves out inactive tiles.
            graph::Tile tile = fields;
            tile.id = code;
            tile.active = true;
            active.push_back(std::move(tile));
        }
        return summary(active);
    }

private:
    static bool is_cell(std::string_view name)
    {
        return name == "cell" || name == "Cell";
    }

    void enter(const pugi::xml_node& node)
    {
        const std::string_view name = node.name();
        if (is_cell(name))
        {
            std::optional<std::string> code;
            graph::Tile fields;
            // Attributes come in document order and each one overwrites its field, which makes the
            // later of two names win. An attribute newly used in the random documents needs a
            // branch here, or the two readers will disagree.
            for (const auto& attribute : node.attributes())
            {
                const std::string_view key = attribute.name();
                const std::string_view raw = attribute.value();
                if (key == "Number" || key == "cellNumber")
                {
                    // A code that does not read assigns an empty optional and so wipes one found
                    // earlier: `Number="17-3" Number="x"` leaves the cell without a code.
                    code = graph::parse_tile_code(xml::text_value(raw));
                }
                else if (key == "Label" || key == "tooltip")
                {
                    fields.label = xml::text_value(raw);
                }
                else if (key == "Title")
                {
                    fields.title = xml::text_value(raw);
                }
                else if (key == "cost" || key == "Cost")
                {
                    fields.cost = xml::number_value(raw);
                }
                else if (key == "hasWater" || key == "HasWater")
                {
                    fields.has_water = xml::flag_value(raw);
                }
                else if (key == "Bots")
                {
                    fields.bots = xml::bot_list_value(raw);
                }
            }
            // Comes before the test of the code, so that a cell without one also ends the cell
            // around it.
            open_.reset();
            if (code)
            {
                open_.emplace(std::move(*code), std::move(fields));
            }
        }
        else if (name == "bots" && open_)
        {
            const std::string bot = xml::text_value(node.attribute("name").value());
            // The name must be present and not empty. Missing levels give an empty value from
            // pugixml and so the number 0.
            if (node.attribute("name") && !bot.empty())
            {
                open_->second.bots.push_back(
                    {bot,
                     xml::number_value(node.attribute("minLevel").value()),
                     xml::number_value(node.attribute("maxLevel").value())});
            }
        }
    }

    // Goes depth first in document order: a cell is entered, then its children, then it is closed.
    // Since a nested cell replaces `open_` and clears it again on closing, what is open when a
    // cell closes is that same cell or nothing. With 17-2 inside 17-1, only 17-2 gets stored.
    void walk(const pugi::xml_node& node)
    {
        for (const auto& child : node.children())
        {
            if (child.type() != pugi::node_element)
            {
                continue;
            }
            enter(child);
            walk(child);
            if (is_cell(child.name()) && open_)
            {
                // Storing on close and replacing the old entry makes the cell that closed last win
                // as a whole.
                cells_.insert_or_assign(std::move(open_->first), std::move(open_->second));
                // Without this, the emptied pair would still count as open and collect the bots
                // that follow.
                open_.reset();
            }
        }
    }

    std::map<std::string, graph::Tile> cells_;
    // The code and fields of the cell now open; empty outside cells, after a nested cell has
    // closed, and in a cell without a code.
    std::optional<std::pair<std::string, graph::Tile>> open_;
};

// A well-formed document of a few levels of cells (codes repeating, some
// without one or with a code that does not read), bots elements and others.
std::string random_document(std::mt19937& random, int depth = 0)
{
    // Tags are left unclosed so that either "/>" or ">" with children can follow. Codes are kept
    // to a few so that they repeat often.
    constexpr std::array<std::string_view, 9> OPENINGS = {
        R"(<cell Number="17-1" Label="a")",
        R"(<cell Number="17-2" Label="b" cost="4" Bots="A:1:2|B:3:4")",
        R"(<Cell cellNumber="17-1" Title="t" hasWater="true")",
        R"(<cell Number="17-3" Number="x" Label="c")",
        R"(<cell Label="none")",
        R"(<cell Number="17&#45;2" Label="&amp;")",
        R"(<bots name="Волк" minLevel="5" maxLevel="7")",
        R"(<bots name="")",
        R"(<x)",
    };
    std::string out;
    // The top level has 1 to 4 elements, deeper ones 0 to 2, so an element can be opened and
    // closed with nothing inside.
    const std::size_t count = depth == 0 ? 1 + random() % 4 : random() % 3;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::string_view opening = OPENINGS[random() % OPENINGS.size()];
        // The closing tag needs the bare name: in `<cell Number=...` the first blank is at 5,
        // giving 4 characters from 1, "cell". `<x` has no blank and gives the rest, "x".
        const std::string_view name =
            opening.substr(1, opening.find(' ') == std::string_view::npos ? opening.size() - 1 : opening.find(' ') - 1);
        out += opening;
        if (depth < 3 && random() % 2 == 0)
        {
            out += ">" + random_document(random, depth + 1) + "</" + std::string(name) + ">";
        }
        else
        {
            out += "/>";
        }
    }
    return out;
}

TEST(MapXml, reading_each_code_once_gives_what_reading_every_cell_gives)
{
    // The seed is fixed and the standard defines the numbers of `mt19937`, so a failing document
    // comes up again on the next run and on other platforms.
    std::mt19937 random(20261219);
    for (int run = 0; run < 300; ++run)
    {
        const std::string document = "<m>" + random_document(random) + "</m>";
        pugi::xml_document tree;
        // `parse_minimal` leaves references in attribute values as written. `text_value` decodes
        // them, and with the default flags they would be decoded twice.
        ASSERT_TRUE(tree.load_buffer(document.data(), document.size(), pugi::parse_minimal)) << document;
        EXPECT_EQ(summary(read(document)), EagerCells(tree).tiles()) << document;
    }
}

TEST(MapXml, bots_from_the_attribute_then_the_children)
{
    // Entries of the attribute are taken apart from the right, so "Страж: Ворот:4:+5" keeps the
    // colon in its name. An entry with an unreadable level is dropped, whereas a bots element
    // without levels counts with 0 and 0. The element before the cell has no open cell to belong
    // to.
    const auto tiles = read(
        R"(<m><bots name="Outside" minLevel="1" maxLevel="2"/>)"
        R"(<cell Number="17-1" Bots="Волк:1:3 | bad:x:2 | Страж: Ворот:4:+5|"><bots name="Орк" minLevel="6" maxLevel="7"/>)"
        R"(<bots name="" minLevel="1" maxLevel="1"/><bots name="Мышь"/></cell></m>)");
    ASSERT_FALSE(tiles.empty());
    const std::vector<graph::Bot> expected = {
        {"Волк", 1, 3},
        {"Страж: Ворот", 4, 5},
        {"Орк", 6, 7},
        {"Мышь", 0, 0},
    };
    EXPECT_EQ(tiles[0].bots, expected);
}

TEST(MapXml, value_rules)
{
    // Only the word "true" in any case sets a flag. Blanks are not trimmed here, unlike in numbers
    // and texts.
    EXPECT_TRUE(xml::flag_value("TRUE"));
    EXPECT_TRUE(xml::flag_value("tRuE"));
    EXPECT_FALSE(xml::flag_value("1"));
    EXPECT_FALSE(xml::flag_value(" true"));
    EXPECT_FALSE(xml::flag_value("yes"));

    struct NumberCase
    {
        const char* raw;
        std::uint16_t value;
    };

    // Values over 65535 become 0; they are neither cut to the largest value nor wrapped round,
    // which would turn 65536 into 0 but 70000 into 4464.
    for (const NumberCase& c : {
             NumberCase{"21", 21},
             NumberCase{" +7 ", 7},
             NumberCase{"65535", 65535},
             NumberCase{"65536", 0},
             NumberCase{"70000", 0},
             NumberCase{"-5", 0},
             NumberCase{"abc", 0},
             NumberCase{"", 0},
             NumberCase{"1\xff", 0},
         })
    {
        EXPECT_EQ(xml::number_value(c.raw), c.value) << c.raw;
    }

    struct TextCase
    {
        const char* raw;
        std::string text;
    };

    // One unknown reference leaves the whole value undecoded, so "&amp;" stays as written beside
    // "&foo;", while a lone "&" is plain text. A byte that is not UTF-8 becomes U+FFFD, so the
    // text stays valid.
    for (const TextCase& c : {
             TextCase{"A &amp; B", "A & B"},
             TextCase{"&lt;&gt;&apos;&quot;", "<>'\""},
             TextCase{"&#1055;&#x43e;", "По"},
             TextCase{"A &amp; B &foo;", "A &amp; B &foo;"},
             TextCase{"A & B", "A & B"},
             TextCase{"&#0;", "&#0;"},
             TextCase{"  Лес  ", "Лес"},
             TextCase{"a\xff", "a\uFFFD"},
         })
    {
        EXPECT_EQ(xml::text_value(c.raw), c.text) << c.raw;
    }
}

TEST(MapXml, reads_water_fish_and_herbs_of_a_cell)
{
    // Fish stays off because "1" is not "true", and the unreadable cost becomes 0 without failing
    // the document.
    const auto tiles = read(
        R"(<m><cell Number="17-2" hasWater="TRUE" hasFish="1" HerbGroup="3,4" Title="Озеро &amp; лес" Cost="abc"/></m>)");
    ASSERT_FALSE(tiles.empty());
    EXPECT_TRUE(tiles[1].has_water);
    EXPECT_FALSE(tiles[1].has_fish);
    EXPECT_EQ(tiles[1].herb_group, "3,4");
    EXPECT_EQ(tiles[1].title, "Озеро & лес");
    EXPECT_EQ(tiles[1].cost, 0);
}

} // namespace

} // namespace map_xml_test
