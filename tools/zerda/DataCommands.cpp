// zerda read and write: the token's data memory, in chunks through the library's block functions
// so that long transfers show their progress.
#include <unistd.h>

#include <cstdio>

#include "Commands.h"
#include "Exit.h"
#include "Library.h"
#include "Output.h"
#include "Progress.h"
#include "Secrets.h"
#include "Text.h"
#include "platform/TextCodec.h"

namespace zerda::cli {
namespace {

// Bytes a block call moves: 16 read packets of 16 bytes, 16 write packets of 10 bytes.
constexpr size_t kReadChunk = 256;
// The write chunk also sets the step of the write progress bar and the size of every write call
// but the last.
constexpr size_t kWriteChunk = 160;
// Addresses fit in 16 bits, 0 to 65535. Start and length are checked against this bound before any
// address is cast to uint16_t.
constexpr unsigned long kAddressSpace = 65536;

// The options every data command accepts. A run function asking Args for an option missing here or
// in its extra list would see it rejected.
const std::vector<OptionSpec> kCommonOptions = {
    {"--serial", true}, {"--start", true},      {"--length", true},       {"--format", true},
    {"--user", false},  {"--secrets-fd", true}, {"--no-progress", false},
};

// The common options go in front of the command's own, giving the full list passed to Args.
std::vector<OptionSpec> withOptions(std::vector<OptionSpec> extra) {
    extra.insert(extra.begin(), kCommonOptions.begin(), kCommonOptions.end());
    return extra;
}

// ---- read ----

const char* kReadHelp =
    R"(Usage: zerda read [--serial S] [--start N] [--length N] [--format hex|text|binary]
                  [--output FILE] [--user] [--secrets-fd N] [--no-progress]

Reads the token's data memory with the VID and password of an access level, or with
--user the end user's PIN. Secrets, in this order: VID, password (with --user: PIN).
The token decides what each access level may read.

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --start N        first address (default 0)
  --length N       number of bytes (default: to the end of the memory)
  --format hex     upper-case hexadecimal, two digits a byte (the default)
  --format text    the bytes as characters of the token's code page (Windows-1256),
                   printed as UTF-8
  --format binary  the bytes as they are
  --output FILE    write to FILE instead of standard output (hex and text then get no
                   final newline)
  --user           use the end user's PIN (the VID is then 0.0.0.0)
  --secrets-fd N   read the secrets from file descriptor N
  --no-progress    draw no progress bar (it is drawn on standard error when that is a
                   terminal and the transfer takes more than one block call)
)";

// The options are settled first. The Session follows, because the default length needs the token's
// memory size. Secrets are read only after every range check has passed.
int runRead(const Args& args) {
    args.allowPositional(0);
    const std::string format = args.choice("--format", "hex", {"hex", "text", "binary"});
    const auto output = args.value("--output");
    // --start may be any address from 0 to 65535.
    const unsigned long start = args.number("--start", 0, 0, kAddressSpace - 1);
    Session session;
    session.select(args.value("--serial"));
    unsigned long length = 0;
    // An explicit --length must be 1 to 65535 and is not compared with the memory size here.
    if (args.has("--length")) {
        length = args.number("--length", 0, 1, kAddressSpace - 1);
    } else {
        uint16_t size = 0;
        check(ZK_GetMemorySize(&size), "reading the memory size");
        // Without --length, the read runs to the end of memory. For example, size 1024 and --start
        // 1000 give 24 bytes. A start at or past the end is a usage error rather than a
        // zero-length read.
        if (start >= size) {
            throw UsageError{"--start " + std::to_string(start) + " is past the end of the " +
                             std::to_string(size) + "-byte memory"};
        }
        length = size - start;
    }
    // For example, --start 65000 with --length 1000 gives 66000 > 65536 and is refused. This keeps
    // every address cast below within 16 bits.
    if (start + length > kAddressSpace)
        throw UsageError{"--start plus --length pass address 65535"};

    Secrets secrets(args);
    const AccessLevel level = readAccessLevel(secrets, args.has("--user"));
    const Bstr vid = Bstr::utf8(level.vid, true);
    const Bstr pwd = Bstr::utf8(level.password, true);

    std::u16string text;
    std::vector<uint8_t> bytes;
    // The progress bar is sized by length and the chunk size, and the flag turns it off with
    // --no-progress.
    Progress progress("reading", length, kReadChunk, !args.has("--no-progress"));
    for (size_t done = 0; done < length;) {
        // n is at most 256, so the cast fits, and the last chunk is the remainder. For example,
        // length 600 reads 256, 256 and 88.
        const auto n = static_cast<uint16_t>(std::min(kReadChunk, length - done));
        const auto address = static_cast<uint16_t>(start + done);
        Bstr chunk;
        const std::string what =
            "reading " + std::to_string(n) + " bytes at " + std::to_string(address);
        // Text format collects the library's UTF-16 string reply. Hex and binary both fetch
        // hexadecimal and decode it into bytes.
        if (format == "text") {
            check(ZK_GetDataBlockStr(vid.get(), pwd.get(), address, n, chunk.out()), what);
            text += chunk.text16();
        } else {
            check(ZK_GetDataHexBlock(vid.get(), pwd.get(), address, n, chunk.out()), what);
            // The decoded size must equal n, so a short reply fails instead of shifting the later
            // bytes to wrong addresses.
            const auto part = fromHex(chunk.text8());
            if (!part || part->size() != n)
                throw Failure{kExitFailed, what + ": the library's reply is malformed"};
            bytes.insert(bytes.end(), part->begin(), part->end());
        }
        done += n;
        progress.update(done);
    }

    // A final newline is added only on standard output, and binary output never gets one.
    const std::string newline = output ? "" : "\n";
    if (format == "text") {
        writeOutput(output, text::utf16ToUtf8(text) + newline);
    } else if (format == "hex") {
        writeOutput(output, text::hexText(bytes) + newline);
    } else {
        writeOutput(output, std::string(bytes.begin(), bytes.end()));
    }
    return kExitOk;
}

// ---- write ----

const char* kWriteHelp =
    R"(Usage: zerda write [--serial S] [--start N] [--length N] [--format hex|text|binary]
                   [--input FILE | DATA] [--pad C] [--user] [--secrets-fd N] [--no-progress]

Writes DATA, or the contents of FILE ("-" for standard input), into the token's data
memory with the VID and password of an access level, or with --user the end user's
PIN. Secrets, in this order: VID, password (with --user: PIN). Blocks already written
stay written when a later one fails.

Options:
  --serial S       the token's serial (default: the only token plugged in)
  --start N        first address (default 0)
  --length N       number of bytes to write (default: the length of the data); shorter
                   data is padded with --pad (text) or zero bytes (hex, binary)
  --format hex     DATA is hexadecimal digits; blanks, ":" and "-" may separate pairs
                   (the default)
  --format text    DATA is text (UTF-8), written one byte a character in the token's
                   code page (Windows-1256); characters outside it are written as "?"
  --format binary  the bytes of FILE as they are (needs --input)
  --input FILE     read the data from FILE instead of the command line (in text format
                   without --length, a final newline of FILE is not written)
  --pad C          the character that pads text (default a blank)
  --user           use the end user's PIN (the VID is then 0.0.0.0)
  --secrets-fd N   read the secrets from file descriptor N
  --no-progress    draw no progress bar
)";

