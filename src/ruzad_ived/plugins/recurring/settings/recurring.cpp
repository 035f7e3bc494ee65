/*
 * Reads the pacing and the interrupted run of a recurring series from settings JSON and builds the
 * text that names a series. The pacing falls back value by value to defaults. A resume record must
 * pass two gates instead: read_resume_record checks its shape, then resumable checks that the
 * series may go on. Both public readers accept a null section and treat it like one that is not an
 * object. No state is kept between calls.
 */
#include "ruzad_ived/plugins/recurring/settings/recurring.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"

namespace ruzad_ived::plugins::recurring::settings::recurring
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;
using namespace recurring_action;

// These two repeat the initialisers of SeriesPacing, so change both places together.
constexpr std::uint16_t DEFAULT_COUNT = 5;
constexpr std::uint32_t DEFAULT_DELAY_MS = 5000;
// In seconds, as the setting is; 300 × 1000 gives MAX_SERIES_DELAY_MS, and the two must stay in
// step.
constexpr double MAX_DELAY_SECS = 300.0;

constexpr std::string_view RESUME_FIELDS[] = {"action", "label", "done", "total"};

rr::Result<SeriesResume> read_resume_record(const json& value)
{
    if (!value.is_object() && !value.is_array())
    {
        return std::unexpected(rr::invalid_type(value, "struct SeriesResume"));
    }
    // All four members are required, so the array form has exactly four.
    if (value.is_array() && value.size() != std::size(RESUME_FIELDS))
    {
        return std::unexpected(rr::Error{fmt::format(
            "invalid length {}, expected struct SeriesResume with {} elements",
            value.size(),
            std::size(RESUME_FIELDS))});
    }
    auto record = rr::Record::open(value, RESUME_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Problems are not tested member by member. The result of finish decides, so these values must
    // not be used before it has succeeded.
    SeriesResume resume{
        .action = record->required("action", read_recurring_action),
        .label = record->required("label", rr::read_text),
        .done = record->required("done", rr::read_integer<std::uint16_t>),
        .total = record->required("total", rr::read_integer<std::uint16_t>),
    };
    return record->finish(std::move(resume));
}

// With a total of 5, done may be 1 to 4: at 0 nothing has run yet, at 5 nothing is left. A total
// of 0, the series without a set number, fails as well because done cannot be below it.
bool resumable(const SeriesResume& resume)
{
    bool startable = std::holds_alternative<Bait>(resume.action) || std::holds_alternative<Attack>(resume.action);
    return startable && resume.total <= MAX_SERIES_COUNT && resume.done >= 1 && resume.done < resume.total;
}

// An attack whose id has no known player action is shown by the raw id, so the label still tells
// which one it is.
std::string name_part(const RecurringAction& action)
{
    if (const auto* bait = std::get_if<Bait>(&action))
    {
        return std::string(inventory::page::inventory::bait_item_name(bait->item));
    }
    if (const auto* attack = std::get_if<Attack>(&action))
    {
        const auto* def = plugins::player_actions::player_action_by_id(attack->action_id);
        return def != nullptr ? std::string(def->name) : attack->action_id;
    }
    // Never started in this build; named as the runner names their series.
    return std::holds_alternative<Protect>(action) ? "Свиток Защиты" : "";
}

// The pointer refers into the given action and is valid only as long as that action lives. The
// choice is made at compile time by whether the alternative has a nick member.
const std::string* target_nick(const RecurringAction& action)
{
    return std::visit(
        [](const auto& variant) -> const std::string* {
            if constexpr (requires { variant.nick; })
            {
                return &variant.nick;
            }
            else
            {
                return nullptr;
            }
        },
        action);
}

} // namespace

SeriesPacing parse_recurring_series(const json* section)
{
    SeriesPacing pacing{.delay_ms = DEFAULT_DELAY_MS, .count = DEFAULT_COUNT};
    if (section == nullptr || !section->is_object())
    {
        return pacing;
    }
    if (auto count = section->find("count"); count != section->end())
    {
        if (count->is_number_unsigned())
        {
            // The limit is applied before narrowing to 16 bits: 70000 becomes 9999, where a bare
            // cast would give 4464. Negative numbers and fractions match neither branch and leave
            // the default.
            pacing.count =
                static_cast<std::uint16_t>(std::min<std::uint64_t>(count->get<std::uint64_t>(), MAX_SERIES_COUNT));
        }
        else if (count->is_number_integer() && count->get<std::int64_t>() >= 0)
        {
            pacing.count =
                static_cast<std::uint16_t>(std::min<std::int64_t>(count->get<std::int64_t>(), MAX_SERIES_COUNT));
        }
    }
    if (auto delay = section->find("delay"); delay != section->end() && delay->is_number())
    {
        double secs = delay->get<double>();
        // A NaN fails this comparison too and so keeps the default.
        if (secs >= 0)
        {
            double ms = std::min(secs, MAX_DELAY_SECS) * 1000.0;
            // Rounds to the nearest tenth of a second: 1.26 s is 1260 ms, 12.6 rounds to 13,
            // giving 1300. Anything under 0.05 s becomes 0.
            pacing.delay_ms = static_cast<std::uint32_t>(std::round(ms / 100.0)) * 100;
        }
    }
    return pacing;
}

std::optional<SeriesResume> read_series_resume(const json* section)
{
    if (section == nullptr || !section->is_object())
    {
        return std::nullopt;
    }
    auto stored = section->find("resume");
    if (stored == section->end())
    {
        return std::nullopt;
    }
    auto resume = read_resume_record(*stored);
    // The order matters: the record may only be dereferenced once it is known to have been read.
    if (!resume || !resumable(*resume))
    {
        return std::nullopt;
    }
    return std::move(*resume);
}

std::string series_label(const RecurringAction& action, std::uint16_t count)
{
    std::string label = name_part(action);
    label += " ×";
    label += count == 0 ? std::string("∞") : fmt::format("{}", count);
    // A bait series has no target.
    if (const auto* nick = target_nick(action))
    {
        label += " → ";
        label += *nick;
    }
    return label;
}

} // namespace ruzad_ived::plugins::recurring::settings::recurring
