// Roff from the App: synopsis lines, option items, and the text of descriptions.
#include "manual/ManualPage.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "commands/HelpFormatter.h"

namespace talvxml::cli {

namespace {

// The underscore counts as part of a word, so a metavariable is not found inside a longer name
// joined by one. The cast is needed because isalnum is undefined for negative char values.
bool IsWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// An option's name as typed: "-j", "--dry-run", "-print0".
bool IsOptionName(std::string_view word) {
    if (word.size() < 2 || word[0] != '-') return false;
    // Drops one dash or two. A bare "--" leaves an empty name and "---x" leaves "-x"; the next
    // line refuses both.
    const std::string_view name = word.substr(word[1] == '-' ? 2 : 1);
    if (name.empty() || std::isalnum(static_cast<unsigned char>(name[0])) == 0) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
    });
}

// A word of capitals and digits: a metavariable of a usage form.
bool IsCapitals(std::string_view word) {
    // all_of is true for an empty range, so the empty word is refused first.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Backslashes and dashes as roff prints them as they are.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// Takes plain text, since text that is already escaped would be escaped twice. The closing \fR
// goes back to roman and not to the font before, so these pieces must not be nested.
std::string Bold(std::string_view text) {
    return "\\fB" + Escaped(text) + "\\fR";
}

std::string Italic(std::string_view text) {
    return "\\fI" + Escaped(text) + "\\fR";
}

// One word of a description: its option name bold, its metavariables italic.
std::string RoffWord(std::string_view word, const std::vector<std::string>& metavariables) {
    // Punctuation around the word stays out of the font change: "(--batch)," is taken as "(",
    // "--batch" and "),". A word of closing marks alone, such as "...", leaves an empty core and
    // is added whole at the end.
    std::size_t begin = 0;
    std::size_t end = word.size();
    const std::string_view opening = "('\"";
    const std::string_view closing = ",.;:)'\"?";
    while (begin < end && opening.find(word[begin]) != std::string_view::npos) ++begin;
    while (end > begin && closing.find(word[end - 1]) != std::string_view::npos) --end;
    const std::string_view core = word.substr(begin, end - begin);
    std::string out(word.substr(0, begin));
    if (IsOptionName(core)) {
        out += Bold(core);
    } else {
        // Metavariables as whole words inside it: "OUTROOT/<name>/TALVXML.xml".
        std::size_t at = 0;
        // Each pass takes either a whole run of word characters or one other character, so `at`
        // moves on every time. Comparing whole runs keeps ROOT from matching inside OUTROOT.
        while (at < core.size()) {
            std::size_t next = at;
            while (next < core.size() && IsWordCharacter(core[next])) ++next;
            if (next > at) {
                const std::string_view name = core.substr(at, next - at);
                const bool meta = std::find(metavariables.begin(), metavariables.end(), name) !=
                                  metavariables.end();
                out += meta ? Italic(name) : Escaped(name);
                at = next;
            } else {
                out += Escaped(core.substr(at, 1));
                ++at;
            }
        }
        // Hyphens in prose stay hyphens.
        std::string prose;
        // Escaped has turned each dash into "\-", and this turns it back where a word character
        // stands on both sides: "part\-file" becomes "part-file", while "a\-\-b" stays as it is.
        // Option names took the other branch and keep their "\-", which prints as a real minus.
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out.compare(i, 2, "\\-") == 0 && i > 0 && i + 2 < out.size() &&
                IsWordCharacter(out[i - 1]) && IsWordCharacter(out[i + 2])) {
                prose += '-';
                ++i;
            } else {
                prose += out[i];
            }
        }
        out = prose;
    }
    out += Escaped(word.substr(end));
    return out;
}

// One usage form: the command's path in bold, option names bold, metavariables italic.
std::string SynopsisLine(const std::string& path, const std::string& form) {
    std::string line = Bold(path);
    std::size_t from = 0;
    while (from < form.size()) {
        std::size_t end = form.find(' ', from);
        if (end == std::string::npos) end = form.size();
        std::string_view word(form.data() + from, end - from);
        from = end + 1;
        std::string pre;
        std::string post;
        while (!word.empty() && word.front() == '[') {
            pre += '[';
            word.remove_prefix(1);
        }
        // The dots come off before the brackets because they stand outside them: "N]..." gives the
        // core N and the tail "]...". Brackets are then inserted in front of the dots to keep that
        // order. The length check leaves a lone "..." as the word itself.
        if (word.size() > 3 && word.substr(word.size() - 3) == "...") {
            post = "...";
            word.remove_suffix(3);
        }
        while (!word.empty() && word.back() == ']') {
            post.insert(0, "]");
            word.remove_suffix(1);
        }
        std::string core;
        if (IsOptionName(word)) {
            core = Bold(word);
        } else if (IsCapitals(word)) {
            core = Italic(word);
        } else {
            core = Escaped(word);
        }
        line += ' ';
        line += pre;
        line += core;
        line += post;
    }
    return line + "\n";
}

} // namespace

