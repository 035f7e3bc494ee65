#pragma once

// Mine knowledge from outside: a knowledge file ("keldmark.mine-tiles" with
// marks, notes and other players' digs per cell, or "keldmark.mine-marks"
// with marks alone) read into a batch for the mine tiles store, with Russian
// warnings for what was skipped. Cells of mines the atlas does not know are
// dropped; keys are written back in their plain form ("1:3:4:7"), so two
// spellings of one cell cannot stand side by side.
//
// Thread: any; pure apart from the shared, immutable atlas.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"

namespace rozuz_ovezoz::plugins::mines::knowledge
{

// A longer text is refused before it is parsed.
inline constexpr std::size_t MAX_TEXT_BYTES = 32U * 1024U * 1024U;
inline constexpr std::size_t MAX_TEXT_CHARS = 8000000;
inline constexpr std::size_t MAX_DEPTH = 64;
inline constexpr std::size_t MAX_TILES = 20000;
inline constexpr std::size_t MAX_MARKS = 20000;
inline constexpr std::size_t MAX_NOTE_CHARS = 400;
inline constexpr std::size_t MAX_NAME_CHARS = 64;
inline constexpr std::size_t MAX_RESOURCES = 32;
inline constexpr std::uint64_t CURRENT_VERSION = 2;

inline constexpr std::string_view TILES_KIND = "keldmark.mine-tiles";
inline constexpr std::string_view MARKS_KIND = "keldmark.mine-marks";

inline constexpr std::string_view TOO_LARGE_TEXT = "Файл слишком большой для файла знаний о шахтах";
inline constexpr std::string_view NOT_JSON_TEXT = "Не удалось прочитать файл: это не JSON";
inline constexpr std::string_view BAD_FORMAT_TEXT = "Не удалось прочитать файл: неверный формат";
inline constexpr std::string_view NOT_KNOWLEDGE_TEXT = "Это не файл знаний о шахтах";

// "good", "neutral", "bad", or the one-key object of one of them with a
// null value.
[[nodiscard]] std::optional<tiles::TileKind> parse_mine_tile_kind(const nlohmann::json& value);

// The marks of a list of mark objects by cell key; appends at most two
// warnings (bad rows, unknown mines). Past 20000 marks the rest is dropped.
[[nodiscard]] std::map<std::string, tiles::MineTile> read_mine_marks(
    const nlohmann::json& elements,
    std::vector<std::string>& warnings);

// A cell's note as the store keeps it: control characters dropped, blanks
// trimmed at both ends, at most 400 characters; none when nothing is left.
[[nodiscard]] std::optional<std::string> clean_mine_note(std::string_view raw);

// The whole text of a knowledge file; one Russian error text when it is no
// such file. Problems inside its lists become warnings.
[[nodiscard]] std::expected<tiles::MineKnowledgeBatch, std::string> import_mine_knowledge(std::string_view text);

} // namespace rozuz_ovezoz::plugins::mines::knowledge
