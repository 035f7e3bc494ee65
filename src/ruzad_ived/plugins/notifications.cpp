/*
 * Turns the `customCues` settings value into a CustomCues whose slots follow the cue order.
 * parse_custom_cues matches each key to a slot and read_entry checks the entry behind it; a bad
 * key or entry costs a warning and leaves that slot as it was, while the other entries are still
 * read.
 */
#include "ruzad_ived/plugins/notifications.hpp"

#include <nlohmann/json.hpp>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "common/record_reader.hpp"

namespace ruzad_ived::plugins::notifications
{

namespace rr = common::record_reader;

namespace
{

constexpr std::string_view ENTRY_FIELDS[] = {"file", "name"};

// The entry's file, or the reason it cannot be used.
rr::Result<sound_file::CueFile> read_entry(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, ENTRY_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    std::string file = record->required("file", rr::read_text);
    // The label is the front end's; it only has to be a text.
    (void)record->optional("name", rr::read_text);
    // The field readers keep their error in the record instead of returning it, so `file` means
    // nothing until this test has passed.
    if (record->failed())
    {
        return std::unexpected(record->finish(0).error());
    }
    auto cue_file = sound_file::split_at_dot(file);
    if (!cue_file)
    {
        return std::unexpected(rr::Error{common::debug_text::quoted(file) + " names no stored cue file"});
    }
    return *cue_file;
}

} // namespace

CustomCues parse_custom_cues(const nlohmann::json& value)
{
    CustomCues cues;
    if (!value.is_object())
    {
        common::log::warn(LOG_TARGET, "notifications: `customCues` is not an object; using the built-in sounds");
        return cues;
    }
    for (const auto& [key, entry] : value.items())
    {
        // SOUND_CUE_COUNT stands for "no match", since valid slots end one below it: `boss` gives
        // 3, while an unknown key stays at 7 and is skipped before it could index `slots`.
        std::size_t kind = SOUND_CUE_COUNT;
        for (std::size_t i = 0; i < SOUND_CUE_COUNT; ++i)
        {
            if (SOUND_CUE_NAMES[i] == key)
            {
                kind = i;
            }
        }
        if (kind == SOUND_CUE_COUNT)
        {
            common::log::warn(LOG_TARGET, "notifications: `customCues.{}` names no sound cue; ignored", key);
            continue;
        }
        auto file = read_entry(entry);
        if (!file)
        {
            common::log::warn(
                LOG_TARGET,
                "notifications: `customCues.{}` is unusable ({}); playing the built-in sound",
                key,
                file.error().message);
            continue;
        }
        cues.slots[kind] = *file;
    }
    return cues;
}

} // namespace ruzad_ived::plugins::notifications
