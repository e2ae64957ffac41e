// zerda encrypt, decrypt, pin change and key set: the end user's credentials and the token's AES
// cipher with the user key.
#include <cstdio>

#include "Commands.h"
#include "Exit.h"
#include "Library.h"
#include "Secrets.h"
#include "Text.h"
#include "platform/TextCodec.h"

namespace zerda::cli {
namespace {

// ---- encrypt / decrypt ----

const char* kEncryptHelp =
    R"(Usage: zerda encrypt [--serial S] [--repeat N] [--hex] [--user] [--secrets-fd N] BLOCK

Enciphers one 16-byte BLOCK inside the token with its user AES key, N times in a row.
BLOCK is 16 decimal values joined by "." or 32 hexadecimal digits; the result is
printed the same way (dotted unless --hex). The credentials are those of an access
level allowed to use the cipher. Secrets, in this order: VID, password (with --user:
PIN).

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --repeat N       passes through the cipher, 1 to 255 (default 1)
  --hex            print the result as 32 hexadecimal digits
  --user           use the end user's PIN (the VID is then 0.0.0.0)
  --secrets-fd N   read the secrets from file descriptor N
)";

// Decrypt takes the same options as encrypt, and credentialCommands gives both commands the one
// cipherOptions list, so an option added to either help text must also be added to that list.
const char* kDecryptHelp =
    R"(Usage: zerda decrypt [--serial S] [--repeat N] [--hex] [--user] [--secrets-fd N] BLOCK

Deciphers one 16-byte BLOCK inside the token with its user AES key, N times in a row.
BLOCK is 16 decimal values joined by "." or 32 hexadecimal digits; the result is
printed the same way (dotted unless --hex). Secrets, in this order: VID, password
(with --user: PIN).

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --repeat N       passes through the cipher, 1 to 255 (default 1)
  --hex            print the result as 32 hexadecimal digits
  --user           use the end user's PIN (the VID is then 0.0.0.0)
  --secrets-fd N   read the secrets from file descriptor N
)";

// Shared body of encrypt and decrypt. The flag picks ZK_GetEncryption or ZK_GetDecryption and the
// word used in the error text. Every argument check comes before the Session is created and before
// any secret is read, so a usage mistake never reaches the token or a prompt.
int runCipher(const Args& args, bool encrypt) {
    args.allowPositional(1);
    if (args.positional().empty()) throw UsageError{"no BLOCK given"};
    // parseByteText is asked for exactly 16 bytes, and an empty result means the text is neither
    // 16 dotted values nor 32 hexadecimal digits.
    const auto block = parseByteText(args.positional()[0], 16);
    if (!block)
        throw UsageError{"BLOCK needs 16 decimal values joined by \".\" or 32 hexadecimal digits"};
    // number already limits the value to 1..255, so the cast to uint16_t keeps it whole. For
    // example, --repeat 3 passes 3, and no --repeat passes 1.
    const auto repeat = static_cast<uint16_t>(args.number("--repeat", 1, 1, 255));
    Session session;
    session.select(args.value("--serial"));
    Secrets secrets(args);
    const AccessLevel level = readAccessLevel(secrets, args.has("--user"));
    Bstr result;
    // The VID and password are converted with the second argument true, as every secret in these
    // commands is. The block below is converted without it.
    const Bstr vid = Bstr::utf8(level.vid, true), pwd = Bstr::utf8(level.password, true);
    const Bstr data = Bstr::utf8(toDotted(*block));
    const uint16_t err =
        encrypt ? ZK_GetEncryption(vid.get(), pwd.get(), data.get(), repeat, result.out())
                : ZK_GetDecryption(vid.get(), pwd.get(), data.get(), repeat, result.out());
    check(err, encrypt ? "enciphering" : "deciphering");
    // The library's reply is printed as it comes unless --hex is given. With --hex it is parsed
    // again as 16 bytes, and a reply that does not parse ends with kExitFailed instead of being
    // printed.
    std::string out = result.text8();
    if (args.has("--hex")) {
        const auto bytes = parseByteText(out, 16);
        if (!bytes) throw Failure{kExitFailed, "the library's result is malformed: " + out};
        out = text::hexText(*bytes);
    }
    std::printf("%s\n", out.c_str());
    return kExitOk;
}

int runEncrypt(const Args& args) {
    return runCipher(args, true);
}
int runDecrypt(const Args& args) {
    return runCipher(args, false);
}

// ---- pin change ----

const char* kPinHelp = R"(Usage: zerda pin change [--serial S] [--secrets-fd N]

Changes the end user's PIN. Secrets, in this order: the current PIN, the new PIN (on a
terminal the new PIN is asked twice).

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --secrets-fd N   read the secrets from file descriptor N
)";

// The current PIN is read before the new one, in the order the help text promises to a script
// feeding --secrets-fd.
int runPinChange(const Args& args) {
    args.allowPositional(0);
    Session session;
    session.select(args.value("--serial"));
    Secrets secrets(args);
    std::string current = secrets.read("Current PIN", 16);
    std::string fresh = secrets.readNew("New PIN", 16);
    const uint16_t err =
        ZK_SetUserPWD(Bstr::utf8(current, true).get(), Bstr::utf8(fresh, true).get());
    // Both plain copies are wiped before check runs, so clearing them does not depend on what
    // check does with a failing code.
    wipe(current);
    wipe(fresh);
    check(err, "changing the PIN");
    // The confirmation goes to standard error, so standard output stays empty.
    std::fputs("PIN changed\n", stderr);
    return kExitOk;
}

// ---- key set ----

const char* kKeyHelp = R"(Usage: zerda key set [--serial S] [--secrets-fd N]

Replaces the user AES key with which the token enciphers and deciphers blocks.
Secrets, in this order: the PIN, the new key (on a terminal the key is asked twice).

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --secrets-fd N   read the secrets from file descriptor N
)";

// Follows the same steps as runPinChange: the PIN first, the new key through readNew, then wiping
// both copies before check.
int runKeySet(const Args& args) {
    args.allowPositional(0);
    Session session;
    session.select(args.value("--serial"));
    Secrets secrets(args);
    std::string pin = secrets.read("PIN", 16);
    std::string key = secrets.readNew("New user key", 16);
    const uint16_t err = ZK_SetUserKEY(Bstr::utf8(pin, true).get(), Bstr::utf8(key, true).get());
    wipe(pin);
    wipe(key);
    check(err, "setting the user key");
    std::fputs("user key set\n", stderr);
    return kExitOk;
}

}  // namespace

// The option names here must match the ones each run function asks Args for, because Args rejects
// any option not listed. encrypt and decrypt share one list, and pin change and key set share the
// other.
std::vector<Command> credentialCommands() {
    const std::vector<OptionSpec> cipherOptions = {{"--serial", true},
                                                   {"--repeat", true},
                                                   {"--hex", false},
                                                   {"--user", false},
                                                   {"--secrets-fd", true}};
    const std::vector<OptionSpec> secretOptions = {{"--serial", true}, {"--secrets-fd", true}};
    return {
        {{"encrypt"},
         "encipher a 16-byte block with the token's user key",
         kEncryptHelp,
         cipherOptions,
         runEncrypt},
        {{"decrypt"},
         "decipher a 16-byte block with the token's user key",
         kDecryptHelp,
         cipherOptions,
         runDecrypt},
        {{"pin", "change"}, "change the end user's PIN", kPinHelp, secretOptions, runPinChange},
        {{"key", "set"}, "replace the user AES key", kKeyHelp, secretOptions, runKeySet},
    };
}

}  // namespace zerda::cli
