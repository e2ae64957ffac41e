// Recipe commands: show, new, edit and convert.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <tuple>

#include "builder/cli/CliCommands.h"
#include "builder/cli/CliSecrets.h"
#include "builder/model/BuilderText.h"
#include "builder/model/ConfigFile.h"
#include "builder/model/TokenDetail.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/TextCodec.h"

namespace zerda::builder::cli {
namespace {

// The value options accepted by both new and edit; runNew adds --from and runEdit adds --change.
// --password-fd is listed so that secretInput can read it.
const std::set<std::string> kRecipeOptions = {
    "--vid",       "--pin-mode",  "--user-key", "--partition1",  "--partition2", "--data-hex",
    "--data-text", "--data-file", "--rsa",      "--rsa-by-user", "--password-fd"};
// The position of a name in this list is the number that partitionOption stores as a reader or
// writer level, so the order must match the level codes that partitionText reads back.
const std::vector<std::string> kLevels = {"everyone", "admin", "developer", "user"};

// Reads one answer and turns it into the dotted 16-byte form. Ended input and a text that is too
// long both throw UsageError, so main reports them with status 2. The confirm flag only has an
// effect on a terminal.
std::u16string askTokenPassword(SecretInput& in, const std::string& prompt, bool confirm) {
    const auto line = in.ask(prompt, confirm);
    if (!line) throw UsageError("no value given for: " + prompt);
    const auto dotted = tokenPassword(*line);
    if (!dotted) throw UsageError(prompt + ": at most 16 characters");
    return *dotted;
}

// Always asks with confirmation on a terminal. filePassword rejects an empty answer as well as one
// longer than 16 units.
std::u16string askFilePassword(SecretInput& in, const std::string& prompt) {
    const auto line = in.ask(prompt, true);
    if (!line) throw UsageError("no value given for: " + prompt);
    const auto text = filePassword(*line);
    if (!text) throw UsageError(prompt + ": 1 to 16 characters");
    return *text;
}

// The two file passwords of a new file: non-empty and different.
std::pair<std::u16string, std::u16string> askFilePasswords(SecretInput& in) {
    // The Supervisor password is asked first, so with --password-fd it must be the earlier of the
    // two lines.
    std::u16string sup = askFilePassword(in, "Supervisor file password");
    std::u16string op = askFilePassword(in, "Operator file password");
    if (sup == op) throw UsageError("Supervisor and Operator passwords can not be equal.");
    return {sup, op};
}

// Splits at the first two commas. For example, "16,developer,admin" gives a=2 and b=12: "16" is
// index 1 of the sizes, "developer" is index 2 of kLevels and "admin" is index 1. The stored size
// code is kSizeCode8 + 1.
PartitionRecord partitionOption(const std::string& option, const std::string& value) {
    // When there is no first comma, the second search also starts at npos and returns npos, so one
    // test covers both missing commas. A third comma stays inside the writer text.
    const size_t a = value.find(','), b = value.find(',', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) {
        throw UsageError(option + " takes SIZE,READER,WRITER (e.g. 16,developer,admin)");
    }
    const int size = choice(option, value.substr(0, a), {"8", "16", "32"});
    const int reader = choice(option, value.substr(a + 1, b - a - 1), kLevels);
    const int writer = choice(option, value.substr(b + 1), kLevels);
    return {static_cast<int16_t>(size + kSizeCode8), static_cast<int16_t>(reader),
            static_cast<int16_t>(writer)};
}

// Two hex digits per byte, so kDataSectionSize bytes give twice that many characters.
std::u16string hexOfBytes(const std::string& bytes) {
    std::u16string out;
    for (unsigned char c : bytes) text::appendHexByte(out, c);
    return out;
}

// When several data options are given, --data-hex wins, then --data-text. The caller guarantees
// that at least one is present, which the dereference of --data-file relies on.
std::u16string dataOption(const Args& args) {
    if (auto hex = args.value("--data-hex")) {
        if (hex->size() != 64 ||
            hex->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            throw UsageError("--data-hex takes 64 hexadecimal digits");
        }
        std::u16string out = Widen(*hex);
        // Upper-cases a to f by subtracting 32 and leaves decimal digits as they are: "0a1F"
        // becomes "0A1F".
        for (char16_t& c : out) c = (c >= u'a' && c <= u'f') ? static_cast<char16_t>(c - 32) : c;
        return out;
    }
    if (auto text = args.value("--data-text")) {
        if (text->size() > kDataSectionSize) throw UsageError("--data-text takes at most 32 bytes");
        // Pads the text with blanks to kDataSectionSize bytes. "abc" becomes "abc" followed by
        // blanks, then hex.
        return hexOfBytes(*text + std::string(kDataSectionSize - text->size(), ' '));
    }
    std::ifstream in(*args.value("--data-file"), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Reaching the end of the file sets eof, which is the normal case. A file that cannot be
    // opened sets only failbit, so it is reported here.
    if (!in.good() && !in.eof()) throw UsageError("cannot read --data-file");
    if (bytes.size() < kDataSectionSize) throw UsageError("--data-file needs 32 bytes");
    // Bytes beyond the data section are ignored.
    return hexOfBytes(bytes.substr(0, kDataSectionSize));
}

// The options of new and edit applied to the record (non-secret values).
void applyOptions(const Args& args, TokenDetail& d) {
    if (auto v = args.value("--vid")) d.SetVID(Widen(*v));
    if (auto v = args.value("--pin-mode")) {
        // The list index is the stored mode: keep is 0, reset is 1 and set is 2. runShow's
        // pinModes table uses the same order.
        d.SetUPWDmode(static_cast<uint8_t>(choice("--pin-mode", *v, {"keep", "reset", "set"})));
    }
    if (auto v = args.value("--user-key")) {
        d.SetUKEYmode(static_cast<uint8_t>(choice("--user-key", *v, {"keep", "random"})));
    }
    if (auto v = args.value("--partition1")) d.SetPartition(1, partitionOption("--partition1", *v));
    if (auto v = args.value("--partition2")) d.SetPartition(2, partitionOption("--partition2", *v));
    if (args.value("--data-hex") || args.value("--data-text") || args.value("--data-file")) {
        d.SetDATA(dataOption(args));
    }
    if (auto v = args.value("--rsa")) {
        // The index 0 to 3 is stored as RSAKeyLen, and runShow's rsa table reads it back in the
        // same order.
        const int c = choice("--rsa", *v, {"none", "256", "512", "1024"});
        d.SetRSAKeyLen(static_cast<uint8_t>(c));
    }
    if (auto v = args.value("--rsa-by-user"))
        d.SetRSAbyUser(choice("--rsa-by-user", *v, {"no", "yes"}) == 1);
    // The check runs after all options have been applied, so a VID that comes from an opened
    // recipe or from --vid both count. It throws before anything is saved.
    if (isZeroVid(d.config().VID)) {
        throw UsageError("Empty VID couldnot be used. Please enter your own VID (--vid)");
    }
}

// The token passwords of the recipe, in the order the help lists.
void askCredentials(SecretInput& in, TokenDetail& d, bool withPin) {
    // The current password is typed once, with no confirmation.
    d.SetCPWD(askTokenPassword(in, "Current administrator password of the tokens", false));
    const std::u16string admin = askTokenPassword(in, "New administrator password", true);
    const std::u16string dev = askTokenPassword(in, "Developer password", true);
    // The comparison is made in dotted form, against kEmptyPin.
    if (admin == std::u16string(kEmptyPin) || dev == std::u16string(kEmptyPin)) {
        throw UsageError("Empty password could not be used");
    }
    if (admin == dev) throw UsageError("Administrator and Developer passwords can not be equal.");
    d.SetAPWD(admin);
    d.SetDPWD(dev);
    // The PIN is asked only when the caller passes withPin, which depends on the PIN mode "set".
    if (withPin) d.SetUPWD(askTokenPassword(in, "End-user PIN", true));
}

int save(const std::string& path, const std::u16string& sup, const std::u16string& op,
         const TokenDetail& d) {
    const uint8_t e = SaveConfigFile(path, sup, op, d);
    if (e != err::Ok) return fail(toUtf8(errorDescription(e, Language::English)));
    std::printf("%s: %s\n", path.c_str(), toUtf8(choose(kSavedText)).c_str());
    if (isXmlPath(path)) {
        std::fprintf(stderr,
                     "zerda-builder: note: %s holds the token credentials in plain text "
                     "(readable by its owner only)\n",
                     path.c_str());
    }
    return 0;
}

std::string secretText(const std::u16string& dotted, bool reveal) {
    if (reveal) return toUtf8(dotted);
    // Without --reveal, a secret is shown only as empty or set.
    return dotted == std::u16string(kEmptyPin) ? "empty" : "set (hidden; --reveal shows it)";
}

std::string partitionText(const PartitionRecord& r) {
    // A size code outside the known ones is printed as a number. A level outside kLevelEveryone to
    // kLevelEndUser is printed as "?".
    std::string size = r.size == kSizeCode8     ? "8 bytes"
                       : r.size == kSizeCode16  ? "16 bytes"
                       : r.size == kSizeCodeEnd ? "to the end"
                                                : "size code " + std::to_string(r.size);
    auto level = [](int16_t v) {
        return v >= kLevelEveryone && v <= kLevelEndUser
                   ? toUtf8(kLevelNames[static_cast<size_t>(v)].en)
                   : std::string("?");
    };
    return size + ", reader " + level(r.reader) + ", writer " + level(r.writer);
}

}  // namespace

int runShow(int argc, char** argv) {
    const Args args(argc, argv, 2, {"--password-fd"}, {"--reveal"});
    if (args.positional().size() != 1) throw UsageError("show takes one RECIPE");
    const std::string path = args.positional()[0];
    SecretInput in = secretInput(args);
    TokenDetail d;
    const auto outcome = openRecipe(path, in, d);
    if (!outcome) return 1;
    // At Operator level, only the fact that the recipe opened is printed. Asking for --reveal here
    // ends with status 1.
    if (*outcome == OpenOutcome::Operator) {
        std::printf("%s: %s\n", path.c_str(), toUtf8(choose(kOpenedOperatorText)).c_str());
        std::printf("The recipe can program tokens; its values are not shown at this level.\n");
        if (args.flag("--reveal")) return fail("--reveal needs the Supervisor password");
        return 0;
    }
    const bool reveal = args.flag("--reveal");
    const TokenConfig& c = d.config();
    static const char* const pinModes[] = {"keep", "reset to empty", "set"};
    static const char* const rsa[] = {"none", "256 bits", "512 bits", "1024 bits"};
    std::printf("%s: %s\n", path.c_str(), toUtf8(choose(kOpenedSupervisorText)).c_str());
    std::printf("VID                     %s\n", toUtf8(d.VID()).c_str());
    std::printf("Current admin password  %s\n", secretText(d.CPWD(), reveal).c_str());
    std::printf("New admin password      %s\n", secretText(d.APWD(), reveal).c_str());
    std::printf("Developer password      %s\n", secretText(d.DPWD(), reveal).c_str());
    // A PIN mode or RSA length beyond its table is printed as "invalid" instead of being used as
    // an index.
    std::printf("User PIN mode           %s\n", c.UPWDmode <= 2 ? pinModes[c.UPWDmode] : "invalid");
    std::printf("User PIN                %s\n", secretText(d.UPWD(), reveal).c_str());
    std::printf("User AES key            %s\n", c.UKEYmode == 1 ? "random" : "keep");
    std::printf("Partition 1             %s\n", partitionText(d.Partition(1)).c_str());
    std::printf("Partition 2             %s\n", partitionText(d.Partition(2)).c_str());
    std::printf("Data                    %s\n", toUtf8(d.DATA()).c_str());
    std::printf("RSA key                 %s%s\n", c.RSAKeyLen <= 3 ? rsa[c.RSAKeyLen] : "invalid",
                c.RSAKeyLen != 0 ? (c.RSAbyUser ? ", stored at the end user's level"
                                                : ", stored at the administrator's level")
                                 : "");
    return 0;
}

int runNew(int argc, char** argv) {
    std::set<std::string> options = kRecipeOptions;
    options.insert("--from");
    const Args args(argc, argv, 2, options, {});
    if (args.positional().size() != 1) throw UsageError("new takes one RECIPE");
    const std::string path = args.positional()[0];
    SecretInput in = secretInput(args);
    TokenDetail d;
    // --from loads an .xml recipe first, and the options given on the command line then override
    // its values.
    if (auto from = args.value("--from")) {
        if (!isXmlPath(*from)) throw UsageError("--from takes an .xml recipe");
        if (!openRecipe(*from, in, d)) return 1;
    }
    applyOptions(args, d);
    std::pair<std::u16string, std::u16string> files;
    // For a .zkf target, the file passwords are read before the credentials, which fixes the order
    // of the lines on --password-fd. For an .xml target, files stays empty.
    if (isZkfPath(path)) files = askFilePasswords(in);
    // Credentials are asked only without --from, so a recipe loaded with --from keeps its own.
    // UPWDmode is read after applyOptions, so --pin-mode set decides.
    if (!args.value("--from")) askCredentials(in, d, d.config().UPWDmode == kPinSet);
    return save(path, files.first, files.second, d);
}

int runEdit(int argc, char** argv) {
    std::set<std::string> options = kRecipeOptions;
    options.insert("--change");
    const Args args(argc, argv, 2, options, {"--new-file-passwords"});
    if (args.positional().size() != 1) throw UsageError("edit takes one RECIPE");
    const std::string path = args.positional()[0];
    SecretInput in = secretInput(args);
    TokenDetail d;
    const auto outcome = openRecipe(path, in, d);
    if (!outcome) return 1;
    if (*outcome == OpenOutcome::Operator) {
        return fail("File has been openned by Operator access level and could not be modify");
    }
    // Credentials stay as they were opened unless --change credentials is given.
    applyOptions(args, d);
    if (auto change = args.value("--change")) {
        if (*change != "credentials") throw UsageError("--change takes credentials");
        askCredentials(in, d, d.config().UPWDmode == kPinSet);
    }
    std::u16string sup = d.SupervisorPassword(), op = d.OperatorPassword();
    // The existing file passwords are kept unless --new-file-passwords is given or either of them
    // is empty. An .xml target never asks.
    if (isZkfPath(path) && (args.flag("--new-file-passwords") || sup.empty() || op.empty())) {
        std::tie(sup, op) = askFilePasswords(in);
    }
    return save(path, sup, op, d);
}

int runConvert(int argc, char** argv) {
    const Args args(argc, argv, 2, {"--password-fd"}, {});
    if (args.positional().size() != 2) throw UsageError("convert takes SOURCE and TARGET");
    const std::string from = args.positional()[0], to = args.positional()[1];
    // The source may be either kind. Only the target's extension is checked here.
    if (!isZkfPath(to) && !isXmlPath(to)) throw UsageError("TARGET must end in .zkf or .xml");
    SecretInput in = secretInput(args);
    TokenDetail d;
    const auto outcome = openRecipe(from, in, d);
    if (!outcome) return 1;
    if (*outcome == OpenOutcome::Operator) return fail("converting needs the Supervisor password");
    std::pair<std::u16string, std::u16string> files;
    // For a .zkf target, the new passwords are asked after the source's file password has been
    // read.
    if (isZkfPath(to)) files = askFilePasswords(in);
    return save(to, files.first, files.second, d);
}

}  // namespace zerda::builder::cli
