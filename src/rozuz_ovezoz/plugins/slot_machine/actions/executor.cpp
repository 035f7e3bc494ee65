/*
 * Builds the roulette request, fetches it and turns the answer into a spin outcome or a failure
 * text. slot_spin is the whole path: spin_path gives the address, the body is decoded from cp1251,
 * and read_spin_reply splits it at "@". Transport failures and game refusals come back through the
 * same error string, so a caller can show either but can't tell them apart by type.
 */
#include "rozuz_ovezoz/plugins/slot_machine/actions/executor.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/kinds.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/trade/parser.hpp"

namespace rozuz_ovezoz::plugins::slot_machine::executor
{

namespace
{

namespace text = ruzad_ived::page::text;

constexpr std::string_view SPIN_TAG = "slot spin";
constexpr std::size_t OK_FIELDS = 10;
constexpr std::size_t SHOWN_CHARACTERS = 80;

// At most `count` UTF-8 characters; a continuation byte never starts one.
std::string first_characters(std::string_view reply, std::size_t count)
{
    // The count is tested at the start of a character, so the cut never splits one. With "Слот"
    // and a count of 2, the third character starts at byte 4 and the first four bytes, "Сл", are
    // returned.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < reply.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(reply[i]);
        if ((byte & 0xC0U) != 0x80U)
        {
            if (seen == count)
            {
                return std::string(reply.substr(0, i));
            }
            ++seen;
        }
    }
    return std::string(reply);
}

// None for a field that doesn't parse. The cast to one byte relies on the limit of 255 given to
// the parser.
std::optional<std::uint8_t> small_number(std::string_view field)
{
    const auto value = ruzad_ived::page::json_fields::parse_plus_decimal(text::trim(field), 255);
    return value ? std::optional(static_cast<std::uint8_t>(*value)) : std::nullopt;
}

// Folds the game's prize number into the classes of SpinOutcome: 2 gives class 1, 8 gives class 2
// and 5 gives class 3. An unreadable number counts as 0, no prize, and doesn't fail the spin.
std::uint8_t prize_class_of(std::string_view field)
{
    const auto value = small_number(field);
    if (!value || *value == 0)
    {
        return 0;
    }
    switch (*value)
    {
        case 1:
        case 2:
        case 3:
            return 1;
        case 7:
        case 8:
        case 11:
            return 2;
        default:
            return 3;
    }
}

} // namespace

// Only the code is encoded here; r goes in as it is and must already be fit for a query string.
std::string spin_path(std::string_view vcode, bool paid, std::string_view r)
{
    return fmt::format(
        "{}?action={}&vcode={}&r={}",
        ROULETTE,
        paid ? "1dnv" : "free",
        common::percent::percent_encode(vcode),
        r);
}

kinds::SpinReply read_spin_reply(std::string_view decoded)
{
    const std::string_view reply = text::trim(decoded);
    const auto fields = text::split(reply, '@');
    if (fields[0] != "OK")
    {
        // The second field is the game's own reason, if it isn't blank; otherwise the start of the
        // raw answer stands in for it.
        if (fields.size() >= 2 && !text::trim(fields[1]).empty())
        {
            return std::unexpected(std::string(text::trim(fields[1])));
        }
        return std::unexpected(first_characters(reply, SHOWN_CHARACTERS));
    }
    // Checked before any field is read by index, as the highest index used below is 9.
    if (fields.size() < OK_FIELDS)
    {
        return std::unexpected("неполный ответ: " + first_characters(reply, SHOWN_CHARACTERS));
    }
    kinds::SpinOutcome outcome;
    // The reels are fields 2 to 4. "OK@win@1@2@3@500@7@x@note@1" gives reels 1, 2, 3, prize class
    // 2, the note "note" and enabled true.
    for (std::size_t i = 0; i < outcome.reels.size(); ++i)
    {
        const auto reel = small_number(fields[2 + i]);
        if (!reel)
        {
            return std::unexpected("нечитаемые барабаны: " + first_characters(reply, SHOWN_CHARACTERS));
        }
        outcome.reels[i] = *reel;
    }
    outcome.text = std::string(text::trim(fields[1]));
    // Unlike a reel, an unreadable amount doesn't reject the answer; it becomes 0.
    outcome.amount_milli = ruzad_ived::plugins::trade::parser::parse_milli_amount(fields[5]).value_or(0);
    outcome.prize_class = prize_class_of(fields[6]);
    outcome.note = std::string(text::trim(fields[8]));
    outcome.enabled = text::trim(fields[9]) == "1";
    common::log::debug(
        LOG_TARGET,
        "slot machine: reels {}, prize {}, enabled {}",
        fmt::format("[{}]", fmt::join(outcome.reels, ", ")),
        outcome.prize_class,
        outcome.enabled);
    return outcome;
}

kinds::SpinReply slot_spin(const action_queue::util::GamePorts& game, std::string_view vcode, bool paid)
{
    const std::string url =
        upstream::hosts::upstream_url(*game.hosts, spin_path(vcode, paid, action_queue::util::cache_buster_value()));
    // The address carries the spin's code, so it is logged only through redact_vcode.
    common::log::debug(
        LOG_TARGET,
        "slot machine: spin {} url={}",
        paid ? "1dnv" : "free",
        action_queue::util::redact_vcode(url));
    auto body = action_queue::util::get_body(game, url, SPIN_TAG);
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    return read_spin_reply(text::decode_cp1251(*body));
}

} // namespace rozuz_ovezoz::plugins::slot_machine::executor
