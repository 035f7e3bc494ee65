#pragma once

// keldmark-page: checks a stored game page from the command line. Each page
// reader gets one subcommand: a row in the table of commands.cpp and a
// handler that prints its result as JSON on stdout.

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace keldmark_page
{

// What a handler was given: the arguments after the subcommand's name.
using Args = std::span<const std::string_view>;

struct Command
{
    std::string_view name;
    std::string_view usage; // the arguments, as the help shows them
    std::string_view summary;
    std::size_t min_args;
    std::size_t max_args;
    // Prints the result and returns the exit code.
    int (*run)(Args args);
};

[[nodiscard]] std::span<const Command> commands();

// The stored page's raw bytes; reports to stderr and gives false when the
// file cannot be read.
[[nodiscard]] bool read_page(std::string_view path, std::string& bytes);

// One JSON document on stdout.
void print_json(const nlohmann::ordered_json& value);

// The subcommands.
int run_classify(Args args);
int run_battle(Args args);
int run_buttons(Args args);
int run_shop(Args args);
int run_map(Args args);
int run_teleport(Args args);
int run_arena(Args args);
int run_inventory(Args args);
int run_info(Args args);
int run_vitals(Args args);
int run_mappage(Args args);
int run_quest(Args args);
int run_workshop(Args args);
int run_building(Args args);
int run_treasury(Args args);
int run_cityhall(Args args);
int run_mine(Args args);
int run_mineajax(Args args);

} // namespace keldmark_page
