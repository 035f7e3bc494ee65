#pragma once

// The overlays the proxy adds to game pages: a fixed table of (page kind,
// builder) rows walked in order for every page that was classified. Each
// matching builder decides from the character's settings and the page itself
// whether its overlay applies, builds its option text from a settings section,
// and inserts one script element (readers, options, shared libraries, the
// overlay's own script) before the closing body tag. Digit grouping is a row
// too, though it changes the page text instead of adding a script.
//
// Everything works on the raw windows-1251 bytes; a builder that does not
// apply hands the same buffer on, so a page no overlay wants is never copied.
// A builder never fails a page: a setting that does not read counts as its
// default, and a page without what an overlay needs is served unchanged.
//
// Thread: any; several pages may be built at once. The only shared state read
// is the settings store (one read per key) and the slot machine series state
// (read lock, held only to copy it).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/slot_machine/types.hpp"

namespace rozuz_ovezoz::proxy::overlays
{

using ruzad_ived::plugins::slot_machine::types::SlotSeriesState;

// A compiled page script by its file name ("inventory_overlay.js"); none when
// the build has no such script.
using ScriptLookup = std::function<std::optional<std::string_view>(std::string_view file_name)>;

// The embedded scripts of frontend/inject.
[[nodiscard]] std::optional<std::string_view> embedded_script(std::string_view file_name);

// What the overlays read besides the page. The references must outlive the
// `inject_overlays` call; nothing is kept after it.
struct OverlayInputs
{
    // Global settings: client "groupDigits", battle "singleTurnButton".
    settings::GlobalSettings& global;
    // The active character's settings: every overlay's switch and options.
    settings::PlayerSettings& player;
    // The origin under which the web view addresses the local scheme
    // ("vivovir://game.localhost" or "http://127.0.0.1:PORT"), no trailing "/".
    std::string_view local_origin;
    // The slot machine series state; null reads as the empty state.
    const locks::RwLock<SlotSeriesState>* slot_series = nullptr;
    // Where the overlays' scripts come from. An overlay whose own script is
    // not in the build leaves the page alone.
    ScriptLookup scripts = embedded_script;
};

// Takes the body and gives the body to serve.
using OverlayBuilder = std::string (*)(std::string body, const OverlayInputs& inputs);

struct OverlayRow
{
    ruzad_ived::page::PageKind::Variant kind;
    std::string_view builder; // the builder's name, for logs and tests
    OverlayBuilder build;
    // The builder looks at the page or changes its text; the others only
    // add a script element before its closing body tag.
    bool reads_page = false;
};

inline constexpr std::size_t OVERLAY_ROW_COUNT = 21;

// Walked in this order; every matching row's builder receives the body the
// previous one returned.
[[nodiscard]] const std::array<OverlayRow, OVERLAY_ROW_COUNT>& overlay_table();

// The overlays of a game page. Call it with a main-host document (HTML in
// windows-1251, after the rewrite, the add-ons and the palette) and the kind
// the classifier gave it, before the page updates the session record; what
// comes back is the body to serve. Pages of a kind without rows, and pages no
// row wants, come back as the same buffer. Never fails.
[[nodiscard]] std::string inject_overlays(
    std::string body,
    const ruzad_ived::page::PageKind& kind,
    const OverlayInputs& inputs);

// The end of bidding of an auction reminder as the auction page writes it:
// `at` (ms since the Unix epoch) in the game's time, UTC+3, as
// "DD.MM.YYYY HH:MM:SS".
[[nodiscard]] std::string game_time_text(std::uint64_t at);

} // namespace rozuz_ovezoz::proxy::overlays
