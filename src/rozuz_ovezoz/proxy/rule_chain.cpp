#include "rozuz_ovezoz/proxy/rule_chain.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace rozuz_ovezoz::proxy::rule_chain
{

namespace
{

constexpr std::size_t NPOS = scan::NeedleSet::NPOS;

std::vector<std::string> texts_of(const std::vector<Step>& steps)
{
    std::vector<std::string> texts;
    texts.reserve(steps.size());
    for (const Step& step : steps)
    {
        texts.push_back(step.inserts != nullptr ? std::string() : step.text);
    }
    return texts;
}

scan::NeedleSet::Options needle_options(const std::vector<Step>& steps)
{
    scan::NeedleSet::Options options;
    for (const Step& step : steps)
    {
        if (step.recurs && step.inserts == nullptr)
        {
            options.recurring.push_back(step.text);
        }
    }
    return options;
}

// Where byte `pos` of the body before a pass stands after it; a byte the pass
// removed stands where the pass's text for it starts.
std::size_t moved(std::size_t pos, const std::vector<std::size_t>& at, std::size_t removed, std::size_t inserted)
{
    // Edits that end at or before `pos`: all of their bytes lie before it.
    const std::size_t before =
        pos < removed ? 0
                      : static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), pos - removed) - at.begin());
    if (removed > 0 && before < at.size() && at[before] <= pos)
    {
        return at[before] + before * inserted - before * removed;
    }
    return pos + before * inserted - before * removed;
}

// Whether `text` can occur in a body overlapping a copy of `written` (some
// byte of it inside the copy), whatever bytes stand around the copy. An
// empty `written` joins the bytes on both sides of it, so anything can.
bool can_overlap(std::string_view written, std::string_view text)
{
    if (written.empty())
    {
        return !text.empty();
    }
    const auto w = static_cast<std::ptrdiff_t>(written.size());
    const auto t = static_cast<std::ptrdiff_t>(text.size());
    // `text` starts `shift` bytes after `written` does (before it when negative).
    for (std::ptrdiff_t shift = 1 - t; shift < w; ++shift)
    {
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, shift);
        const std::ptrdiff_t to = std::min(w, shift + t);
        bool fits = true;
        for (std::ptrdiff_t k = from; fits && k < to; ++k)
        {
            fits = written[static_cast<std::size_t>(k)] == text[static_cast<std::size_t>(k - shift)];
        }
        if (fits)
        {
            return true;
        }
    }
    return false;
}

// Per pass: the later passes whose text could occur across what it writes.
std::vector<std::vector<std::size_t>> met_later(const std::vector<Step>& steps)
{
    std::vector<std::vector<std::size_t>> met(steps.size());
    for (std::size_t pass = 0; pass < steps.size(); ++pass)
    {
        for (std::size_t later = pass + 1; later < steps.size(); ++later)
        {
            const Step& step = steps[later];
            if (step.inserts == nullptr && !step.text.empty() && can_overlap(steps[pass].replacement, step.text))
            {
                met[pass].push_back(later);
            }
        }
    }
    return met;
}

// `body` with `first_text` before each of `first_at` and `second_text`
// before each of `second_at` (ascending lists), into `out` with `room`
// around it. The second list comes back moved by the first pass's text,
// where its places stand in the body after the first pass alone. False,
// with `out` and the second list of no set content, where the two lists
// share a place.
bool insert_both_into(
    std::string& out,
    Room room,
    std::string_view body,
    const std::vector<std::size_t>& first_at,
    std::string_view first_text,
    std::vector<std::size_t>& second_at,
    std::string_view second_text)
{
    bool apart = true;
    const std::size_t size = body.size() + first_at.size() * first_text.size() + second_at.size() * second_text.size();
    scan::write_into(out, room.front, size, room.back, [&](char* to) {
        std::size_t copied = 0;
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < first_at.size() || j < second_at.size())
        {
            const bool from_first = j == second_at.size() || (i < first_at.size() && first_at[i] < second_at[j]);
            const std::size_t pos = from_first ? first_at[i] : second_at[j];
            if (!from_first && i < first_at.size() && first_at[i] == pos)
            {
                apart = false;
                return;
            }
            to = scan::put(to, body.substr(copied, pos - copied));
            if (from_first)
            {
                to = scan::put(to, first_text);
                ++i;
            }
            else
            {
                to = scan::put(to, second_text);
                second_at[j++] += i * first_text.size();
            }
            copied = pos;
        }
        scan::put(to, body.substr(copied));
    });
    return apart;
}

} // namespace

