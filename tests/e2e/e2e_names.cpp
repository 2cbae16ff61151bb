// The named values as the sources and the manual hold them: the manual's
// lists of names against the values' table, and the worksheet's cell map
// read by the worksheet alone.
#include "steps.h"
#include "util.h"

#include "chain/value_table.h"
#include "cli/values.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// The paragraph of the manual's entry that starts with head, up to the
// next entry.
std::string names_entry(const std::string &page, const std::string &head) {
    const std::size_t at = page.find(".TP\n" + head);
    if (at == std::string::npos) return "";
    const std::size_t end = page.find("\n.TP\n", at + 4);
    return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The words set in bold in a roff paragraph, font changes taken out: each
// argument of .B, .BR and .RB alone, those of .BI and .IB run together
// (".BI d N .ein" is dN.ein).
std::vector<std::string> names_bold(const std::string &para) {
    std::vector<std::string> words;
    std::istringstream in(para);
    const std::regex font(R"(\\f[BIRP])");
    for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        std::string macro;
        w >> macro;
        if (macro != ".B" && macro != ".BR" && macro != ".RB" && macro != ".BI" && macro != ".IB")
            continue;
        std::vector<std::string> args;
        for (std::string a; w >> std::ws && !w.eof();) {
            if (w.peek() == '"') {
                w.get();
                std::getline(w, a, '"');
            } else {
                w >> a;
            }
            args.push_back(std::regex_replace(a, font, ""));
        }
        if (macro == ".BI" || macro == ".IB") {
            std::string all;
            for (const std::string &a : args)
                all += a;
            words.push_back(all);
        } else {
            words.insert(words.end(), args.begin(), args.end());
        }
    }
    return words;
}

// The value names among a paragraph's bold words; pattern's group 1 is the
// name.
std::set<std::string> names_in(const std::string &para, const std::regex &pattern) {
    std::set<std::string> s;
    for (const std::string &w : names_bold(para)) {
        std::smatch m;
        if (std::regex_search(w, m, pattern)) s.insert(m[1]);
    }
    return s;
}

template <class names_list> std::set<std::string> names_set(const names_list &names) {
    return std::set<std::string>(names.begin(), names.end());
}

// Each option's entry names exactly the values its reader takes, as the
// values' table spells them.
TEST(Names, TheManualListsTheNamesEachOptionTakes) {
    const std::string page = slurp(DELVARON_SOURCE "/doc/delvaron.1.in");
    const std::regex value(R"(^(id|(?:in|dN|all)\.[a-z_]+)\b)");
    std::set<std::string> checks;
    for (value_kind k : figures)
        checks.insert(value_of(k)->name);
    const struct {
        const char *head;
        std::set<std::string> want;
        bool condition;
    } cases[] = {
        {".BI \\-\\-set ", names_set(set_names), false},
        {".BI \\-\\-sweep ", names_set(sweep_names), false},
        {".BI \\-\\-tolerance ", names_set(tolerance_names), false},
        {".BI \\-\\-check ", checks, true},
    };
    for (const auto &c : cases) {
        const std::string para = names_entry(page, c.head);
        ASSERT_FALSE(para.empty()) << c.head << " has no entry";
        const std::set<std::string> got =
            c.condition ? names_in(para, std::regex(R"(^([a-z_]+)[<>]=)")) : names_in(para, value);
        EXPECT_EQ(got, c.want) << c.head;
    }
}

// Where each value stands on the screen is the worksheet's: the program's
// other files name values by their kind and never include the cell map.
TEST(Names, OnlyTheWorksheetIncludesItsCellMap) {
    const fs::path src = DELVARON_SOURCE;
    const std::set<std::string> worksheet_files = {"chain/sheet.cpp", "formats/capture.cpp",
                                                   "chain/cells.h"};
    int looked = 0;
    for (const char *dir :
         {"app", "base", "chain", "formats", "files", "cli", "views", "platform", "kit"}) {
        ASSERT_TRUE(fs::is_directory(src / dir)) << dir;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(src / dir)) {
            const std::string ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string rel = fs::relative(e.path(), src).generic_string();
            ++looked;
            if (rel.starts_with("app/") || worksheet_files.count(rel)) continue;
            EXPECT_EQ(slurp(e.path()).find("\"chain/cells.h\""), std::string::npos)
                << rel << " includes the worksheet's cell map";
        }
    }
    EXPECT_GT(looked, 50);
}

} // namespace
