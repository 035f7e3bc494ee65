#pragma once

// The engine's desktop output: the interface the application supplies for
// notifications and sound cues. Kept apart from the context, so the
// application's notifiers see only this.
//
// Thread: any; called from any thread, never under a settings lock.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace rozuz_ovezoz::events::notifier
{

// Supplied by the application; shared.
class Notifier
{
public:
    virtual ~Notifier() = default;
    // The title already carries the character's name where one is active.
    virtual void show_notification(std::string_view title, std::string_view body, bool with_sound) noexcept = 0;
    // `custom_file` replaces the built-in sound of `cue` when given.
    virtual void play_sound(const std::optional<std::filesystem::path>& custom_file, std::string_view cue) noexcept = 0;
    // Ends every sound it plays now.
    virtual void stop_sounds() noexcept = 0;
};

using SharedNotifier = std::shared_ptr<Notifier>;

} // namespace rozuz_ovezoz::events::notifier
