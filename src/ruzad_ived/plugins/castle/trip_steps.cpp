/*
 * Reads a trip's options from JSON and joins its step groups into one list, moving the steps
 * instead of copying them. Option readers answer a missing or mistyped key with none or false,
 * never an error. Pauses go in only where something precedes them, so the assembly depends on
 * which groups are empty.
 */
#include "ruzad_ived/plugins/castle/trip_steps.hpp"

#include <iterator>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::castle::trip_steps
{

namespace
{

bool read_flag(const nlohmann::json* options, const char* key)
{
    if (options == nullptr || !options->is_object())
    {
        return false;
    }
    const auto found = options->find(key);
    return found != options->end() && found->is_boolean() && found->get<bool>();
}

// Clears the source, since a moved-from vector still holds its emptied elements.
void move_all(StepGroup& into, StepGroup& from)
{
    into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

} // namespace

std::optional<std::string> read_text_option(const nlohmann::json* options, const char* key)
{
    if (options == nullptr || !options->is_object())
    {
        return std::nullopt;
    }
    const auto found = options->find(key);
    if (found == options->end() || !found->is_string())
    {
        return std::nullopt;
    }
    auto text = std::string{page::text::trim(found->get_ref<const std::string&>())};
    if (text.empty())
    {
        return std::nullopt;
    }
    return text;
}

TripArrivalOptions read_trip_arrival_options(const nlohmann::json* options)
{
    return TripArrivalOptions{
        .complect_before = read_text_option(options, "complectBefore"),
        .teleport = read_flag(options, "teleport"),
        .complect_arrival = read_text_option(options, "complectArrival"),
        .bliss_arrival = read_flag(options, "blissArrival"),
    };
}

bool append_step_group(StepGroup& steps, StepGroup group)
{
    if (group.empty())
    {
        return false;
    }
    if (!steps.empty())
    {
        steps.emplace_back(GROUP_PAUSE);
    }
    move_all(steps, group);
    return true;
}

TripSteps assemble_trip_steps(TripOutbound outbound, TripDestination destination, std::optional<TripReturn> back)
{
    TripSteps out;
    out.steps = std::move(outbound.departure);
    // False for an empty travel group; then neither separator nor arrival pause is added below.
    // With one departure step, two travel steps and one destination step the list has six entries,
    // two of them pauses.
    const bool travelled = append_step_group(out.steps, std::move(outbound.travel));

    StepGroup block = std::move(destination.first);
    move_all(block, outbound.middle);
    move_all(block, destination.second);
    if (travelled && !block.empty())
    {
        if (destination.separator)
        {
            out.steps.push_back(std::move(*destination.separator));
        }
        else
        {
            out.steps.emplace_back(ARRIVAL_PAUSE);
        }
    }
    move_all(out.steps, block);

    // Without a first group the whole return is dropped, its third group included.
    if (!back || !back->first)
    {
        return out;
    }
    // An empty second group means no travel back: only the third group is kept, with no pause and
    // no return_span.
    if (back->second.empty())
    {
        move_all(out.steps, back->third);
        return out;
    }
    move_all(out.steps, destination.extra);
    // Taken after the extra steps, so the span leaves them out but covers the pause between first
    // and second.
    const std::size_t start = out.steps.size();
    move_all(out.steps, *back->first);
    append_step_group(out.steps, std::move(back->second));
    if (back->third.empty())
    {
        out.return_span = std::pair{start, out.steps.size()};
        return out;
    }
    // Closed before the pause is added, so neither the pause nor the third group counts as the
    // return.
    out.return_span = std::pair{start, out.steps.size()};
    out.steps.emplace_back(ARRIVAL_PAUSE);
    move_all(out.steps, back->third);
    return out;
}

} // namespace ruzad_ived::plugins::castle::trip_steps
