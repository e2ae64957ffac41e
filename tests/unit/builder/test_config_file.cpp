// Recipe files: .zkf round trips with both passwords, operator-only neutral values, tampering,
// older documents with missing elements, and the outcomes of open and save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "builder/model/ConfigDocument.h"
#include "builder/model/ConfigEnvelope.h"
#include "builder/model/ConfigFile.h"
#include "core/devices/ErrorTable.h"
#include "tests/support/TempDir.h"

namespace zerda::builder {
namespace {

using testing::TempDir;

// This fixed recipe is the round-trip reference. It fills every field a later test compares,
// including two partitions, a user-chosen RSA key and a 64-digit DATA string, so a field lost by
// save or open shows up as a config() mismatch.
TokenConfig sampleConfig() {
    TokenConfig c;
    c.VID = u"12.34.56.78";
    c.CPWD = u"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1";
    c.APWD = u"65.66.67.0.0.0.0.0.0.0.0.0.0.0.0.0";
    c.DPWD = u"68.69.0.0.0.0.0.0.0.0.0.0.0.0.0.0";
    c.UPWD = u"49.50.51.52.0.0.0.0.0.0.0.0.0.0.0.0";
    c.UPWDmode = kPinSet;
    c.UKEYmode = kKeyRandom;
    c.DATA = u"48656C6C6F2020202020202020202020202020202020202020202020202020FF";
    c.Partition[0] = {kSizeCode8, kLevelEveryone, kLevelAdmin};
    c.Partition[1] = {kSizeCode16, kLevelEndUser, kLevelEndUser};
    c.RSAKeyLen = 1;
    c.RSAbyUser = true;
    return c;
}

class ConfigFileTest : public ::testing::Test {
  protected:
    // Builds the record a save starts from by loading the given recipe into a fresh TokenDetail,
    // since SaveConfigFile takes a TokenDetail rather than a TokenConfig.
    TokenDetail saved(const TokenConfig& c = sampleConfig()) {
        TokenDetail d;
        d.Load(c, false);
        return d;
    }
    // Each test gets its own scratch directory. Several tests check that it holds only what a save
    // was expected to write.
    TempDir dir_;
};

TEST_F(ConfigFileTest, ZkfRoundTripsWithEitherPassword) {
    const std::string path = dir_.file("recipe.zkf");
    // A .zkf save needs both passwords. They differ here so the two opens below can tell which one
    // matched.
    ASSERT_EQ(SaveConfigFile(path, u"supervisor-pass!", u"operator", saved()), err::Ok);

    TokenDetail sup;
    // Opening with the supervisor password loads the full record and keeps both passwords, so a
    // later save can seal the file with the same pair.
    EXPECT_EQ(OpenConfigFile(path, u"supervisor-pass!", sup), OpenOutcome::Supervisor);
    EXPECT_EQ(sup.config(), sampleConfig());
    EXPECT_FALSE(sup.OperatorOnly());
    EXPECT_EQ(sup.SupervisorPassword(), u"supervisor-pass!");
    EXPECT_EQ(sup.OperatorPassword(), u"operator");

    // The operator open still loads the real recipe into config(), but marks the record
    // operator-only and drops the supervisor password.
    TokenDetail op;
    EXPECT_EQ(OpenConfigFile(path, u"operator", op), OpenOutcome::Operator);
    EXPECT_EQ(op.config(), sampleConfig()) << "the programming sequence sees the real recipe";
    EXPECT_TRUE(op.OperatorOnly());
    EXPECT_EQ(op.SupervisorPassword(), u"");
    EXPECT_EQ(op.OperatorPassword(), u"operator");
}

// At operator level the accessors return neutral values and the setters do nothing, while config()
// still holds the recipe. Such a record cannot be saved in either format.
TEST_F(ConfigFileTest, OperatorLevelShowsNeutralValuesAndIgnoresWrites) {
    const std::string path = dir_.file("recipe.zkf");
    ASSERT_EQ(SaveConfigFile(path, u"sup", u"op", saved()), err::Ok);
    TokenDetail d;
    ASSERT_EQ(OpenConfigFile(path, u"op", d), OpenOutcome::Operator);

    // The neutral values are: VID as all-zero dotted fields, empty password and permission texts,
    // modes and key length of 0, DATA as 64 zero digits, and RSAbyUser true.
    EXPECT_EQ(d.VID(), u"0.0.0.0");
    for (const std::u16string& v : {d.CPWD(), d.APWD(), d.DPWD(), d.UPWD(), d.PermissionText()}) {
        EXPECT_EQ(v, u"");
    }
    EXPECT_EQ(d.UPWDmode(), 0);
    EXPECT_EQ(d.UKEYmode(), 0);
    EXPECT_EQ(d.RSAKeyLen(), 0);
    EXPECT_EQ(d.DATA(), std::u16string(64, u'0'));
    EXPECT_TRUE(d.RSAbyUser());

    // These setters are ignored at operator level, as the unchanged config() below shows.
    d.SetVID(u"9.9.9.9");
    d.SetAPWD(u"9");
    d.SetPermissionText(u"5.0.0");
    EXPECT_EQ(d.config(), sampleConfig());
    // The .xml save is refused with ConfigSave and the .zkf save with ConfigEncrypt, and the
    // refused .xml save leaves no file behind.
    EXPECT_EQ(SaveConfigFile(dir_.file("copy.xml"), u"", u"", d), err::ConfigSave);
    EXPECT_EQ(SaveConfigFile(dir_.file("copy.zkf"), u"a", u"b", d), err::ConfigEncrypt);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("copy.xml")));
}

