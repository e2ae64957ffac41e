// The recipe record: defaults, the permission text and the limits of its text fields.
#include <gtest/gtest.h>

#include "builder/model/TokenDetail.h"

namespace zerda::builder {
namespace {

// Reset puts partitions 1 and 2 back to {4,2,2} and the other fields to their defaults, but
// partition 3 keeps the value it was set to.
TEST(TokenDetail, ResetKeepsPartitionsThreeToFive) {
    TokenDetail d;
    d.SetPartition(3, {5, 1, 1});
    d.SetPartition(1, {3, 0, 0});
    d.SetUPWDmode(2);
    d.Reset();
    EXPECT_EQ(d.Partition(1), (PartitionRecord{4, 2, 2}));
    EXPECT_EQ(d.Partition(2), (PartitionRecord{4, 2, 2}));
    EXPECT_EQ(d.Partition(3), (PartitionRecord{5, 1, 1}));
    EXPECT_EQ(d.UPWDmode(), 0);
    EXPECT_EQ(d.VID(), u"0.0.0.0");
    EXPECT_EQ(d.DATA(), kSpaceData);
}

TEST(TokenDetail, PermissionTextFillsThreePartitions) {
    struct Case {
        std::u16string text;
        PartitionRecord p1, p2, p3;
    };
    // The text is read in groups of three, one group per partition; a fourth group is ignored. A
    // non-numeric value reads as 0, and missing values are 0.
    const Case cases[] = {
        {u"3.0.1.4.3.3", {3, 0, 1}, {4, 3, 3}, {0, 0, 0}},
        {u"5.2.2.5.1.1.4.3.3.9", {5, 2, 2}, {5, 1, 1}, {4, 3, 3}},
        {u"4.x.2", {4, 0, 2}, {0, 0, 0}, {0, 0, 0}},
        {u"", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TokenDetail d;
        d.SetPermissionText(c.text);
        EXPECT_EQ(d.Partition(1), c.p1);
        EXPECT_EQ(d.Partition(2), c.p2);
        EXPECT_EQ(d.Partition(3), c.p3);
    }
    TokenDetail d;
    d.SetPermissionText(u"3.0.1.4.3.3");
    EXPECT_EQ(d.PermissionText(), u"3.0.1.4.3.3");
}

// Setters cut text to its limit: VID loses everything after its fourth field, and a 70-character
// APWD is cut to kPasswordMaxLength.
TEST(TokenDetail, TextsAreCutToTheirLimits) {
    TokenDetail d;
    d.SetVID(u"123.123.123.123.9");
    EXPECT_EQ(d.VID(), u"123.123.123.123");
    d.SetAPWD(std::u16string(70, u'1'));
    EXPECT_EQ(d.APWD().size(), kPasswordMaxLength);
}

}  // namespace
}  // namespace zerda::builder