std::vector<std::string> MetavariablesOf(const CLI::App& command) {
    std::vector<std::string> names;
    // Keeps the order of first appearance and drops repeats. Empty names are skipped, so the loop
    // over the forms may call it at every character that is not a capital or digit.
    const auto add = [&names](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    };
    for (const CLI::Option* option : command.get_options()) {
        add(option->get_positional() ? option->get_name() : Metavariable(*option));
    }
    // And the capitals of its forms: "ROOT" of "--batch ROOT OUTROOT [OPTIONS]".
    for (const std::string& form : UsageForms(command)) {
        std::string word;
        // The added space ends the last word; without it the OUTROOT of "ROOT OUTROOT" would never
        // be added.
        for (const char c : form + " ") {
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                word += c;
                continue;
            }
            // OPTIONS stands for the option list in a form and is not the name of a value.
            if (word != "OPTIONS") add(word);
            word.clear();
        }
    }
    return names;
}

std::string RoffText(std::string_view text, const std::vector<std::string>& metavariables) {
    std::string out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(' ', from);
        if (end == std::string_view::npos) end = text.size();
        if (!out.empty()) out += ' ';
        out += RoffWord(text.substr(from, end - from), metavariables);
        from = end + 1;
    }
    // Roff reads a line that begins with a dot or an apostrophe as a request, so a description
    // starting with 'auto' in quotes would vanish. The zero-width \& in front makes it text.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string ManualSynopsis(const CLI::App& command) {
    std::vector<std::string> lines;
    const auto add = [&lines](const CLI::App& of) {
        for (const std::string& form : UsageForms(of)) {
            lines.push_back(SynopsisLine(CommandPath(of), form));
        }
    };
    // Only the program itself has no parent. Its page lists the forms of every command first and
    // then its own.
    if (command.get_parent() == nullptr) {
        for (const CLI::App* sub : command.get_subcommands({})) add(*sub);
    }
    add(command);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Roff would otherwise fill the forms into one running paragraph.
        if (i > 0) out += ".br\n";
        out += lines[i];
    }
    return out;
}

std::string ManualOptions(const CLI::App& command) {
    // Gathered from the whole command, so one option's description may name another's metavariable
    // and still get it in italics.
    const std::vector<std::string> metavariables = MetavariablesOf(command);
    std::string out;
    bool first = true;
    for (const auto& [group, options] : OptionGroups(command)) {
        // The first group gets no subheading and stands directly under whatever the page has
        // before its @OPTIONS@ line.
        if (!first) out += ".SS \"" + group + "\"\n";
        first = false;
        for (const CLI::Option* option : options) {
            std::string names;
            for (const std::string& name : option->get_snames()) {
                names += (names.empty() ? "" : ", ") + Bold("-" + name);
            }
            for (const std::string& name : option->get_lnames()) {
                names += (names.empty() ? "" : ", ") + Bold("--" + name);
            }
            const std::string metavariable = Metavariable(*option);
            if (!metavariable.empty()) names += " " + Italic(metavariable);
            // .TP takes the next line as the item's tag and what follows as its indented text, so
            // the names must stay on one line.
            out += ".TP\n" + names + "\n" + RoffText(option->get_description(), metavariables);
            if (!out.empty() && out.back() != '.') out += '.';
            out += '\n';
        }
    }
    return out;
}

// Copies the page line by line. The two block marks count only when they are the entire line, so a
// trailing space or carriage return leaves them as text. Generated blocks are added as they are,
// without a search for the version mark. Every copied line ends in a newline, even if the page's
// last one had none.
std::string FillManualPage(std::string_view page, const CLI::App& command,
                           std::string_view version) {
    std::string out;
    std::size_t from = 0;
    bool synopsis = false;
    bool options = false;
    while (from < page.size()) {
        std::size_t end = page.find('\n', from);
        if (end == std::string_view::npos) end = page.size();
        std::string line(page.substr(from, end - from));
        from = end + 1;
        if (line == "@SYNOPSIS@") {
            out += ManualSynopsis(command);
            synopsis = true;
            continue;
        }
        if (line == "@OPTIONS@") {
            out += ManualOptions(command);
            options = true;
            continue;
        }
        // 17 is the length of "@PROJECT_VERSION@". The search starts again from the front of the
        // line after each replacement, so `version` must not contain the mark itself, or the loop
        // would not end.
        for (std::size_t at; (at = line.find("@PROJECT_VERSION@")) != std::string::npos;) {
            line.replace(at, 17, version);
        }
        out += line + "\n";
    }
    // Both marks are required, so a template that lost one fails instead of giving a page without
    // its synopsis or options.
    if (!synopsis || !options) {
        throw std::runtime_error("the page has no line @SYNOPSIS@ or no line @OPTIONS@");
    }
    return out;
}

} // namespace talvxml::cli
