/*
 * Turns the kits page into MedkitEntry values in two passes and sorts the game's reply to a
 * treatment into a HealReplyKind. The first pass finds the call markers and keeps the calls whose
 * arguments parse; the second gives each kept call the stretch of page up to the next kept call
 * with another duid and reads title, expiry and durability there. A block's end depends on later
 * calls, so no block can be read before the first pass is done.
 */
#include "ruzad_ived/plugins/doctor/doctor.hpp"

#include <cstddef>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

namespace ruzad_ived::plugins::doctor
{

namespace
{

namespace inventory = inventory::page::inventory;
namespace text = ruzad_ived::page::text;

// Ends with the opening quote, so the text after the marker starts at the first argument's first
// character.
constexpr std::string_view CALL = "doctorform('";

struct Call
{
    std::size_t at = 0;
    MedkitEntry kit;
};

std::optional<MedkitEntry> read_call(std::string_view args)
{
    // The outer quotes are already cut off, so a','b','10','4','c gives five pieces, in the order
    // duid, vcode, dprice, dtype, dcurs. The limit has to stay above five, or surplus arguments
    // could slip past the count check below.
    auto pieces = text::split(args, "','", 6);
    for (auto& piece : pieces)
    {
        piece = text::trim(piece);
    }
    if (pieces.size() != 5 || pieces[0].empty() || pieces[1].empty())
    {
        return std::nullopt;
    }
    // The bound of 255 is what makes the later cast to one byte lossless.
    const auto dtype = ruzad_ived::page::json_fields::parse_plus_decimal(pieces[3], 255);
    if (!dtype)
    {
        return std::nullopt;
    }
    MedkitEntry kit;
    kit.duid = std::string(pieces[0]);
    kit.vcode = std::string(pieces[1]);
    kit.dprice = std::string(pieces[2]);
    kit.dtype = static_cast<std::uint8_t>(*dtype);
    kit.dcurs = std::string(pieces[4]);
    return kit;
}

void read_block(MedkitEntry& kit, std::string_view block)
{
    // Cuts the description off so that words in it can't be taken for the item's own labels.
    // Without that heading, find gives npos and the whole block stays.
    block = block.substr(0, block.find("Описание:"));
    if (const auto nickname = block.find(inventory::NICKNAME); nickname != std::string_view::npos)
    {
        if (const auto title = inventory::parse_bold_fraction(block.substr(nickname)))
        {
            kit.name = std::string(inventory::name_count_suffix(*title).first);
        }
    }
    const std::string_view span = inventory::nickname_span(block, 0);
    kit.expiry = inventory::parse_expiry(span);
    const auto durability = inventory::parse_durability(span);
    // Without a reading, current stays -1, which kit_rank turns into the largest charge value.
    if (durability)
    {
        kit.durability.current = durability->first;
    }
    kit.durability.state =
        plugins::inventory::page::inventory_use::candidate_rank(std::nullopt, durability, false).durability_class;
    kit.not_gift = span.find(inventory::GIFT_MARKER) == std::string_view::npos;
    kit.has_expiry_label = span.find("Срок годности") != std::string_view::npos;
}

} // namespace

std::vector<MedkitEntry> parse_doctor_page(std::string_view page)
{
    std::vector<Call> calls;
    for (const std::size_t at : inventory::split_at_marker(page, CALL))
    {
        const std::string_view rest = page.substr(at + CALL.size());
        const auto end = rest.find("')");
        if (end == std::string_view::npos)
        {
            continue;
        }
        if (auto kit = read_call(rest.substr(0, end)))
        {
            // The offset is that of the marker in the whole page, not in rest, because the block
            // is cut from the page later.
            calls.push_back(Call{at, std::move(*kit)});
        }
    }
    std::vector<MedkitEntry> kits;
    kits.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        // Further calls of the same kit belong to its block.
        std::size_t end = page.size();
        // With duids 7, 7, 9 at offsets 100, 180 and 400, the blocks are 100 to 400, 180 to 400
        // and 400 to the page's end. Both calls of duid 7 give an entry.
        for (std::size_t j = i + 1; j < calls.size(); ++j)
        {
            if (calls[j].kit.duid != calls[i].kit.duid)
            {
                end = calls[j].at;
                break;
            }
        }
        read_block(calls[i].kit, page.substr(calls[i].at, end - calls[i].at));
        // Moving the kit out is fine here: later rounds compare only entries with higher indexes.
        kits.push_back(std::move(calls[i].kit));
    }
    return kits;
}

HealReply parse_heal_reply(std::string_view page)
{
    const auto message = plugins::inventory::page::inventory_use::parse_transfer_form(page);
    if (!message || message->empty())
    {
        return {};
    }
    const auto holds = [&](std::string_view marker) {
        return message->find(marker) != std::string::npos;
    };
    if (holds("Запрос на лечение отправлен"))
    {
        return {.kind = HealReplyKind::RequestSent, .text = {}};
    }
    if (holds("Поздравляем"))
    {
        return {.kind = HealReplyKind::Healed, .text = {}};
    }
    if (holds("не найдено травм"))
    {
        return {.kind = HealReplyKind::NoTrauma, .text = {}};
    }
    if (holds("находится в бою"))
    {
        return {.kind = HealReplyKind::InBattle, .text = {}};
    }
    // Tested last, so a message that also holds one of the phrases above gets that kind and its
    // text is dropped.
    if (holds("Ошибка") || holds("Неудач"))
    {
        return {.kind = HealReplyKind::Failed, .text = *message};
    }
    return {};
}

std::optional<std::uint32_t> parse_positive_number(std::string_view text)
{
    text = text::trim(text);
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    if (text.empty())
    {
        return std::nullopt;
    }
    // Checked after each digit, the value is at most 4294967295 before the next step, so the
    // 64-bit product can't wrap. "+007" gives 7, "4294967296" gives none.
    std::uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX)
        {
            return std::nullopt;
        }
    }
    if (value == 0)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace ruzad_ived::plugins::doctor
