/*
 * Wraps the token library's C ABI for the commands. Bstr owns each automation string and wipes
 * secret ones before freeing them. check and failWith turn a nonzero library error into a Failure
 * that carries the library's own description. The serial helpers move between the hexadecimal and
 * dotted forms, and Session brackets a command between ZK_init and ZK_finish. A command lists
 * tokens through Session::tokens, which walks the library's first/next cursor, then select or
 * selectAny makes one of them the library's current device with ZK_SelectDevice.
 */
#include "Library.h"

#include <algorithm>
#include <cstdlib>

#include "Exit.h"
#include "Text.h"
#include "platform/TextCodec.h"

namespace zerda::cli {

Bstr Bstr::utf16(std::u16string_view text, bool secret) {
    Bstr b;
    // SysAllocStringLen copies exactly size() UTF-16 units, so embedded NULs survive; the length
    // is narrowed to 32 bits for the call.
    b.b_ = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<uint32_t>(text.size()));
    b.secret_ = secret;
    return b;
}

Bstr Bstr::utf8(std::string_view text, bool secret) {
    std::u16string wide = text::utf8ToUtf16(text);
    Bstr b = utf16(wide, secret);
    // The intermediate UTF-16 copy holds the secret too, so it is cleared once the BSTR holds its
    // own copy.
    if (secret) std::fill(wide.begin(), wide.end(), u'\0');
    return b;
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    // Without this guard a self-move would reset and free the very string it is about to take.
    if (this != &other) {
        // Frees (and wipes, if secret) the string held so far before taking over the other one,
        // which is left with nothing to free.
        reset();
        b_ = other.b_;
        secret_ = other.secret_;
        other.b_ = nullptr;
    }
    return *this;
}

void Bstr::reset() {
    if (b_ && secret_) {
        // Storing through a volatile pointer keeps the compiler from dropping these writes as dead
        // before SysFreeString.
        volatile OLECHAR* p = b_;
        for (uint32_t i = 0, n = SysStringLen(b_); i < n; ++i) p[i] = 0;
    }
    SysFreeString(b_);
    b_ = nullptr;
}

std::u16string Bstr::text16() const {
    if (!b_) return {};
    // Uses the stored BSTR length rather than a terminator search, so the text matches what the
    // library returned.
    return std::u16string(reinterpret_cast<const char16_t*>(b_), SysStringLen(b_));
}

std::string Bstr::text8() const {
    return text::utf16ToUtf8(text16());
}

std::string errorDescription() {
    Bstr text;
    // This reads the library's current error, so it must run right after the failing call and
    // before any other library call.
    ZK_Get_ErrDescr(text.out());
    std::string out;
    // Carriage returns between lines become " / " so the message stays on one line.
    for (char c : text.text8()) {
        if (c == '\r') {
            out += " / ";
        } else {
            out += c;
        }
    }
    return std::string(trim(out));
}

void failWith(uint16_t err, const std::string& what) {
    // Error 1 ends with status 3 and any other with status 1. For example, err 5 on "selecting
    // token 0A1B2C3D" gives "selecting token 0A1B2C3D: error 5, <description>".
    throw Failure{err == 1 ? kExitNoToken : kExitFailed,
                  what + ": error " + std::to_string(err) + ", " + errorDescription()};
}

void check(uint16_t err, const std::string& what) {
    if (err != 0) failWith(err, what);
}

std::string hexSerial(const std::string& dotted) {
    Bstr out;
    ZK_ConvDelimiteredStringToHexString(Bstr::utf8(dotted).get(), out.out(), 4,
                                        Bstr::utf8(".").get(), Bstr::utf8("").get());
    return out.text8();
}

std::optional<std::string> normalSerial(std::string_view serial) {
    const auto bytes = parseByteText(serial, 4);
    if (!bytes) return std::nullopt;
    // The given form is kept: input containing a dot comes back dotted, and any other input comes
    // back as hex text of the four parsed bytes.
    return serial.find('.') != std::string_view::npos ? toDotted(*bytes) : text::hexText(*bytes);
}

std::string dottedSerial(const std::string& serial) {
    const auto bytes = parseByteText(serial, 4);
    // Text that does not parse as four bytes is returned unchanged.
    return bytes ? toDotted(*bytes) : serial;
}