// A failed open must not change the record it was given, but it must drop the passwords the record
// kept from before.
TEST_F(ConfigFileTest, WrongPasswordLeavesTheRecordAndClearsKeptPasswords) {
    const std::string path = dir_.file("recipe.zkf");
    ASSERT_EQ(SaveConfigFile(path, u"Secret", u"other", saved()), err::Ok);
    TokenDetail d;
    d.SetVID(u"5.5.5.5");
    d.SetFilePasswords(u"old-sup", u"old-op");
    const TokenConfig before = d.config();
    // Matching is exact: a case difference, a trailing space, an empty string and a prefix of the
    // operator password all fail.
    for (std::u16string_view pwd : {u"secret", u"Secret ", u"", u"othe"}) {
        EXPECT_EQ(OpenConfigFile(path, pwd, d), OpenOutcome::WrongPassword);
    }
    EXPECT_EQ(d.config(), before);
    EXPECT_EQ(d.SupervisorPassword(), u"");
    EXPECT_EQ(d.OperatorPassword(), u"");
}

// Sixteen characters are accepted for both passwords, and the upper-case .ZKF extension is still
// treated as a sealed file.
TEST_F(ConfigFileTest, SixteenCharacterPasswordsSurvive) {
    const std::string path = dir_.file("long.ZKF");
    ASSERT_EQ(SaveConfigFile(path, u"ABCDEFGHIJKLMNOP", u"0123456789abcdef", saved()), err::Ok);
    TokenDetail d;
    EXPECT_EQ(OpenConfigFile(path, u"0123456789abcdef", d), OpenOutcome::Operator);
    EXPECT_EQ(OpenConfigFile(path, u"ABCDEFGHIJKLMNOP", d), OpenOutcome::Supervisor);
}

TEST_F(ConfigFileTest, TwoSavesDifferAndBothOpen) {
    const std::string a = dir_.file("a.zkf"), b = dir_.file("b.zkf");
    ASSERT_EQ(SaveConfigFile(a, u"s", u"o", saved()), err::Ok);
    ASSERT_EQ(SaveConfigFile(b, u"s", u"o", saved()), err::Ok);
    // Two saves of the same record with the same passwords give different bytes yet open to equal
    // records, so sealing is not a fixed function of record and passwords.
    EXPECT_NE(TempDir::read(a), TempDir::read(b));
    TokenDetail d1, d2;
    EXPECT_EQ(OpenConfigFile(a, u"s", d1), OpenOutcome::Supervisor);
    EXPECT_EQ(OpenConfigFile(b, u"s", d2), OpenOutcome::Supervisor);
    EXPECT_EQ(d1.config(), d2.config());
}

