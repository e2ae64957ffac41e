// zerda rsa ..., hash and pubkey fetch: the library's RSA with the token's key pair, hashing and
// the key server client.
#include <cstdio>
#include <span>

#include "Commands.h"
#include "Exit.h"
#include "Library.h"
#include "Output.h"
#include "Secrets.h"
#include "Text.h"
#include "platform/TextCodec.h"

namespace zerda::cli {
namespace {

// Appended after the help of encrypt, sign, verify and hash in cryptoCommands, the commands whose
// message comes from message().
const char* kMessageHelp =
    R"(The message is TEXT (UTF-8, converted to the token's code page, Windows-1256) or
the bytes of --input FILE ("-" for standard input) taken as they are.
)";

// The message of a command: its positional TEXT, or the bytes of --input as code-page characters.
Bstr message(const Args& args) {
    // Because the limit is set here, each command that calls message() accepts at most one
    // positional TEXT.
    args.allowPositional(1);
    const Operand operand = readOperand(args, "message", "TEXT");
    // Positional TEXT is converted from UTF-8. Bytes from --input are not decoded as UTF-8. They
    // go through hexadecimal instead, so each byte becomes one code-page character. For example,
    // the bytes C7 41 become the text "C741" before ZK_ConvHEXStringToString.
    if (!operand.fromInput) return Bstr::utf8(operand.bytes);
    Bstr text;
    const std::string hex = text::hexText(
        std::span(reinterpret_cast<const uint8_t*>(operand.bytes.data()), operand.bytes.size()));
    ZK_ConvHEXStringToString(Bstr::utf8(hex).get(), text.out(), 0);
    return text;
}

// md2, md4 and md5 map to 1, 2 and 3. Every other name maps to 4, and after hashChoice that can
// only be sha1.
int32_t hashType(const std::string& name) {
    return name == "md2" ? 1 : name == "md4" ? 2 : name == "md5" ? 3 : 4;
}

// Both --hash and --algorithm come through here, so every hashing command accepts the same four
// names and defaults to sha1.
std::string hashChoice(const Args& args, const char* option) {
    return args.choice(option, "sha1", {"md2", "md4", "md5", "sha1"});
}

// The PEM text of --pem FILE; empty without the option.
std::string pemFile(const Args& args) {
    // An empty return means no --pem was given, and the callers then use the token's key. A file
    // under 2 bytes is refused with kExitInput, so an empty file cannot pass for a missing --pem.
    const auto path = args.value("--pem");
    if (!path) return {};
    const auto bytes = readInput(*path);
    std::string pem(bytes.begin(), bytes.end());
    if (pem.size() < 2) throw Failure{kExitInput, *path + " holds no PEM public key"};
    return pem;
}

// ---- rsa generate ----

const char* kGenerateHelp =
    R"(Usage: zerda rsa generate [--serial S] [--bits 512|1024] [--json] [--secrets-fd N]

Generates an RSA key pair (public exponent 65537) and stores it in the token. Prints the
modulus and the public exponent in hexadecimal; 'zerda rsa public-key' gives the PEM.
Secret: the PIN. The token refuses (error 131) when an administrator stored its pair.

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --bits N         512 or 1024 (default 1024)
  --json           print {bits, modulus, exponent}
  --secrets-fd N   read the secrets from file descriptor N
)";

// The choice of --bits is made before the Session and the PIN prompt, so a bad value asks for
// nothing.
int runGenerate(const Args& args) {
    args.allowPositional(0);
    const std::string bits = args.choice("--bits", "1024", {"512", "1024"});
    Session session;
    session.select(args.value("--serial"));
    Secrets secrets(args);
    std::string pin = secrets.read("PIN", 16);
    Bstr result;
    // The key size goes to ZK_SetRSA in bytes: 512 bits give 64 and 1024 bits give 128.
    const uint16_t err =
        ZK_SetRSA(Bstr::utf8(pin, true).get(), bits == "512" ? 64 : 128, result.out());
    wipe(pin);
    check(err, "generating the key pair");
    // The reply is split at its middle: the first half is printed as the modulus and the rest as
    // the exponent. A 10-character reply gives 5 and 5. With an odd length, the extra character
    // falls into the exponent.
    const std::string text = result.text8();
    const size_t half = text.size() / 2;
    if (args.has("--json")) {
        Json j;
        j.beginObject();
        // std::stoi cannot fail here, since choice lets through only "512" or "1024".
        j.key("bits").value(static_cast<long long>(std::stoi(bits)));
        j.key("modulus").value(text.substr(0, half));
        j.key("exponent").value(text.substr(half));
        j.endObject();
        std::fputs(j.str().c_str(), stdout);
    } else {
        std::printf("modulus:  %s\nexponent: %s\n", text.substr(0, half).c_str(),
                    text.substr(half).c_str());
    }
    return kExitOk;
}

