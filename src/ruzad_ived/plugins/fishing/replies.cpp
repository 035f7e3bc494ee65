/*
 * Turns the outcome of the two fishing requests into values the step logic can act on.
 * read_dialog_reply and read_cast_reply first look for an answer and pass everything else to
 * other_outcome, so refusals, reloads and waits are mapped alike for both. A dialog answer goes
 * through parse_dialog_payload, which checks size and shape before it reads the baits. A cast
 * answer has no payload to parse and is judged by the wording of its first non-blank message.
 */
#include "ruzad_ived/plugins/fishing/replies.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json_limits.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/gathering/gathering.hpp"

namespace ruzad_ived::plugins::fishing::replies
{

namespace
{

namespace text = ruzad_ived::page::text;

constexpr std::string_view NO_CAPTCHA = "00000";

// The range is checked here so that the later get<std::uint32_t> can't cut a value short. Negative
// numbers and fractions fail the unsigned test.
bool is_u32(const nlohmann::json& value)
{
    return value.is_number_unsigned() && value.get<std::uint64_t>() <= UINT32_MAX;
}

double number_or_zero(const nlohmann::json& array, std::size_t index)
{
    if (index < array.size() && array[index].is_number())
    {
        return array[index].get<double>();
    }
    return 0.0;
}

// The result points into the given vector, so it holds only while the reply lives; null means that
// no line has text.
const std::string* first_non_blank(const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
    {
        if (!text::is_blank(line))
        {
            return &line;
        }
    }
    return nullptr;
}

} // namespace

std::variant<FishingDialog, std::string> parse_dialog_payload(std::string_view payload)
{
    if (auto checked = common::json_limits::check_json_text(payload, MAX_DIALOG_PAYLOAD_BYTES); !checked)
    {
        return checked.error();
    }
    auto parsed = page::parse_json_text(payload);
    if (!parsed)
    {
        return parsed.error();
    }
    const nlohmann::json& array = *parsed;
    if (!array.is_array())
    {
        return std::string("fish payload is not an array");
    }
    if (array.empty() || !array[0].is_number_unsigned())
    {
        return std::string("fish payload[0]");
    }
    if (const auto first = array[0].get<std::uint64_t>(); first != 1)
    {
        return fmt::format("not a fishing dialog payload (case {})", first);
    }
    FishingDialog dialog;
    // The members after the first are read leniently: a short array or a wrong type leaves the
    // field at its default instead of failing the dialog.
    if (array.size() > 1 && array[1].is_string() && array[1].get_ref<const std::string&>() != NO_CAPTCHA)
    {
        dialog.captcha_id = array[1].get<std::string>();
    }
    if (array.size() > 2 && array[2].is_string())
    {
        dialog.cast_code = array[2].get<std::string>();
    }
    dialog.mass = number_or_zero(array, 3);
    dialog.mass_max = number_or_zero(array, 4);
    if (array.size() > 5 && array[5].is_array())
    {
        const auto& baits = array[5];
        // The count is checked before any tuple is read, so an oversized list is refused whole and
        // not cut to the limit.
        if (baits.size() > MAX_OFFERED_BAITS)
        {
            return fmt::format("{} baits offered; at most {} are read", baits.size(), MAX_OFFERED_BAITS);
        }
        for (std::size_t index = 0; index < baits.size(); ++index)
        {
            const auto& entry = baits[index];
            // The size test comes first because the three indexes after it rely on it. Members
            // past the third are ignored, while one bad tuple fails the whole dialog.
            if (!entry.is_array() || entry.size() < 3 || !is_u32(entry[0]) || !entry[1].is_string() ||
                !is_u32(entry[2]))
            {
                return fmt::format("malformed bait tuple at index {}: {}", index, entry.dump());
            }
            dialog.baits.push_back(OfferedBait{
                .name = entry[1].get<std::string>(),
                .id = entry[0].get<std::uint32_t>(),
                .count = entry[2].get<std::uint32_t>(),
            });
        }
    }
    return dialog;
}

namespace
{

// The outcomes both readers take alike: everything but an answer.
template <class Reply, class MakeError>
Reply other_outcome(const FishAjaxReply& reply, MakeError make_error)
{
    using R = FishAjaxReply;
    return std::visit(
        [&](const auto& outcome) -> Reply {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, R::Refused>)
            {
                // A refusal that carries text ends as an error with that text; a silent one
                // becomes a retry cause.
                return outcome.message ? make_error(*outcome.message) : Reply{RetryCause::rejected};
            }
            else if constexpr (std::is_same_v<T, R::Reloaded>)
            {
                return {RetryCause::reload};
            }
            else if constexpr (std::is_same_v<T, R::Unavailable>)
            {
                return {RetryCause::unavailable};
            }
            else if constexpr (std::is_same_v<T, R::Wait>)
            {
                return {WaitAsked{outcome.secs, outcome.message}};
            }
            else if constexpr (std::is_same_v<T, R::Failed>)
            {
                return make_error(outcome.message);
            }
            else
            {
                // Unrecognized; an answer never comes here.
                return {RetryCause::unrecognized};
            }
        },
        reply.kind);
}

} // namespace

DialogReply read_dialog_reply(const FishAjaxReply& reply)
{
    using E = DialogReply::Error;
    const auto* answered = std::get_if<FishAjaxReply::Answered>(&reply.kind);
    if (answered == nullptr)
    {
        return other_outcome<DialogReply>(reply, [](std::string text) { return DialogReply{E{std::move(text)}}; });
    }
    const std::string_view payload = text::trim(answered->payload);
    // An answer without a payload holds no dialog, so the server's own message is shown as the
    // error when it has one.
    if (payload.empty())
    {
        const std::string* line = first_non_blank(answered->lines);
        return {E{line ? std::string(text::trim(*line)) : std::string("неожиданный ответ сервера")}};
    }
    auto parsed = parse_dialog_payload(payload);
    if (auto* error = std::get_if<std::string>(&parsed))
    {
        return {E{"разбор диалога рыбалки: " + *error}};
    }
    // The error alternative has returned above, so this get finds a FishingDialog.
    return {std::get<FishingDialog>(std::move(parsed))};
}

CastReply read_cast_reply(const FishAjaxReply& reply)
{
    const auto error = [](std::string message) {
        return CastReply{FishingStopReason{.kind = FishingStopReason::Kind::Other, .text = std::move(message)}};
    };
    const auto* answered = std::get_if<FishAjaxReply::Answered>(&reply.kind);
    if (answered == nullptr)
    {
        return other_outcome<CastReply>(reply, error);
    }
    const std::string* line = first_non_blank(answered->lines);
    std::string shown = line ? gathering::strip_html_tags(text::trim(*line)) : std::string();
    // The normalized copy serves the phrase searches alone; the text passed on keeps its own
    // spelling.
    const std::string normal = page::names::normalize_name(shown);
    if (normal.find("нет рыболовных снастей") != std::string::npos)
    {
        return {CastReply::RodRefused{answered->cooldown_secs}};
    }
    // Too little skill becomes a stop reason and not a retry cause, so an automatic cycle ends on
    // it.
    if (normal.find("не хватает умения") != std::string::npos)
    {
        return error(std::move(shown));
    }
    // Whatever matches neither phrase counts as a catch, even an answer with no text, which gives
    // an empty Caught that still carries its cooldown.
    return {CastReply::Caught{std::move(shown), answered->cooldown_secs}};
}

} // namespace ruzad_ived::plugins::fishing::replies
