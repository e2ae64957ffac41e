// The data editor's buffer and the partition arithmetic of the permission page.
#include <gtest/gtest.h>

#include "builder/model/DataEditor.h"
#include "builder/model/DataSection.h"
#include "tests/support/TempDir.h"

namespace zerda::builder {
namespace {

// Each cell edit returns the text the cell should show. A value that does not fit in a byte stores
// 0, so hex "1FF" shows "00" and decimal "300" shows "0".
TEST(DataEditor, CellEditsOutOfRangeStoreZero) {
    DataEditor e;
    EXPECT_EQ(e.EditHex(3, u"1FF"), u"00");
    EXPECT_EQ(e.bytes()[3], 0);
    EXPECT_EQ(e.EditHex(4, u"a5"), u"A5");
    EXPECT_EQ(e.bytes()[4], 0xA5);
    EXPECT_EQ(e.EditDecimal(5, u"300"), u"0");
    EXPECT_EQ(e.bytes()[5], 0);
    EXPECT_EQ(e.EditDecimal(6, u" 65 "), u"65");
    EXPECT_EQ(e.bytes()[6], 65);
    // An empty character edit stores a space, 0x20.
    e.EditCharacter(7, u"");
    EXPECT_EQ(e.bytes()[7], 0x20);
    // 'g' is refused by the hex key filter, while key code 8 passes the decimal filter.
    EXPECT_FALSE(DataEditor::acceptsHexKey(u'g'));
    EXPECT_TRUE(DataEditor::acceptsDecimalKey(8));
}

// FillWithAnswer sets all 32 bytes from one answer. "#n" gives byte n, an out-of-range n gives 0,
// other text gives its first character, and "#6#5" reads as 65.
TEST(DataEditor, FillAnswers) {
    struct Case {
        std::u16string answer;
        uint8_t byte;
    };
    for (const Case& c :
         {Case{u"#65", 65}, Case{u"#300", 0}, Case{u"xyz", 'x'}, Case{u"#6#5", 65}}) {
        DataEditor e;
        e.FillWithAnswer(c.answer);
        std::array<uint8_t, 32> expected;
        expected.fill(c.byte);
        EXPECT_EQ(e.bytes(), expected) << toUtf8(c.answer);
    }
    DataEditor e;
    e.EditHex(0, u"41");
    // An empty answer leaves the buffer as it was.
    e.FillWithAnswer(u"");
    EXPECT_EQ(e.bytes()[0], 0x41) << "an empty answer changes nothing";
}

// The string, hex and cell views all render the same 32 bytes. EditString pads with spaces, which
// shows as the 20 after "Hello".
TEST(DataEditor, ViewsShowTheSameBytes) {
    DataEditor e;
    e.EditString(u"Hello");
    EXPECT_EQ(e.stringText().substr(0, 6), u"Hello ");
    EXPECT_EQ(e.Hex().substr(0, 12), u"48656C6C6F20");
    EXPECT_EQ(e.cellText(DataView::Decimal, 1), u"101");
    EXPECT_EQ(e.cellText(DataView::Hexadecimal, 1), u"65");
    EXPECT_EQ(e.cellText(DataView::Character, 1), u"e");
    // byteIndex counts rows and columns from 1: row 4, column 8 gives (4-1)*8 + (8-1) = 31. Column
    // 0 holds no byte and gives -1.
    EXPECT_EQ(DataEditor::byteIndex(4, 8), 31);
    EXPECT_EQ(DataEditor::byteIndex(0, 3), -1);
    // Headers are zero-based, so column 8 is labelled 07.
    EXPECT_EQ(DataEditor::header(8), u"07");
}

// A data file shorter than 32 bytes is refused, and the buffer keeps its spaces. A longer file
// loads, and a save writes exactly 32 bytes and makes that path the editor's file name.
TEST(DataEditor, DataFiles) {
    testing::TempDir dir;
    testing::TempDir::write(dir.file("short.txt"), "0123456789");
    testing::TempDir::write(dir.file("long.txt"), std::string(40, 'z'));
    DataEditor e;
    EXPECT_FALSE(e.LoadFile(dir.file("short.txt")));
    EXPECT_EQ(e.bytes()[0], 0x20);
    ASSERT_TRUE(e.LoadFile(dir.file("long.txt")));
    EXPECT_EQ(e.bytes()[31], 'z');
    ASSERT_TRUE(e.SaveFile(dir.file("out.txt")));
    EXPECT_EQ(testing::TempDir::read(dir.file("out.txt")), std::string(32, 'z'));
    EXPECT_EQ(e.fileName(), dir.file("out.txt"));
}

// partitionLayout turns two size codes into start offsets within the 32-byte area, and chartSlices
// gives one value per partition. Code 3 is 8 bytes, 4 is 16 and 5 is all 32.
TEST(PartitionLayout, PositionsAndSlices) {
    struct Case {
        int s1, s2;
        std::array<std::optional<size_t>, 4> positions;
        size_t third;
        std::vector<size_t> slices;
    };
    // With codes 4 and 5 the second partition is cut to the 16 bytes left, and with 5 first
    // nothing remains for the others. With 3 and 4 the remainder, 32 - 8 - 16 = 8, becomes
    // partition three.
    const Case cases[] = {
        {4, 4, {0, 16, 32, std::nullopt}, 0, {16, 16}},
        {3, 4, {0, 8, 24, 32}, 8, {8, 16, 8}},
        {5, 3, {0, 32, std::nullopt, std::nullopt}, 0, {32}},
        {4, 5, {0, 16, 32, std::nullopt}, 0, {16, 16}},
    };
    for (const Case& c : cases) {
        const PartitionLayout l = partitionLayout(c.s1, c.s2);
        EXPECT_EQ(l.positions, c.positions);
        EXPECT_EQ(l.partition3Size, c.third);
        std::vector<size_t> values;
        for (const ChartSlice& s : chartSlices(l, {PartitionRecord{0, 1, 2}, {}, {}})) {
            values.push_back(s.value);
        }
        EXPECT_EQ(values, c.slices);
    }
    // The label is the partition number followed by the record's second and third fields as R and
    // W.
    EXPECT_EQ(chartSlices(partitionLayout(3, 4), {PartitionRecord{0, 1, 2}, {}, {}})[0].label,
              u"1(R:1,W:2)");
}

// dataPlan splits the 32 bytes into segments of start, length and a flag. It returns nothing for
// an invalid pair, such as a zero first size code or size code 9.
TEST(DataPlan, SegmentsByPartition) {
    const PartitionRecord p8{3, 0, 1}, p16user{4, 3, 3}, whole{5, 3, 0}, none{0, 0, 0};
    using Plan = std::vector<DataSegment>;
    EXPECT_EQ(*dataPlan(p8, p16user, true, true),
              (Plan{{0, 8, false}, {8, 16, true}, {24, 8, false}}));
    EXPECT_EQ(*dataPlan(p8, p16user, false, true),
              (Plan{{0, 8, false}, {8, 16, true}, {24, 8, false}}));
    EXPECT_EQ(*dataPlan(whole, none, true, true), (Plan{{0, 32, false}}));
    // With the third argument false the whole-area segment's flag becomes true, while the split
    // plan above is the same for both values.
    EXPECT_EQ(*dataPlan(whole, none, false, true), (Plan{{0, 32, true}}));
    EXPECT_EQ(*dataPlan(p8, PartitionRecord{5, 0, 3}, true, true),
              (Plan{{0, 8, false}, {8, 24, true}}));
    EXPECT_FALSE(dataPlan(none, p8, true, true));
    EXPECT_FALSE(dataPlan(p8, PartitionRecord{9, 0, 0}, true, true));
    // With the fourth argument false, even an all-zero pair gives one 32-byte segment, although a
    // zero first partition fails above when it is true.
    EXPECT_EQ(*dataPlan(none, none, true, false), (Plan{{0, 32, false}}))
        << "a fresh token's table";
}

}  // namespace
}  // namespace zerda::builder
