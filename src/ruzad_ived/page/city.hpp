#pragma once

// Town interior pages: which building a request enters.

#include <string>
#include <variant>

namespace ruzad_ived::page::city
{

struct BuildingTarget
{
    // A building number, looked up in `build_links`.
    struct Build
    {
        std::string number;
        friend bool operator==(const Build&, const Build&) = default;
    };

    // The go code of a passage or a building, looked up in `go_links`.
    struct Code
    {
        std::string code;
        friend bool operator==(const Code&, const Code&) = default;
    };

    std::variant<Build, Code> target;

    friend bool operator==(const BuildingTarget&, const BuildingTarget&) = default;
};

} // namespace ruzad_ived::page::city