// An envelope sealed with two empty passwords opens with an empty password at supervisor level.
// The record cannot be saved as .zkf again, because that save refuses empty passwords.
TEST_F(ConfigFileTest, OlderFilesWithoutPasswordsStillOpen) {
    const std::vector<uint8_t> sealed =
        sealEnvelope(serializeDocument(sampleConfig(), u"", false), "", "");
    TempDir::write(dir_.file("old.zkf"), std::string(sealed.begin(), sealed.end()));
    TokenDetail d;
    EXPECT_EQ(OpenConfigFile(dir_.file("old.zkf"), u"", d), OpenOutcome::Supervisor);
    EXPECT_EQ(d.config(), sampleConfig());
    EXPECT_EQ(SaveConfigFile(dir_.file("old.zkf"), d.SupervisorPassword(), d.OperatorPassword(), d),
              err::ConfigEncrypt)
        << "saved again only with passwords";
}

TEST_F(ConfigFileTest, TamperingWithTheSignatureFailsTheOpen) {
    const std::string path = dir_.file("recipe.zkf");
    ASSERT_EQ(SaveConfigFile(path, u"s", u"o", saved()), err::Ok);
    std::string bytes = TempDir::read(path);
    // The byte kTrailerSize + 40 from the end lies before the trailer. Flipping one bit there
    // makes the open report Failure, not WrongPassword.
    bytes[bytes.size() - kTrailerSize - 40] ^= 0x01;
    TempDir::write(path, bytes);
    TokenDetail d;
    EXPECT_EQ(OpenConfigFile(path, u"s", d), OpenOutcome::Failure);
}

// openEnvelope alone does not reject a changed body byte: it still succeeds, and only the flipped
// position differs, so the change does not spread to other bytes.
TEST(ConfigEnvelope, ABodyByteChangesTheDocumentOnlyThere) {
    const std::string body = "<ZERDA_TOKEN Version=\"08.1.0.0\"/>";
    std::vector<uint8_t> sealed = sealEnvelope(body, "s", "o");
    sealed[5] ^= 0x40;
    const auto opened =
        openEnvelope(std::string_view(reinterpret_cast<char*>(sealed.data()), sealed.size()));
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->body.size(), body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (i == 5)
            EXPECT_NE(opened->body[i], body[i]);
        else
            EXPECT_EQ(opened->body[i], body[i]) << i;
    }
}

TEST(ConfigEnvelope, CipherPrimitivesInvert) {
    // nibbleSwap exchanges the two halves of a byte. decipherByte undoes encipherByte for the same
    // position and mask, including a position above 255.
    EXPECT_EQ(nibbleSwap(0x5A), 0xA5);
    for (unsigned x : {0u, 0x5Au, 0xFFu})
        for (unsigned i : {0u, 1u, 300u})
            EXPECT_EQ(decipherByte(encipherByte(x, i, 0x3C), i, 0x3C), x);
}