Step replace_step(std::string text, std::string replacement, std::optional<char> skip)
{
    Step step;
    step.text = std::move(text);
    step.replacement = std::move(replacement);
    step.skip = skip;
    return step;
}

Step insert_step(std::string text, InsertPlaces places)
{
    Step step;
    step.replacement = std::move(text);
    step.inserts = places;
    return step;
}

Chain::Chain(std::vector<Step> steps)
    : steps_(std::move(steps))
    , needles_(texts_of(steps_), needle_options(steps_))
    , met_later_(met_later(steps_))
{}

// A later text that occurs after the pass either occurred before it, wholly
// inside bytes the pass kept (its first place moves with the edits), or
// overlaps what the pass wrote or the seam where it removed bytes. So a walk
// of the windows around the edits keeps every first place exact, or lower
// than the true one where the pass destroyed an occurrence, which only makes
// that later pass search from a little earlier.
void Chain::follow_edits(
    std::vector<std::size_t>& first,
    std::size_t lowest,
    const std::vector<std::size_t>& at,
    std::size_t removed,
    std::size_t inserted,
    std::string_view out,
    std::string_view route,
    const std::vector<bool>& changed) const
{
    if (needles_.longest() == 0)
    {
        return;
    }
    for (std::size_t index = lowest; index < first.size(); ++index)
    {
        if (first[index] != NPOS)
        {
            first[index] = moved(first[index], at, removed, inserted);
        }
    }
    // A later text that no edit can have made: its first place is where it
    // moved to, or lower where the pass destroyed it.
    if (lowest == 0 || !met_by_running(lowest - 1, route, changed))
    {
        return;
    }
    const std::size_t reach = needles_.longest() - 1;
    // Many edits: one walk of the whole body costs less than the windows.
    if (at.size() * (reach + inserted) >= out.size())
    {
        std::fill(first.begin() + static_cast<std::ptrdiff_t>(lowest), first.end(), NPOS);
        needles_.lower_first(out, 0, out.size(), lowest, first);
        return;
    }
    std::size_t walked = 0;
    for (std::size_t k = 0; k < at.size(); ++k)
    {
        const std::size_t start = at[k] + k * inserted - k * removed;
        const std::size_t end = start + inserted;
        const std::size_t from = std::max(walked, start > reach ? start - reach : 0);
        if (from < end)
        {
            needles_.lower_first(out, from, end, lowest, first);
        }
        walked = std::max(walked, end);
    }
}

std::string Chain::apply(std::string body, std::string_view route) const
{
    std::optional<std::string> out = run(body, route);
    return out ? std::move(*out) : std::move(body);
}

std::string Chain::apply_view(std::string_view body, std::string_view route) const
{
    std::optional<std::string> out = run(body, route);
    return out ? std::move(*out) : std::string(body);
}

std::string Chain::apply_view(std::string_view body, std::string_view route, Room room) const
{
    return apply_view(body, route, room, needles_.find_first(body));
}

std::string Chain::apply_view(std::string_view body, std::string_view route, Room room, std::vector<std::size_t> first)
    const
{
    std::optional<std::string> out = run(body, route, room, std::move(first));
    if (out)
    {
        return std::move(*out);
    }
    std::string copy;
    scan::write_into(copy, room.front, body.size(), room.back, [&](char* to) { scan::put(to, body); });
    return copy;
}

