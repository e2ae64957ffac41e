/*
 * Checks the bilingual error-message table against a tab-separated data file, pins a few exact
 * texts, and checks the process-wide error number. loadRows reads number, English and Persian
 * columns from error_texts.tsv under ZERDA_TEST_DATA, turning the escape backslash-r into a
 * carriage return and converting UTF-8 to UTF-16, so comparisons are exact down to trailing
 * blanks. Unknown numbers must read UNKNOWN ERROR in English and share the Persian text of error
 * 16.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/devices/ErrorTable.h"
#include "platform/TextCodec.h"

using namespace zerda;

namespace {

// A "\r" in the table file stands for a carriage return.
std::string unescape(const std::string& s) {
    std::string out;
    // Only a backslash directly followed by r is replaced; a trailing backslash or any other
    // escape is copied as it stands.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'r') {
            out.push_back('\r');
            // Skips the r already consumed.
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

struct Row {
    int number;
    std::u16string english, persian;
};

// The rows of error_texts.tsv in the test data folder (ZERDA_TEST_DATA); none without it.
std::vector<Row> loadRows() {
    const char* data = std::getenv("ZERDA_TEST_DATA");
    if (data == nullptr) return {};
    std::ifstream in(std::string(data) + "/error_texts.tsv");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with # are comments in the data file.
        if (line.empty() || line[0] == '#') continue;
        // a is the first tab and b the second; the Persian column runs from b to the end of the
        // line, and stoi throws if the first column is not a number.
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        rows.push_back({std::stoi(line.substr(0, a)),
                        text::utf8ToUtf16(unescape(line.substr(a + 1, b - a - 1))),
                        text::utf8ToUtf16(unescape(line.substr(b + 1)))});
    }
    return rows;
}

TEST(ErrorTable, EveryRowInBothLanguages) {
    const auto rows = loadRows();
    // Fails rather than passing vacuously when the variable is unset or the file is missing or
    // empty.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        EXPECT_EQ(errorDescription(row.number, Language::English), row.english) << row.number;
        EXPECT_EQ(errorDescription(row.number, Language::Persian), row.persian) << row.number;
        EXPECT_TRUE(isKnownError(row.number));
    }
}

TEST(ErrorTable, ExactTextDetails) {
    // The two trailing blanks are part of the expected text.
    EXPECT_EQ(errorDescription(53, Language::English), u"Lock is not configured for Web  ");
    const auto disabled = errorDescription(13, Language::English);
    // The error 13 text holds a real carriage return and no backslash, so the table stores the
    // character, not the escape.
    EXPECT_NE(disabled.find(u'\r'), std::u16string_view::npos);
    EXPECT_EQ(disabled.find(u'\\'), std::u16string_view::npos);
    // Arabic letter forms (kaf U+0643, yeh U+064A), not the Persian ones.
    EXPECT_NE(errorDescription(0, Language::Persian).find(u'\u064A'), std::u16string_view::npos);
}

TEST(ErrorTable, UnknownNumbersDescribeAsError16) {
    for (int n : {7, 9, 20, 52, 54, 133, 255}) {
        EXPECT_FALSE(isKnownError(n)) << n;
        EXPECT_EQ(errorDescription(n, Language::English), u"UNKNOWN ERROR") << n;
        EXPECT_EQ(errorDescription(n, Language::Persian), errorDescription(16, Language::Persian));
    }
}

// Expects the number to be 0 when the test starts, and sets it back to 0 at the end so later tests
// start the same way.
TEST(ErrorNumber, StartsAtZeroAndReadingLeavesIt) {
    EXPECT_EQ(errNo(), 0);
    EXPECT_EQ(errorDescription(errNo(), Language::English), u"OK");
    setErrNo(12);
    EXPECT_EQ(errorDescription(errNo(), Language::English), u"Invalid VID or Password");
    // Asking twice shows that describing the number does not clear it.
    EXPECT_EQ(errorDescription(errNo(), Language::English), u"Invalid VID or Password");
    EXPECT_EQ(errNo(), 12);
    setErrNo(0);
}

}  // namespace