// All checks on options and data come before the Session and the secrets, so a usage error touches
// no token.
int runWrite(const Args& args) {
    args.allowPositional(1);
    const std::string format = args.choice("--format", "hex", {"hex", "text", "binary"});
    const auto input = args.value("--input");
    // The options are checked before the operand is read, so that a wrong one reads no file.
    const unsigned long start = args.number("--start", 0, 0, kAddressSpace - 1);
    // raw holds the bytes of DATA or of the --input file, before the format decides how to read
    // them.
    const std::string raw = readOperand(args, "data", "DATA").bytes;
    // Binary data can only come from a file, never from the command line.
    if (format == "binary" && !input) throw UsageError{"--format binary needs --input FILE"};

    // The data as text (one character a byte) or as bytes.
    std::u16string text;
    std::vector<uint8_t> bytes;
    size_t dataLength = 0;
    if (format == "text") {
        text = text::utf8ToUtf16(raw);
        // A file's final newline is dropped only when no --length is given. With --length, it
        // counts as data and is written.
        if (input && !text.empty() && text.back() == u'\n' && !args.has("--length"))
            text.pop_back();
        dataLength = text.size();
    } else if (format == "hex") {
        const auto parsed = fromHex(raw);
        if (!parsed) throw UsageError{"the data is not hexadecimal digit pairs"};
        bytes = *parsed;
        dataLength = bytes.size();
    } else {
        bytes.assign(raw.begin(), raw.end());
        dataLength = bytes.size();
    }
    // Without --length, the data's own length is used, so empty data yields 0.
    const unsigned long length =
        args.has("--length") ? args.number("--length", 0, 1, kAddressSpace - 1) : dataLength;
    // A length of zero can arise only from empty data, since an explicit --length is at least 1.
    if (length == 0) throw UsageError{"nothing to write"};
    if (dataLength > length) {
        throw UsageError{"the data holds " + std::to_string(dataLength) +
                         " bytes, more than --length " + std::to_string(length)};
    }
    if (start + length > kAddressSpace)
        throw UsageError{"--start plus --length pass address 65535"};
    // --pad must be exactly one UTF-16 unit after conversion, and it defaults to a blank.
    const std::u16string pad = text::utf8ToUtf16(args.value("--pad", " "));
    if (pad.size() != 1) throw UsageError{"--pad needs one character"};
    // Only the buffer of the chosen format is sized to length. Text is filled with the pad
    // character and bytes with zeros. For example, hex "0102" with --length 4 writes 01 02 00 00.
    text.resize(format == "text" ? length : 0, pad[0]);
    bytes.resize(format == "text" ? 0 : length, 0);

    Session session;
    session.select(args.value("--serial"));
    Secrets secrets(args, input && *input == "-");
    const AccessLevel level = readAccessLevel(secrets, args.has("--user"));
    const Bstr vid = Bstr::utf8(level.vid, true);
    const Bstr pwd = Bstr::utf8(level.password, true);
    const Bstr padText = Bstr::utf16(pad);

    Progress progress("writing", length, kWriteChunk, !args.has("--no-progress"));
    // Each chunk of at most 160 is a separate library call. Length 400 writes 160, 160 and 80 at
    // start, start+160 and start+320, so earlier chunks are already stored when a later one fails.
    for (size_t done = 0; done < length;) {
        const size_t n = std::min(kWriteChunk, length - done);
        const auto address = static_cast<uint16_t>(start + done);
        const std::string what =
            "writing " + std::to_string(n) + " bytes at " + std::to_string(address);
        if (format == "text") {
            // The slice takes n characters of the already padded text, one per byte of memory.
            const Bstr chunk = Bstr::utf16(std::u16string_view(text).substr(done, n));
            check(ZK_SetDataBlockStr(vid.get(), pwd.get(), address, static_cast<uint16_t>(n),
                                     chunk.get(), padText.get()),
                  what);
        } else {
            // Hex and binary data both reach the library as the hexadecimal text of the chunk's
            // bytes.
            const std::vector<uint8_t> part(bytes.begin() + done, bytes.begin() + done + n);
            const Bstr chunk = Bstr::utf8(text::hexText(part));
            check(ZK_SetDataHexBlock(vid.get(), pwd.get(), address, static_cast<uint16_t>(n),
                                     chunk.get()),
                  what);
        }
        done += n;
        progress.update(done);
    }
    return kExitOk;
}

}  // namespace

// read adds --output to the common options, and write adds --input and --pad.
std::vector<Command> dataCommands() {
    return {
        {{"read"},
         "read the data memory (hexadecimal, text or binary)",
         kReadHelp,
         withOptions({{"--output", true}}),
         runRead},
        {{"write"},
         "write the data memory (hexadecimal, text or binary)",
         kWriteHelp,
         withOptions({{"--input", true}, {"--pad", true}}),
         runWrite},
    };
}

}  // namespace zerda::cli
