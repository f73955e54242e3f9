/*
 * Splits a command text into words in one pass, then sorts them: the first is the command, the
 * rest become switches or arguments.
 */
#include "CommandLine.h"

namespace unlha32 {

bool CommandLine::parse(const char *text, CommandLine &out)
{
    out = CommandLine{};
    if (!text)
        return false;
    std::vector<std::pair<std::string, bool>> words; // the word, and whether any part of it was quoted
    const char *p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        std::string word;
        bool quoted = false;
        bool inQuotes = false;
        // A quote may open or close mid-word, so a"b c"d is the one word ab cd.
        while (*p != '\0' && (inQuotes || (*p != ' ' && *p != '\t'))) {
            if (*p == '"') {
                inQuotes = !inQuotes;
                quoted = true;
            } else {
                word += *p;
            }
            ++p;
        }
        if (inQuotes)
            return false;
        words.emplace_back(std::move(word), quoted);
    }
    if (words.empty())
        return false;
    out.command = words.front().first;
    for (size_t i = 1; i < words.size(); ++i) {
        // Quoting any part makes the word an argument, so "-x" in quotes can name a file that
        // starts with a dash.
        if (!words[i].second && !words[i].first.empty() && words[i].first[0] == '-')
            out.switches.push_back(words[i].first);
        else
            out.arguments.push_back(words[i].first);
    }
    return true;
}

} // namespace unlha32
