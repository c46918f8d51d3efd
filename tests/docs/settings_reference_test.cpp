// docs/settings.md and the manual pages against the code: every setting of kSettingKeys with its
// type and default, and every subcommand of powerhunt-cli, so that neither can drift from the other.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "ui/console/subcommands.h"

namespace {

std::string ReadSource(const std::string& relative) {
    std::ifstream in(std::string(POWERHUNT_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream in(row);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) {
        size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

std::string Unquoted(const std::string& cell) {
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') return cell.substr(1, cell.size() - 2);
    return cell == "(empty)" ? "" : cell;
}

// The rows of the settings table, by key: type and default.
std::map<std::string, std::vector<std::string>> DocumentedSettings() {
    std::map<std::string, std::vector<std::string>> rows;
    std::stringstream in(ReadSource("docs/settings.md"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells = Cells(line);
        EXPECT_EQ(cells.size(), 5u) << line;
        std::string key = Unquoted(cells[0]);
        EXPECT_EQ(rows.count(key), 0u) << key << " is documented twice";
        rows[key] = cells;
    }
    return rows;
}

}  // namespace

TEST(SettingsReference, EveryKeyIsDocumentedWithItsDefault) {
    std::map<std::string, std::vector<std::string>> rows = DocumentedSettings();
    for (int i = 0; i < kSettingKeyCount; ++i) {
        const SettingKey& key = kSettingKeys[i];
        auto row = rows.find(key.key);
        if (row == rows.end()) {
            ADD_FAILURE() << key.key << " is missing from docs/settings.md; its row would start with | `" << key.key
                          << "` | " << (key.type == SettingType::Text ? "text, " + std::to_string(key.capacity - 1) : "integer")
                          << " | " << (*key.defaultValue ? "`" + std::string(key.defaultValue) + "`" : "(empty)") << " |";
            continue;
        }
        const std::vector<std::string>& cells = row->second;
        std::string type = key.type == SettingType::Text ? "text, " + std::to_string(key.capacity - 1) : "integer";
        EXPECT_EQ(cells[1], type) << key.key;
        EXPECT_EQ(Unquoted(cells[2]), key.defaultValue) << key.key;
        EXPECT_FALSE(cells[3].empty()) << key.key << " has no meaning";
        EXPECT_TRUE(cells[4] == "both" || cells[4] == "cli" || cells[4] == "desktop") << key.key << ": " << cells[4];
        rows.erase(row);
    }
    for (const auto& [key, cells] : rows) ADD_FAILURE() << key << " is documented but not in kSettingKeys";
}

TEST(SettingsReference, ManualPagesNameEverySettingAndSubcommand) {
    const std::string cli = ReadSource("data/man/powerhunt-cli.1"), gui = ReadSource("data/man/powerhunt.1");
    ASSERT_FALSE(cli.empty());
    ASSERT_FALSE(gui.empty());
    // Set in bold: a word of a .B, .BR or .BI line, or inline as \fBword\fR (a hyphen is \- in roff).
    auto named = [](const std::string& page, const std::string& word) {
        std::string roff;
        for (char c : word) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        if (page.find("\\fB" + roff + "\\f") != std::string::npos) return true;
        std::stringstream lines(page);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(".B", 0) != 0) continue;
            for (char& c : line)
                if (c == '"') c = ' ';
            std::stringstream words(line);
            for (std::string w; words >> w;)
                if (w == roff) return true;
        }
        return false;
    };
    for (int i = 0; i < kSettingKeyCount; ++i) {
        EXPECT_TRUE(named(cli, kSettingKeys[i].key)) << kSettingKeys[i].key << " is not in powerhunt-cli.1";
        EXPECT_TRUE(named(gui, kSettingKeys[i].key)) << kSettingKeys[i].key << " is not in powerhunt.1";
    }
    // The subcommands as --help lists them: the indented first words after "Subcommands:".
    std::stringstream help(HelpText());
    bool inList = false;
    int count = 0;
    for (std::string line; std::getline(help, line);) {
        if (line == "Subcommands:") {
            inList = true;
        } else if (inList && line.rfind("  ", 0) == 0) {
            std::string name = line.substr(2, line.find(' ', 2) - 2);
            EXPECT_TRUE(named(cli, name)) << "subcommand " << name << " is not in powerhunt-cli.1";
            ++count;
        }
    }
    EXPECT_GE(count, 10) << HelpText();
}
