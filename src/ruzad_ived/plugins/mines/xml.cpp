/*
 * Turns the XML text into a list of level grids: a size check, a pugixml parse, then a walk over
 * the elements that feeds start and end events to AtlasBuilder. The builder opens a level at
 * "mine", fills its grid and name from "cell" elements, and moves it into the atlas when the
 * element ends. Oversized text, parse errors and too many levels come back as error text instead
 * of an atlas.
 */
#include "ruzad_ived/plugins/mines/xml.hpp"

#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/debug_text.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/xml_walk.hpp"

namespace ruzad_ived::plugins::mines::xml
{

namespace
{

using atlas::MineLevel;

// The reader's state between events: at most one open level.
class AtlasBuilder
{
public:
    void start(const pugi::xml_node& node)
    {
        const char* name = node.name();
        if (std::strcmp(name, "mine") == 0)
        {
            // Counted before the allocation, so the element that crosses the limit costs no grid.
            // The count then makes too_many_levels true, which ends the walk.
            if (++mine_elements_ > MAX_MINE_LEVELS)
            {
                return;
            }
            auto level = std::make_unique<MineLevel>();
            for (const auto& attribute : node.attributes())
            {
                if (std::strcmp(attribute.name(), "mineid") == 0)
                {
                    level->mine_id = atlas::parse_atlas_u8(attribute.value());
                }
                else if (std::strcmp(attribute.name(), "level") == 0)
                {
                    level->level = atlas::parse_atlas_u8(attribute.value());
                }
            }
            // A level that never ended is dropped for the new one.
            open_ = std::move(level);
        }
        else if (std::strcmp(name, "cell") == 0 && open_)
        {
            add_cell(node);
        }
    }

    void end(const pugi::xml_node& node)
    {
        if (std::strcmp(node.name(), "mine") == 0 && open_)
        {
            atlas_.push_back(std::move(*open_));
            open_.reset();
        }
    }

    [[nodiscard]] bool too_many_levels() const
    {
        return mine_elements_ > MAX_MINE_LEVELS;
    }

    // Moves the finished levels out, so it is meant to be called once, after the walk.
    [[nodiscard]] atlas::MineAtlas take()
    {
        return std::move(atlas_);
    }

private:
    void add_cell(const pugi::xml_node& node)
    {
        // Off the grid until read, so a cell lacking either coordinate fails the bounds test below
        // and is not stored.
        std::uint8_t x = 255;
        std::uint8_t y = 255;
        std::string img;
        for (const auto& attribute : node.attributes())
        {
            const std::string_view key = attribute.name();
            if (key == "x")
            {
                x = atlas::parse_atlas_u8(attribute.value());
            }
            else if (key == "y")
            {
                y = atlas::parse_atlas_u8(attribute.value());
            }
            else if (key == "img")
            {
                img = std::string(page::text::trim(common::utf8::sanitize(attribute.value())));
            }
            else if (key == "name" && open_->mine_name.empty())
            {
                const std::string text = common::utf8::sanitize(attribute.value());
                // The level takes the first name that is not blank before its comma: "Shaft, east"
                // gives "Shaft". Without a comma, find returns npos and substr keeps the whole
                // text.
                const std::string_view before_comma = std::string_view(text).substr(0, text.find(','));
                open_->mine_name = std::string(page::text::trim(before_comma));
            }
        }
        if (x < atlas::MINE_GRID && y < atlas::MINE_GRID)
        {
            // A later cell with the same x and y overwrites the earlier one.
            open_->cells[atlas::cell_index(x, y)] = atlas::cell_from_img(img);
        }
    }

    atlas::MineAtlas atlas_;
    std::unique_ptr<MineLevel> open_;
    // Counts elements opened, not levels kept, so replaced or unfinished ones also use up the
    // limit.
    std::size_t mine_elements_ = 0;
};

} // namespace

std::string value(const MineXmlError& error)
{
    return common::debug_text::tuple("Xml", {common::debug_text::quoted(error.text)});
}

std::expected<atlas::MineAtlas, MineXmlError> parse_mine_atlas(std::string_view text)
{
    // Tested before parsing, since pugixml copies the buffer and builds a tree from it.
    if (text.size() > MAX_MINES_XML_BYTES)
    {
        return std::unexpected(
            MineXmlError{fmt::format("the file has {} bytes, more than {}", text.size(), MAX_MINES_XML_BYTES)});
    }
    pugi::xml_document document;
    // No escapes: references stay as written. No conversion: values keep
    // their bytes. Fragment: any root, or none.
    const auto result =
        document.load_buffer(text.data(), text.size(), pugi::parse_minimal | pugi::parse_fragment, pugi::encoding_utf8);
    if (!result)
    {
        return std::unexpected(
            MineXmlError{fmt::format("{} at byte {}", result.description(), static_cast<long long>(result.offset))});
    }

    // The walk stops at the first "mine" past the limit: the elements after
    // it cannot change the answer.
    AtlasBuilder builder;
    const bool walked = movement::xml_walk::walk_elements(
        document,
        [&builder](const pugi::xml_node& node) {
            builder.start(node);
            return !builder.too_many_levels();
        },
        [&builder](const pugi::xml_node& node) { builder.end(node); });
    // The level limit is the one reason the start callback gives to stop, so a stopped walk is
    // reported as that.
    if (!walked)
    {
        return std::unexpected(MineXmlError{fmt::format("the file has more than {} mine levels", MAX_MINE_LEVELS)});
    }
    return builder.take();
}

} // namespace ruzad_ived::plugins::mines::xml