namespace {

struct DeviceState {
    uint16_t status;
    const char* name;
    bool answered;  // the token itself replied
};

// Status 8 is known but marked as not coming from the token; any status not listed here counts as
// "no reply".
constexpr DeviceState kDeviceStates[] = {{0, "active", true},
                                         {13, "disabled", true},
                                         {14, "blocked", true},
                                         {19, "crashed", true},
                                         {8, "busy", false}};

const DeviceState* deviceState(uint16_t status) {
    for (const DeviceState& s : kDeviceStates) {
        if (s.status == status) return &s;
    }
    return nullptr;
}

}  // namespace

std::string stateName(uint16_t status) {
    const DeviceState* s = deviceState(status);
    return s ? s->name : "no reply";
}

bool answered(uint16_t status) {
    const DeviceState* s = deviceState(status);
    return s && s->answered;
}

Session::Session() {
    ZK_init();
}

Session::~Session() {
    ZK_finish();
}

std::vector<TokenEntry> Session::tokens() const {
    std::vector<TokenEntry> out;
    // Each 0 result means there is a current device whose serial, name and version are read. The
    // first nonzero result ends the list, so an empty list means the first call already failed.
    for (uint16_t err = ZK_GetFirstDevice(); err == 0; err = ZK_GetNextDevice()) {
        Bstr serial, name, version;
        ZK_Get_CurrDevSerial(serial.out());
        ZK_Get_CurrDevName(name.out());
        ZK_Get_CurrDevVer(version.out());
        TokenEntry t;
        t.dotted = serial.text8();
        // The hex form is derived by the library from its own dotted serial, so both forms in an
        // entry come from the same reported value.
        t.serial = hexSerial(t.dotted);
        t.name = name.text8();
        t.version = version.text8();
        out.push_back(std::move(t));
    }
    return out;
}

std::string noTokenHint() {
    const char* dir = std::getenv("ZERDA_VIRTUAL_TOKENS");
    // An empty ZERDA_VIRTUAL_TOKENS is treated as unset.
    if (dir && *dir) {
        return " (ZERDA_VIRTUAL_TOKENS=" + std::string(dir) +
               " selects virtual tokens; 'zerda diagnose' tells more)";
    }
    return " ('zerda diagnose' shows what stands in the way)";
}

TokenEntry Session::select(const std::optional<std::string>& serial) {
    const auto list = tokens();
    if (serial) {
        const auto wanted = normalSerial(*serial);
        // A malformed --serial is a usage error (status 2), raised before any token is selected.
        if (!wanted) throw UsageError{"--serial needs 8 hexadecimal digits or 4 dotted values"};
        // A dotted request is converted through the library so it can be compared with each
        // entry's hex serial.
        const std::string hex =
            wanted->find('.') == std::string::npos ? *wanted : hexSerial(*wanted);
        for (const auto& t : list) {
            if (t.serial == hex) {
                check(ZK_SelectDevice(Bstr::utf8(t.serial).get()), "selecting token " + t.serial);
                return t;
            }
        }
        throw Failure{kExitNoToken,
                      "no token with serial " + *serial + " is plugged in" + noTokenHint()};
    }
    if (list.empty()) throw Failure{kExitNoToken, "no token found" + noTokenHint()};
    // Several tokens without --serial is a usage error, e.g. "2 tokens are plugged in (0A1B2C3D
    // 11223344); choose one with --serial"; substr(1) drops the leading blank.
    if (list.size() > 1) {
        std::string serials;
        for (const auto& t : list) serials += " " + t.serial;
        throw UsageError{std::to_string(list.size()) + " tokens are plugged in (" +
                         serials.substr(1) + "); choose one with --serial"};
    }
    check(ZK_SelectDevice(Bstr::utf8(list[0].serial).get()), "selecting token " + list[0].serial);
    return list[0];
}

TokenEntry Session::selectAny(const std::optional<std::string>& preferred) {
    const auto list = tokens();
    if (list.empty()) throw Failure{kExitNoToken, "no token found" + noTokenHint()};
    TokenEntry chosen = list[0];
    // A malformed preferred serial is ignored rather than rejected, so the first token stays
    // chosen.
    const auto wanted = preferred ? normalSerial(*preferred) : std::nullopt;
    for (const auto& t : list) {
        // There is no break, so when several entries match the last one wins. Both forms are
        // compared because normalSerial keeps a dotted request dotted.
        if (wanted && (t.serial == *wanted || t.dotted == *wanted)) chosen = t;
    }
    check(ZK_SelectDevice(Bstr::utf8(chosen.serial).get()), "selecting token " + chosen.serial);
    return chosen;
}

}  // namespace zerda::cli