// ---- rsa public-key ----

const char* kPublicKeyHelp = R"(Usage: zerda rsa public-key [--serial S] [--output FILE]

Writes the token's public key in PEM, as the library exports it (lines end in CR LF).

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --output FILE    write to FILE instead of standard output
)";

// Empty serial and URL strings are passed to ZK_GetPublicKey. runFetch passes filled ones to the
// same call to ask a key server instead.
int runPublicKey(const Args& args) {
    args.allowPositional(0);
    Session session;
    session.select(args.value("--serial"));
    Bstr pem;
    check(ZK_GetPublicKey(pem.out(), Bstr::utf8("").get(), Bstr::utf8("").get()),
          "reading the public key");
    writeOutput(args.value("--output"), pem.text8());
    return kExitOk;
}

// ---- rsa encrypt / decrypt ----

const char* kRsaEncryptHelp =
    R"(Usage: zerda rsa encrypt [--serial S] [--key public|private | --pem FILE]
                         [--output FILE] [--secrets-fd N] (TEXT | --input FILE)

Encrypts the message with the token's public key (the default), its private key
(--key private; secret: the PIN), or the PEM public key of --pem FILE. The library
serves RSA only with a token selected, so a token must be plugged in even with --pem.
Prints the cipher blocks in hexadecimal joined by ",".

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --key K          public or private: which key of the token's pair
  --pem FILE       a PEM public key to use instead of the token's
  --input FILE     the message's bytes
  --output FILE    write to FILE instead of standard output
  --secrets-fd N   read the secrets from file descriptor N
)";

const char* kRsaDecryptHelp =
    R"(Usage: zerda rsa decrypt [--serial S] [--key private|public | --pem FILE]
                         [--output FILE] [--secrets-fd N] (CIPHER | --input FILE)

Decrypts cipher blocks (hexadecimal, separated by "," and/or blanks) with the token's
private key (the default; secret: the PIN), its public key (--key public), or the PEM
public key of --pem FILE. Prints the message as UTF-8 text; --output FILE receives its
bytes in the token's code page.

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --key K          private or public: which key of the token's pair
  --pem FILE       a PEM public key to use instead of the token's
  --input FILE     read the cipher blocks from FILE
  --output FILE    write the message's bytes to FILE
  --secrets-fd N   read the secrets from file descriptor N
)";

// The steps run in a set order. The --pem/--key conflict, the key choice and the operand are all
// settled before the Session exists. The PIN is read only when the token's private key is used
// without --pem.
int runRsa(const Args& args, bool encrypt) {
    const std::string pem = pemFile(args);
    if (!pem.empty() && args.has("--key")) throw UsageError{"give either --key or --pem"};
    // The default key depends on the direction: public for encrypt and private for decrypt. With
    // --pem, --key is absent, so key takes this default and keyType follows it, while no PIN is
    // read.
    const std::string key =
        args.choice("--key", encrypt ? "public" : "private", {"public", "private"});
    // Only encrypt calls message(). Decrypt leaves data empty and reads its own CIPHER operand
    // below.
    const Bstr data = encrypt ? message(args) : Bstr();
    std::string cipherText;
    if (!encrypt) {
        args.allowPositional(1);
        cipherText = readOperand(args, "cipher", "CIPHER").bytes;
    }
    // The library serves RSA requests only with a token selected, even with a PEM key.
    Session session;
    session.select(args.value("--serial"));
    std::string pin;
    if (pem.empty() && key == "private") {
        // Secrets is told whether --input is "-", the case where standard input already carries
        // the operand.
        Secrets secrets(args, args.value("--input") == "-");
        pin = secrets.read("PIN", 16);
    }
    // The library call takes 2 for the private key and 1 for the public key.
    const int32_t keyType = key == "private" ? 2 : 1;
    Bstr result;
    // When no PIN was needed, pinText holds the empty string. Without --pem, keyText is empty as
    // well.
    const Bstr pinText = Bstr::utf8(pin, true), keyText = Bstr::utf8(pem);
    // The plain PIN is wiped as soon as its copy exists, before either library call.
    wipe(pin);
    if (encrypt) {
        check(ZK_RSAEncrypt(keyType, data.get(), pinText.get(), keyText.get(), result.out()),
              "encrypting");
        writeOutput(args.value("--output"), result.text8() + "\n");
    } else {
        // trim is applied to the cipher text read from CIPHER or the file before it is handed to
        // the library.
        check(ZK_RSADecrypt(keyType, Bstr::utf8(trim(cipherText)).get(), pinText.get(),
                            keyText.get(), result.out()),
              "decrypting");
        // With --output, the message is written as code-page bytes. The library's result is turned
        // back into hexadecimal and decoded by fromHex. If fromHex rejects it, an empty file is
        // written.
        if (const auto output = args.value("--output")) {
            Bstr hex;
            ZK_ConvStringToHEXString(result.get(), hex.out(), 0, Bstr::utf8("").get());
            const auto bytes = fromHex(hex.text8());
            writeOutput(output, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
        } else {
            // Without --output, the result is printed as UTF-8 text with a final newline.
            writeOutput(std::nullopt, result.text8() + "\n");
        }
    }
    return kExitOk;
}

int runRsaEncrypt(const Args& args) {
    return runRsa(args, true);
}
int runRsaDecrypt(const Args& args) {
    return runRsa(args, false);
}

// ---- rsa sign / verify ----

const char* kSignHelp =
    R"(Usage: zerda rsa sign [--serial S] [--hash md2|md4|md5|sha1] [--output FILE]
                      [--secrets-fd N] (TEXT | --input FILE)

Signs the message with the token's private key (PKCS #1 v1.5) and prints the signature
in hexadecimal. Secret: the PIN.

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --hash H         md2, md4, md5 or sha1 (default sha1)
  --input FILE     the message's bytes
  --output FILE    write the signature to FILE instead of standard output
  --secrets-fd N   read the secrets from file descriptor N
)";

