#pragma once

// The modifiers the game puts on the character (a captcha to type), as the
// last page showed them, and the drivers that want to hear when they change.
// Callers pass the set `parse_captcha` read; nothing here looks at pages.
//
// Thread: any. The state lock is released before the subscriber lock is
// taken, and nothing is logged or sent under either. The subscribers of a
// record are kept beside it (in subscription order; a sender whose receiver
// is gone leaves at the next change) until the record gains the list itself.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "runtime/channel.hpp"
#include "ruzad_ived/page/captcha.hpp"

namespace rozuz_ovezoz::records::modifiers
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::modifiers";
inline constexpr std::string_view STATE_SLOT = rozuz_ovezoz::records::services::ACTIVE_MODIFIERS_SLOT;
inline constexpr std::string_view SUBS_SLOT = "active_modifiers.subs";

using ruzad_ived::page::Modifier;
using ruzad_ived::page::Modifiers;

using rozuz_ovezoz::records::services::ModifierChange;

// "Captcha"
[[nodiscard]] std::string_view modifier_debug(Modifier modifier);
// "On(Captcha)", "Off(Captcha)"
[[nodiscard]] std::string change_debug(const ModifierChange& change);

using rozuz_ovezoz::records::services::ActiveModifiers;

// Replaces the set. An equal set does nothing; otherwise each change (new
// members On, then dropped ones Off) is logged "modifier: <change>" and sent
// to every subscriber.
void set_active_modifiers(const std::shared_ptr<ActiveModifiers>& modifiers, Modifiers next);

[[nodiscard]] Modifiers snapshot_active_modifiers(const std::shared_ptr<ActiveModifiers>& modifiers);

[[nodiscard]] bool is_captcha_active(const std::shared_ptr<ActiveModifiers>& modifiers);

// The receiving end of a new subscription; its sender joins the list last.
[[nodiscard]] rt::Receiver<ModifierChange> subscribe_active_modifiers(
    const std::shared_ptr<ActiveModifiers>& modifiers);

} // namespace rozuz_ovezoz::records::modifiers