// Every malformed input gives Failure and leaves the record's VID as it was. The cases are a
// truncated envelope, a wrong length byte, non-XML text, a wrong root, a wrong version, no
// CodeSection, a DTD with an entity, and a document past kMaxConfigFileSize.
TEST_F(ConfigFileTest, BrokenFilesFailWithoutTouchingTheRecord) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string good = [&] {
        SaveConfigFile(dir_.file("good.zkf"), u"s", u"o", saved());
        return TempDir::read(dir_.file("good.zkf"));
    }();
    std::string badLength = good;
    // Replaces the last byte with the value 7 enciphered at position 1 under kLengthMask, so the
    // length the envelope decodes no longer fits the file.
    badLength.back() = static_cast<char>(encipherByte(7, 1, kLengthMask));
    const Case cases[] = {
        {"short.zkf", good.substr(good.size() - 100)},
        {"badlength.zkf", badLength},
        {"notxml.xml", "this is not a document"},
        {"noroot.xml", "<OTHER Version=\"08.1.0.0\"><CodeSection/></OTHER>"},
        {"version.xml", "<ZERDA_TOKEN Version=\"08.2.0.0\"><CodeSection/></ZERDA_TOKEN>"},
        {"nocode.xml", "<ZERDA_TOKEN Version=\"08.1.0.0\"/>"},
        {"dtd.xml",
         "<!DOCTYPE ZERDA_TOKEN [<!ENTITY x \"1.2.3.4\">]>"
         "<ZERDA_TOKEN Version=\"08.1.0.0\"><CodeSection><VID VALUE=\"&x;\"/></CodeSection>"
         "</ZERDA_TOKEN>"},
        {"huge.xml", "<ZERDA_TOKEN Version=\"08.1.0.0\"><CodeSection/>" +
                         std::string(kMaxConfigFileSize, ' ') + "</ZERDA_TOKEN>"},
    };
    for (const Case& c : cases) {
        TempDir::write(dir_.file(c.name), c.bytes);
        TokenDetail d;
        d.SetVID(u"7.7.7.7");
        // The DTD case fails even though its entity would expand to a valid VID.
        EXPECT_EQ(OpenConfigFile(dir_.file(c.name), u"s", d), OpenOutcome::Failure) << c.name;
        EXPECT_EQ(d.VID(), u"7.7.7.7") << c.name;
    }
    TokenDetail d;
    EXPECT_EQ(OpenConfigFile(dir_.file("missing.zkf"), u"s", d), OpenOutcome::Failure);
    // The .txt path was never written, yet it reports WrongPassword while the missing .zkf reports
    // Failure, so an unknown extension decides the outcome whether or not the file exists.
    EXPECT_EQ(OpenConfigFile(dir_.file("good.txt"), u"s", d), OpenOutcome::WrongPassword);
}

// A plain document with only some CodeSection elements opens at supervisor level. Missing elements
// take defaults and unreadable values read as 0 or false. With no DataSection, DATA keeps the
// value the record held, which is why DATA is set first.
TEST_F(ConfigFileTest, OlderDocumentsTakeTheDefaultsOfMissingElements) {
    TempDir::write(dir_.file("old.xml"),
                   "<?xml version=\"1.0\"?>\n<ZERDA_TOKEN Version=\"08.1.0.0\">\n"
                   "  <CodeSection><VID VALUE=\"1.2.3.4\"/><APWD/><UPWDmode VALUE=\"x\"/>"
                   "<RSAKeyLen VALUE=\"2\"/><RSAbyUser VALUE=\"yes\"/></CodeSection>\n"
                   "</ZERDA_TOKEN>\n");
    TokenDetail d;
    d.SetDATA(u"AB");
    ASSERT_EQ(OpenConfigFile(dir_.file("old.xml"), u"", d), OpenOutcome::Supervisor);
    const TokenConfig& c = d.config();
    EXPECT_EQ(c.VID, u"1.2.3.4");
    EXPECT_EQ(c.CPWD, kEmptyPin);
    EXPECT_EQ(c.APWD, u"") << "an element without VALUE reads as empty";
    EXPECT_EQ(c.UPWDmode, 0);
    // The defaults 85 and 80 decode as 1*64 + 1*16 + 5 and 1*64 + 1*16 + 0, giving {5,1,1} and
    // {0,1,1}.
    EXPECT_EQ(c.Partition[0], (PartitionRecord{5, 1, 1})) << "EAT1 missing: 85";
    EXPECT_EQ(c.Partition[1], (PartitionRecord{0, 1, 1})) << "EAT2 missing: 80";
    EXPECT_EQ(c.RSAKeyLen, 2);
    EXPECT_FALSE(c.RSAbyUser);
    EXPECT_EQ(c.DATA, u"AB") << "no DataSection: DATA keeps its value";
    EXPECT_EQ(d.SupervisorPassword(), u"");
    EXPECT_EQ(d.OperatorPassword(), u"");
}

