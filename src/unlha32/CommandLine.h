#pragma once

#include <string>
#include <vector>

namespace unlha32 {

/// A command text split into words: blanks separate words, double quotes keep blanks inside a word (and are
/// removed); an unquoted word that starts with '-' is a switch.
struct CommandLine
{
    std::string command;
    std::vector<std::string> arguments;
    std::vector<std::string> switches;

    /// False for an empty text or an unclosed quote.
    static bool parse(const char *text, CommandLine &out);
};

} // namespace unlha32