// The hash name and the message are checked before the Session and the PIN prompt, so a usage
// error asks for no secret.
int runSign(const Args& args) {
    const int32_t type = hashType(hashChoice(args, "--hash"));
    const Bstr data = message(args);
    Session session;
    session.select(args.value("--serial"));
    // Secrets is told whether the message arrives on standard input through --input "-".
    Secrets secrets(args, args.value("--input") == "-");
    std::string pin = secrets.read("PIN", 16);
    Bstr signature;
    const uint16_t err = ZK_GetSignature(Bstr::utf8(pin, true).get(), data.get(), type,
                                         Bstr::utf8("").get(), signature.out());
    // The PIN is wiped before check looks at err, whatever its value.
    wipe(pin);
    check(err, "signing");
    writeOutput(args.value("--output"), signature.text8() + "\n");
    return kExitOk;
}

const char* kVerifyHelp =
    R"(Usage: zerda rsa verify [--serial S] [--hash md2|md4|md5|sha1] [--pem FILE]
                        (--signature HEX | --signature-file FILE) (TEXT | --input FILE)

Checks a signature of the message with the token's public key or the PEM public key of
--pem FILE (no token needed then). Exit status 0 when it is valid, 1 when it is not
(error 65).

Options:
  --serial S             the token's serial (default: the only token plugged in)
  --hash H               md2, md4, md5 or sha1 (default sha1)
  --pem FILE             a PEM public key to use instead of the token's
  --signature HEX        the signature in hexadecimal
  --signature-file FILE  read the signature from FILE
  --input FILE           the message's bytes
)";

// Neither of the signature options is read from the token: the signature is always supplied by the
// user, as text or from a file.
int runVerify(const Args& args) {
    const int32_t type = hashType(hashChoice(args, "--hash"));
    const std::string pem = pemFile(args);
    std::string signature;
    // The file option is tested first, so giving both options is refused only in this branch.
    // Giving neither is also a usage error.
    if (const auto file = args.value("--signature-file")) {
        if (args.has("--signature"))
            throw UsageError{"give either --signature or --signature-file"};
        const auto bytes = readInput(*file);
        signature.assign(bytes.begin(), bytes.end());
    } else if (const auto hex = args.value("--signature")) {
        signature = *hex;
    } else {
        throw UsageError{"no signature given (--signature HEX or --signature-file FILE)"};
    }
    const Bstr data = message(args);
    Session session;
    // The Session is created either way, but a token is selected only when no PEM key is given.
    if (pem.empty()) session.select(args.value("--serial"));
    check(ZK_VerifySignature(type, data.get(), Bstr::utf8(trim(signature)).get(),
                             Bstr::utf8(pem).get()),
          "verifying");
    // Printed on standard output only after check has returned for the verification code.
    std::puts("signature valid");
    return kExitOk;
}

// ---- hash ----

const char* kHashHelp = R"(Usage: zerda hash [--algorithm md2|md4|md5|sha1] (TEXT | --input FILE)

Prints the digest of the message in upper-case hexadecimal. Needs no token.

Options:
  --algorithm H    md2, md4, md5 or sha1 (default sha1)
  --input FILE     the message's bytes
)";

// No Session is created here, so hashing works with no token plugged in.
int runHash(const Args& args) {
    const int32_t type = hashType(hashChoice(args, "--algorithm"));
    const Bstr data = message(args);
    Bstr digest;
    check(ZK_GetHashStr(type, data.get(), digest.out()), "hashing");
    std::printf("%s\n", digest.text8().c_str());
    return kExitOk;
}

