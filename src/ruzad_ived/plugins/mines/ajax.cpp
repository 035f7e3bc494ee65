/*
 * Turns one windows-1251 mine reply into a typed outcome, and renders the reply variant as debug
 * text. parse_mine_ajax cuts the decoded body on "^": segment 0 holds the button codes, segment 2
 * the direction codes and segment 3 the payload, whose first "@" piece selects the variant.
 * Segment 1 must be present but is not read. The two payload readers work on the payload's pieces
 * and return error texts, which the parser hands on unchanged; nothing is kept between calls.
 */
#include "ruzad_ived/plugins/mines/ajax.hpp"

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::mines::ajax
{

namespace
{

namespace text = page::text;
namespace dt = common::debug_text;

std::string grid_value(const parser::TunnelGrid& grid)
{
    // Rows are lists of cells, whose form the parser module gives.
    return dt::value(grid);
}

} // namespace

std::expected<parser::TunnelGrid, std::string> read_payload_tunnels(std::span<const std::string_view> pieces)
{
    // Piece 0 is the payload kind, so a grid needs at least a second piece.
    if (pieces.size() < 2)
    {
        return std::unexpected(std::string("payload tunnels field missing"));
    }
    // Whatever the grid reader refuses, the JSON or the grid in it, carries the
    // same prefix.
    auto value = page::parse_json_text(pieces[1]);
    if (!value)
    {
        return std::unexpected("payload tunnels: " + value.error());
    }
    auto grid = parser::parse_tunnels(*value);
    if (!grid)
    {
        return std::unexpected("payload tunnels: " + grid.error());
    }
    return grid;
}

std::expected<std::uint16_t, std::string> read_payload_secs(std::span<const std::string_view> pieces, std::size_t index)
{
    if (index >= pieces.size())
    {
        return std::unexpected(std::string("payload secs field missing"));
    }
    // Blanks, one "+" and leading zeros are dropped before the range check, so " +007 " reads as
    // 7. The loop leaves the last digit, so "000" still reads as 0.
    const std::string_view piece = text::trim(pieces[index]);
    std::string_view digits = piece;
    if (digits.starts_with('+'))
    {
        digits.remove_prefix(1);
    }
    while (digits.size() > 1 && digits.front() == '0')
    {
        digits.remove_prefix(1);
    }
    const auto secs = text::parse_decimal(digits, 65535);
    if (!secs)
    {
        // Quotes the trimmed piece with its sign and zeros, not the shortened digits.
        return std::unexpected("payload secs is not a u16: " + dt::quoted(piece));
    }
    // The bound of 65535 above keeps this cast from losing bits.
    return static_cast<std::uint16_t>(*secs);
}

std::expected<MineAjaxOutcome, std::string> parse_mine_ajax(std::string_view bytes)
{
    const std::string decoded = text::decode_cp1251(bytes);
    const std::string_view body = text::trim(decoded);
    // Only the first four segments, the moves' first five pieces and the
    // payload's first three are read: a reply of a million separators costs
    // no list of them.
    const auto segments = text::split(body, "^", 4);
    if (segments.size() < 4)
    {
        return std::unexpected(
            fmt::format("mine ajax body has {} segments, expected 4: {}", segments.size(), dt::quoted(body)));
    }
    MineAjaxOutcome out;
    // Asks for one piece more than allowed, so that a 65th code shows up as an error without
    // cutting up the rest.
    const auto buttons = text::split(segments[0], "@", MAX_MINE_BUTTON_VCODES + 1);
    if (buttons.size() > MAX_MINE_BUTTON_VCODES)
    {
        return std::unexpected(fmt::format("mine ajax body has more than {} button vcodes", MAX_MINE_BUTTON_VCODES));
    }
    out.button_vcodes.assign(buttons.begin(), buttons.end());
    const auto moves = text::split(segments[2], "@", 5);
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Piece 0 of the moves is skipped and pieces 1 to 4 fill directions 0 to 3. With "x@a@b"
        // up is "a", down is "b", and left and right stay empty; a short list is no error.
        if (i + 1 < moves.size())
        {
            out.dir_vcodes[i] = std::string(moves[i + 1]);
        }
    }

    const auto pieces = text::split(segments[3], "@", 3);
    const std::string_view kind = pieces[0];
    if (kind == "MOVE" || kind == "SHOWMINE")
    {
        auto tunnels = read_payload_tunnels(pieces);
        if (!tunnels)
        {
            return std::unexpected(std::move(tunnels.error()));
        }
        const auto secs = read_payload_secs(pieces, 2);
        if (!secs)
        {
            return std::unexpected(secs.error());
        }
        if (kind == "MOVE")
        {
            out.reply = Move{std::move(*tunnels), *secs};
        }
        else
        {
            out.reply = ShowMine{std::move(*tunnels), *secs};
        }
    }
    else if (kind == "MAIN")
    {
        // MAIN carries no middle field, so its seconds sit at index 1, not 2.
        const auto secs = read_payload_secs(pieces, 1);
        if (!secs)
        {
            return std::unexpected(secs.error());
        }
        out.reply = Main{*secs};
    }
    else if (kind == "DIGG")
    {
        // An empty message is accepted, as in "DIGG@@4". A bare "DIGG" gets past this line but
        // fails on the seconds below.
        std::string message = pieces.size() > 1 ? std::string(text::trim(pieces[1])) : std::string();
        const auto secs = read_payload_secs(pieces, 2);
        if (!secs)
        {
            return std::unexpected(secs.error());
        }
        out.reply = Digg{std::move(message), *secs};
    }
    else if (pieces.size() > 1)
    {
        // A blank reason is still the game's refusal.
        out.reply = Error{std::string(text::trim(pieces[1]))};
    }
    else
    {
        // Only a lone piece of unknown kind ends here: "FOO" fails, while "FOO@text" has become an
        // Error reply with the message "text".
        return std::unexpected("unrecognized mine ajax payload: " + dt::quoted(segments[3]));
    }
    return out;
}

std::string value(const MineAjaxReply& reply)
{
    // std::visit needs an overload for each alternative, so a kind added to MineAjaxReply does not
    // compile until it gets one here.
    struct Visitor
    {
        std::string operator()(const Move& r) const
        {
            return dt::record("Move", {{"tunnels", grid_value(r.tunnels)}, {"secs", dt::value(r.secs)}});
        }

        std::string operator()(const ShowMine& r) const
        {
            return dt::record("ShowMine", {{"tunnels", grid_value(r.tunnels)}, {"secs", dt::value(r.secs)}});
        }

        std::string operator()(const Main& r) const
        {
            return dt::record("Main", {{"secs", dt::value(r.secs)}});
        }

        std::string operator()(const Digg& r) const
        {
            return dt::record("Digg", {{"message", dt::value(r.message)}, {"secs", dt::value(r.secs)}});
        }

        std::string operator()(const Error& r) const
        {
            return dt::record("Error", {{"message", dt::value(r.message)}});
        }
    };

    return std::visit(Visitor{}, reply);
}

} // namespace ruzad_ived::plugins::mines::ajax
