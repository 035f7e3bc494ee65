#pragma once

// The resources a dig found, read from the dig message ("Обнаружены
// ресурсы: Name (amount), …. Добываем…"). Never fails: text off the pattern
// gives fewer findings or none.

#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::plugins::mines::findings
{

struct DiggFinding
{
    std::string name{};
    // As the game wrote it between the parentheses.
    std::string amount{};

    friend bool operator==(const DiggFinding&, const DiggFinding&) = default;
};

[[nodiscard]] std::vector<DiggFinding> parse_digg_findings(std::string_view message);

} // namespace ruzad_ived::plugins::mines::findings