// ---- pubkey fetch ----

const char* kFetchHelp = R"(Usage: zerda pubkey fetch --url URL [--serial S] [--output FILE]

Asks the key server at URL for a token's PEM public key (an HTTP POST of
"Action=GetPublicKey&Serial=..."). Without --serial the serial of the only token
plugged in is sent. The library asks the key server only with a token selected, so a
token must be plugged in even with --serial (any one will do).

Options:
  --url URL        the key server
  --serial S       the serial to ask for, 8 hexadecimal digits or 4 dotted values
  --output FILE    write the key to FILE instead of standard output
)";

// The URL and serial are checked before any token is selected.
int runFetch(const Args& args) {
    args.allowPositional(0);
    const auto url = args.value("--url");
    // A missing --url and one shorter than 3 characters are refused alike.
    if (!url || url->size() < 3) throw UsageError{"--url URL is needed"};
    std::string serial;
    if (const auto given = args.value("--serial")) {
        // A given serial is normalised, then rendered dotted, so 8 hexadecimal digits and 4 dotted
        // values send the same text to the server.
        const auto normal = normalSerial(*given);
        if (!normal) throw UsageError{"--serial needs 8 hexadecimal digits or 4 dotted values"};
        serial = dottedSerial(*normal);
    }
    // The library asks the key server only with a token selected; any plugged-in token will do.
    Session session;
    const TokenEntry selected =
        serial.empty() ? session.select(std::nullopt) : session.selectAny(args.value("--serial"));
    if (serial.empty()) serial = selected.dotted;
    Bstr pem;
    const uint16_t err =
        ZK_GetPublicKey(pem.out(), Bstr::utf8(serial).get(), Bstr::utf8(*url).get());
    // Error 32 gets its own message, naming the non-200 HTTP answer, before the generic check
    // runs.
    if (err == 32) {
        throw Failure{kExitFailed,
                      "fetching the public key of " + serial +
                          ": error 32, the key server answered an HTTP status other than 200"};
    }
    check(err, "fetching the public key of " + serial);
    writeOutput(args.value("--output"), pem.text8());
    return kExitOk;
}

}  // namespace

// The combined help texts are function statics because Command keeps only a const char*. A local
// string would leave help pointing at freed memory once this returns. The statics are built once,
// on the first call.
std::vector<Command> cryptoCommands() {
    static const std::string encryptHelp = std::string(kRsaEncryptHelp) + "\n" + kMessageHelp;
    static const std::string signHelp = std::string(kSignHelp) + "\n" + kMessageHelp;
    static const std::string verifyHelp = std::string(kVerifyHelp) + "\n" + kMessageHelp;
    static const std::string hashHelp = std::string(kHashHelp) + "\n" + kMessageHelp;
    return {
        {{"rsa", "generate"},
         "generate an RSA key pair into the token",
         kGenerateHelp,
         {{"--serial", true}, {"--bits", true}, {"--json", false}, {"--secrets-fd", true}},
         runGenerate},
        {{"rsa", "public-key"},
         "write the token's public key (PEM)",
         kPublicKeyHelp,
         {{"--serial", true}, {"--output", true}},
         runPublicKey},
        {{"rsa", "encrypt"},
         "RSA-encrypt a message",
         encryptHelp.c_str(),
         {{"--serial", true},
          {"--key", true},
          {"--pem", true},
          {"--input", true},
          {"--output", true},
          {"--secrets-fd", true}},
         runRsaEncrypt},
        {{"rsa", "decrypt"},
         "RSA-decrypt cipher blocks",
         kRsaDecryptHelp,
         {{"--serial", true},
          {"--key", true},
          {"--pem", true},
          {"--input", true},
          {"--output", true},
          {"--secrets-fd", true}},
         runRsaDecrypt},
        {{"rsa", "sign"},
         "sign a message with the token's private key",
         signHelp.c_str(),
         {{"--serial", true},
          {"--hash", true},
          {"--input", true},
          {"--output", true},
          {"--secrets-fd", true}},
         runSign},
        {{"rsa", "verify"},
         "check a signature",
         verifyHelp.c_str(),
         {{"--serial", true},
          {"--hash", true},
          {"--pem", true},
          {"--signature", true},
          {"--signature-file", true},
          {"--input", true}},
         runVerify},
        {{"hash"},
         "digest a message (MD2, MD4, MD5, SHA-1)",
         hashHelp.c_str(),
         {{"--algorithm", true}, {"--input", true}},
         runHash},
        {{"pubkey", "fetch"},
         "fetch a token's public key from a key server",
         kFetchHelp,
         {{"--url", true}, {"--serial", true}, {"--output", true}},
         runFetch},
    };
}

}  // namespace zerda::cli
