/*
 * Gathers taken items into the single recording held in the recorder's state and reports changes
 * to the event sink as JSON. Both ways of adding an item read the atomic flag first, so an idle
 * recorder costs them no lock. Changes are made under the state lock, a copy is taken, and the
 * event is emitted only after the lock is released, so a sink never runs while it is held. Labels
 * adopted from a treasury page supply the names for takes that follow.
 */
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"

#include <charconv>
#include <utility>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"

namespace rozuz_ovezoz::proxy::treasury_recorder
{

namespace
{

using ruzad_ived::plugins::clan_treasury::RecordedItem;

// An optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text)
{
    // `from_chars` accepts no plus sign, so one is dropped by hand: "+29" gives 29, while "+" and
    // "++29" give nothing.
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 18446744073709551615 is the largest value accepted, and one
    // more sets the error.
    if (error != std::errc() || end != text.data() + text.size())
    {
        return std::nullopt;
    }
    return value;
}

nlohmann::ordered_json item_json(const RecordedItem& item)
{
    nlohmann::ordered_json out;
    out["uid"] = item.uid;
    out["name"] = item.name;
    if (item.suffix)
    {
        out["suffix"] = *item.suffix;
    }
    return out;
}

} // namespace

nlohmann::ordered_json recording_json(const TreasuryRecording& recording)
{
    // Made an array explicitly, so a recording without items gives [] and not null.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& item : recording.items)
    {
        items.push_back(item_json(item));
    }
    nlohmann::ordered_json out;
    out["armed"] = recording.armed;
    out["name"] = recording.name;
    out["items"] = std::move(items);
    if (recording.target)
    {
        out["target"] = recording.target->id;
    }
    return out;
}

namespace
{

// An empty snapshot means there is nothing to report, so callers hand over the result of an add or
// a relabel unchecked.
void emit_snapshot(events::event_sink::EventSink& sink, const std::optional<TreasuryRecording>& snapshot)
{
    if (snapshot)
    {
        sink.emit(RECORDING_EVENT, recording_json(*snapshot));
    }
}

} // namespace

void record_treasury_take(TreasuryRecorder& recorder, events::event_sink::EventSink& sink, std::string_view path)
{
    if (!recorder.armed.load())
    {
        return;
    }
    // The views `value` returns are made from the entries of `query`, which must therefore outlive
    // them.
    const auto query = ruzad_ived::page::text::parse_query(path);
    const auto value = [&](const char* key) -> std::optional<std::string_view> {
        const auto found = query.find(key);
        return found == query.end() ? std::nullopt : std::optional<std::string_view>(found->second);
    };
    // A missing key yields an empty optional, which is unequal to any text, so a request lacking
    // one of the three parameters stops here just like one with another value.
    if (value("get_id") != "29" || value("useaction") != "clan-action" || value("addid") != "3")
    {
        return;
    }
    const auto uid_text = value("uid");
    const auto uid = uid_text ? unsigned_decimal(*uid_text) : std::nullopt;
    if (!uid)
    {
        return;
    }
    std::optional<TreasuryRecording> snapshot;
    {
        // The label lookup and the add share one lock, so a page adopted on another thread cannot
        // replace `known` between them.
        auto state = locks::lock_named(recorder.state, RECORDER_SLOT);
        RecordedItem item{.uid = *uid, .name = {}, .suffix = std::nullopt};
        // A uid the last page did not list is still added, with an empty name; `adopt_page_labels`
        // can name it later.
        if (const auto known = state->known.find(*uid); known != state->known.end())
        {
            item.name = known->second.name;
            item.suffix = known->second.suffix;
        }
        snapshot = ruzad_ived::plugins::clan_treasury::page::treasury::treasury_recording_add(
            state->recording,
            std::move(item));
    }
    emit_snapshot(sink, snapshot);
}

// The item arrives already named, so unlike `record_treasury_take` this does not consult the known
// labels.
void record_taken_item(TreasuryRecorder& recorder, events::event_sink::EventSink& sink, RecordedItem item)
{
    if (!recorder.armed.load())
    {
        return;
    }
    std::optional<TreasuryRecording> snapshot;
    {
        auto state = locks::lock_named(recorder.state, RECORDER_SLOT);
        snapshot = ruzad_ived::plugins::clan_treasury::page::treasury::treasury_recording_add(
            state->recording,
            std::move(item));
    }
    emit_snapshot(sink, snapshot);
}

// Runs whether or not a recording is armed, so labels seen before a start are there for the first
// take after it.
void adopt_page_labels(
    TreasuryRecorder& recorder,
    events::event_sink::EventSink& sink,
    ruzad_ived::plugins::clan_treasury::sets::LabelMap labels)
{
    std::optional<TreasuryRecording> snapshot;
    {
        auto state = locks::lock_named(recorder.state, RECORDER_SLOT);
        state->known = std::move(labels);
        // The snapshot is filled only when a recorded item changed, so a page that alters none
        // replaces the labels without an event.
        if (ruzad_ived::plugins::clan_treasury::sets::relabel_recorded_items(state->recording.items, state->known))
        {
            snapshot = state->recording;
        }
    }
    emit_snapshot(sink, snapshot);
}

TreasuryRecording start_recording(
    TreasuryRecorder& recorder,
    events::event_sink::EventSink& sink,
    std::string name,
    std::optional<ruzad_ived::plugins::clan_treasury::AppendTarget> target)
{
    TreasuryRecording copy;
    {
        auto state = locks::lock_named(recorder.state, RECORDER_SLOT);
        auto& recording = state->recording;
        recording.armed = true;
        recording.name = std::move(name);
        // The items are copied before the next line moves `target` away; in the reverse order they
        // would be read from a moved-from value. Without a target the list starts empty.
        recording.items = target ? target->items : std::vector<RecordedItem>{};
        recording.target = std::move(target);
        // Set last and still under the lock: a take that sees the flag must wait for the lock and
        // then finds the recording filled in.
        recorder.armed.store(true);
        copy = recording;
    }
    sink.emit(RECORDING_EVENT, recording_json(copy));
    return copy;
}

TreasuryRecording finish_recording(TreasuryRecorder& recorder, events::event_sink::EventSink& sink)
{
    TreasuryRecording done;
    {
        auto state = locks::lock_named(recorder.state, RECORDER_SLOT);
        // The exchange leaves a default recording behind and does not touch `known`. The copy
        // taken out still carries the armed mark, so it is cleared before being emitted and
        // returned.
        done = std::exchange(state->recording, TreasuryRecording{});
        done.armed = false;
    }
    recorder.armed.store(false);
    sink.emit(RECORDING_EVENT, recording_json(done));
    return done;
}

TreasuryRecording cancel_recording(TreasuryRecorder& recorder, events::event_sink::EventSink& sink)
{
    {
        auto state = locks::lock_named(recorder.state, RECORDER_SLOT);
        state->recording = TreasuryRecording{};
    }
    recorder.armed.store(false);
    // `current_recording` takes the same lock, so it is called after the block above has released
    // it.
    TreasuryRecording copy = current_recording(recorder);
    sink.emit(RECORDING_EVENT, recording_json(copy));
    return copy;
}

TreasuryRecording current_recording(TreasuryRecorder& recorder)
{
    // The temporary lock lasts until the end of the full expression, so the copy is made while it
    // is held.
    return locks::lock_named(recorder.state, RECORDER_SLOT)->recording;
}

} // namespace rozuz_ovezoz::proxy::treasury_recorder