bool Chain::runs(std::size_t index, std::string_view route, const std::vector<bool>& changed) const
{
    const Step& step = steps_[index];
    return (step.route_suffix.empty() || route.ends_with(step.route_suffix)) &&
           (!step.after_change_of || (*step.after_change_of < index && changed[*step.after_change_of]));
}

bool Chain::met_by_running(std::size_t index, std::string_view route, const std::vector<bool>& changed) const
{
    return std::ranges::any_of(met_later_[index], [&](std::size_t later) {
        const Step& step = steps_[later];
        if (!step.route_suffix.empty() && !route.ends_with(step.route_suffix))
        {
            return false;
        }
        // A pass that waits on one at or before `index` knows already
        // whether it runs.
        const std::optional<std::size_t> cause = step.after_change_of;
        return !cause || *cause > index || (*cause < later && changed[*cause]);
    });
}

std::optional<std::size_t> Chain::joined_insertion(
    std::size_t index,
    std::string_view route,
    const std::vector<bool>& changed,
    const std::vector<std::size_t>& first) const
{
    // A replacement text absent before the insertion stays absent after it,
    // since none can meet what the insertion writes.
    if (met_by_running(index, route, changed))
    {
        return std::nullopt;
    }
    for (std::size_t later = index + 1; later < steps_.size(); ++later)
    {
        if (!runs(later, route, changed))
        {
            continue;
        }
        const Step& step = steps_[later];
        if (step.inserts != nullptr)
        {
            return step.sees_through_inserts ? std::optional(later) : std::nullopt;
        }
        if (first[later] != NPOS)
        {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Chain::run(std::string_view input, std::string_view route, Room room) const
{
    return run(input, route, room, needles_.find_first(input));
}

std::optional<std::string> Chain::run(
    std::string_view input,
    std::string_view route,
    Room room,
    std::vector<std::size_t> first) const
{
    // Positions found for another set of texts are never read.
    if (first.size() != steps_.size())
    {
        first = needles_.find_first(input);
    }
    std::vector<bool> changed(steps_.size(), false);
    // Until a pass changes something, the passes read the input in place.
    std::string_view body = input;
    std::optional<std::string> out;
    std::string spare;
    for (std::size_t index = 0; index < steps_.size(); ++index)
    {
        const Step& step = steps_[index];
        if (!runs(index, route, changed))
        {
            continue;
        }
        std::vector<std::size_t> at;
        std::size_t removed = 0;
        if (step.inserts != nullptr)
        {
            at = step.inserts(body);
        }
        else if (first[index] != NPOS)
        {
            at = scan::find_matches(body, step.text, step.skip, first[index]);
            removed = step.text.size();
        }
        if (at.empty())
        {
            continue;
        }
        changed[index] = true;
        const std::optional<std::size_t> joined =
            step.inserts != nullptr ? joined_insertion(index, route, changed, first) : std::nullopt;
        std::vector<std::size_t> joined_at = joined ? steps_[*joined].inserts(body) : std::vector<std::size_t>();
        // Two buffers take turns: each pass writes into the one the pass
        // before it read from.
        if (joined && insert_both_into(spare, room, body, at, step.replacement, joined_at, steps_[*joined].replacement))
        {
            const std::string_view written = std::string_view(spare).substr(room.front);
            // No walk: nothing this pass wrote can meet a later text.
            follow_edits(first, index + 1, at, 0, step.replacement.size(), {}, route, changed);
            changed[*joined] = !joined_at.empty();
            follow_edits(first, *joined + 1, joined_at, 0, steps_[*joined].replacement.size(), written, route, changed);
            index = *joined;
        }
        else
        {
            scan::replace_at_into(spare, body, at, removed, step.replacement, room.front, room.back);
            follow_edits(
                first,
                index + 1,
                at,
                removed,
                step.replacement.size(),
                std::string_view(spare).substr(room.front),
                route,
                changed);
        }
        if (!out)
        {
            out.emplace();
        }
        out->swap(spare);
        body = std::string_view(*out).substr(room.front);
    }
    return out;
}

} // namespace rozuz_ovezoz::proxy::rule_chain