TEST_F(ConfigFileTest, PermissionBytesKeepTheFileOrder) {
    // A file permission byte is the record's second field times 64, plus its third field times 16,
    // plus its size code. For example, {4,2,1} packs to 148.
    EXPECT_EQ(filePermissionByte({kSizeCode16, 2, 1}), 2 * 64 + 1 * 16 + 4);
    EXPECT_EQ(fromFilePermissionByte(2 * 64 + 1 * 16 + 4), (PartitionRecord{4, 2, 1}));
    // In the sample, Partition[0] packs to 19 = 0*64 + 1*16 + 3 and Partition[1] to 244 = 3*64 +
    // 3*16 + 4, so kSizeCode8 is written as 3 and kSizeCode16 as 4.
    const std::string doc = serializeDocument(sampleConfig(), u"", false);
    EXPECT_NE(doc.find("<EAT1 VALUE=\"19\"/>"), std::string::npos) << doc;  // reader 0, writer 1, 8
    EXPECT_NE(doc.find("<EAT2 VALUE=\"244\"/>"), std::string::npos) << doc;
}

// Refused saves must write nothing at all. Accepted saves create files readable and writable by
// the owner only, and leave nothing else beside them.
TEST_F(ConfigFileTest, SaveOutcomes) {
    const TokenDetail d = saved();
    // An extension other than .xml or .zkf is refused with ConfigFileType, which is also left in
    // errNo().
    EXPECT_EQ(SaveConfigFile(dir_.file("r.txt"), u"s", u"o", d), err::ConfigFileType);
    EXPECT_EQ(errNo(), err::ConfigFileType);
    EXPECT_EQ(SaveConfigFile(dir_.file("r.zkf"), u"", u"o", d), err::ConfigEncrypt);
    EXPECT_EQ(SaveConfigFile(dir_.file("r.zkf"), u"s", u"", d), err::ConfigEncrypt);
    // A 21-character supervisor password is refused, while 16 characters are accepted above.
    EXPECT_EQ(SaveConfigFile(dir_.file("r.zkf"), std::u16string(21, u'x'), u"o", d),
              err::ConfigEncrypt);
    EXPECT_EQ(SaveConfigFile(dir_.file("no/such/dir/r.xml"), u"", u"", d), err::ConfigSave);
    // None of the five refused saves may leave a file, not even a partly written one.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << "nothing written by a refused save";

    ASSERT_EQ(SaveConfigFile(dir_.file("r.xml"), u"", u"", d), err::Ok);
    ASSERT_EQ(SaveConfigFile(dir_.file("r.zkf"), u"s", u"o", d), err::Ok);
    for (const char* name : {"r.xml", "r.zkf"}) {
        struct stat sb {};
        ASSERT_EQ(::stat(dir_.file(name).c_str(), &sb), 0);
        // The mask keeps the permission bits; 0600 means owner read and write, with nothing for
        // group or others.
        EXPECT_EQ(sb.st_mode & 0777, 0600u) << name;
    }
    // Only the two target files remain, so a save leaves nothing beside its target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2)
        << "no temporary file left";

    TokenDetail x;
    // A plain .xml file ignores the password it is given and opens at supervisor level.
    EXPECT_EQ(OpenConfigFile(dir_.file("r.xml"), u"anything", x), OpenOutcome::Supervisor);
    EXPECT_EQ(x.config(), sampleConfig());
}

// An MKEY element read from a document is kept in the record and written again on save, so the
// recipe passes it through unchanged.
TEST_F(ConfigFileTest, MkeyIsCarriedFromOpenToSave) {
    TempDir::write(dir_.file("m.xml"),
                   "<ZERDA_TOKEN Version=\"08.1.0.0\"><CodeSection><MKEY VALUE=\"1.2.3\"/>"
                   "</CodeSection></ZERDA_TOKEN>");
    TokenDetail d;
    ASSERT_EQ(OpenConfigFile(dir_.file("m.xml"), u"", d), OpenOutcome::Supervisor);
    ASSERT_EQ(SaveConfigFile(dir_.file("n.xml"), u"", u"", d), err::Ok);
    EXPECT_NE(TempDir::read(dir_.file("n.xml")).find("<MKEY VALUE=\"1.2.3\""), std::string::npos);
}

}  // namespace
}  // namespace zerda::builder
