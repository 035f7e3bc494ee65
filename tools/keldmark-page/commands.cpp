/*
 * Holds the table of commands and the helpers for input and output that the command functions
 * share. Page bytes come in through read_page and results leave through print_json, so errors on
 * standard error never mix with the JSON on standard output.
 */
#include "commands.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include <fmt/format.h>

namespace keldmark_page
{

namespace
{

// The two numbers agree with the usage text as the least and greatest argument count: "FILE [URL]"
// has 1 and 2. The functions shown read args[0] unchecked, so the least must stay at 1 or more.
constexpr std::array COMMANDS = {
    Command{"classify", "FILE [URL]", "print the page kind of a stored page", 1, 2, &run_classify},
    Command{"battle", "FILE", "print the battle page record of a stored battle page", 1, 1, &run_battle},
    Command{"buttons", "FILE", "print the buttons and the building description of a stored page", 1, 1, &run_buttons},
    Command{"shop", "FILE [page|reply]", "print a stored shop page or shop reply", 1, 2, &run_shop},
    Command{"map", "FILE", "print a stored map action (RESO) reply", 1, 1, &run_map},
    Command{"teleport", "FILE", "print the teleport menu of a stored page", 1, 1, &run_teleport},
    Command{"arena", "FILE", "print a stored arena page", 1, 1, &run_arena},
    Command{
        "inventory",
        "FILE",
        "print a stored inventory page, its equipment sets and item links",
        1,
        1,
        &run_inventory},
    Command{"info", "FILE", "print a stored reply of the info service about the character itself", 1, 1, &run_info},
    Command{"vitals", "FILE", "print the vitals bar of a stored page in both its forms", 1, 1, &run_vitals},
    Command{"mappage", "FILE", "print a stored world map page", 1, 1, &run_mappage},
    Command{"quest", "FILE [verdict]", "print a stored quest reply, or the verdict of an ajax reply", 1, 2, &run_quest},
    Command{"workshop", "FILE", "print a stored workshop page: its resource form or its recipes", 1, 1, &run_workshop},
    Command{
        "building",
        "FILE [planar]",
        "print a stored building object page and its board, or a planar gate menu",
        1,
        2,
        &run_building},
    Command{"treasury", "FILE", "print a stored clan treasury page", 1, 1, &run_treasury},
    Command{"cityhall", "FILE", "print a stored city hall feed", 1, 1, &run_cityhall},
    Command{"mine", "FILE", "print a stored mine page", 1, 1, &run_mine},
    Command{"mineajax", "FILE", "print a stored mine ajax reply and the findings of a dig", 1, 1, &run_mineajax},
};

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Command> commands()
{
    return COMMANDS;
}

// Reads in binary mode, so the bytes arrive undecoded and with their line ends unchanged. It
// prints its own error, and callers just return 1. If the file cannot be opened, bytes is left as
// it was.
bool read_page(std::string_view path, std::string& bytes)
{
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in)
    {
        std::cerr << fmt::format("keldmark-page: cannot read {}: {}\n", path, std::strerror(errno));
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
    {
        std::cerr << fmt::format("keldmark-page: cannot read {}\n", path);
        return false;
    }
    return true;
}

void print_json(const nlohmann::ordered_json& value)
{
    // Indents by two spaces and keeps non-ASCII letters readable instead of escaping them. Bytes
    // that are not valid UTF-8 are replaced; the library's default would throw on them and lose
    // the whole output.
    std::cout << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

} // namespace keldmark_page
