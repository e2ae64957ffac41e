// zerda list, info and watch: the plugged-in tokens and their state.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "Commands.h"
#include "Exit.h"
#include "Library.h"
#include "Output.h"

namespace zerda::cli {
namespace {

// Writes the four identity fields that list, info and watch share, so every JSON form names them
// alike.
void putTokenFields(Json& j, const TokenEntry& t) {
    j.key("serial").value(t.serial);
    j.key("serial_dotted").value(t.dotted);
    j.key("name").value(t.name);
    j.key("version").value(t.version);
}

// ---- list ----

const char* kListHelp = R"(Usage: zerda list [--json]

Lists the plugged-in tokens: serial (8 hexadecimal digits), product name, firmware
version and state (active, disabled, blocked, crashed, busy or no reply).

Options:
  --json   print a JSON array of {serial, serial_dotted, name, version, state}
)";

// Selects each listed token in turn to read its state, then prints a JSON array or a table. With
// no token, JSON still prints an empty array and text prints nothing. Both then print the hint on
// stderr and return the no-token status.
int runList(const Args& args) {
    args.allowPositional(0);
    Session session;
    const auto tokens = session.tokens();
    std::vector<std::string> states;
    for (const auto& t : tokens) {
        // A token must be selected before ZK_GetDeviceStatus reports on it. A token that cannot be
        // selected, such as one pulled out after session.tokens() listed it, is shown as "gone".
        const uint16_t err = ZK_SelectDevice(Bstr::utf8(t.serial).get());
        states.push_back(err == 0 ? stateName(ZK_GetDeviceStatus()) : "gone");
    }
    if (args.has("--json")) {
        Json j;
        j.beginArray();
        // states was filled in the same order as tokens, so index i pairs each token with its own
        // state.
        for (size_t i = 0; i < tokens.size(); ++i) {
            j.beginObject();
            putTokenFields(j, tokens[i]);
            j.key("state").value(states[i]);
            j.endObject();
        }
        j.endArray();
        std::fputs(j.str().c_str(), stdout);
    } else if (!tokens.empty()) {
        // Starts at 4, the width of the "NAME" header, so the header fits its column. For example,
        // names of 3 and 11 characters give a width of 11.
        size_t nameWidth = 4;
        for (const auto& t : tokens) nameWidth = std::max(nameWidth, t.name.size());
        std::printf("%-8s  %-*s  %-7s  %s\n", "SERIAL", static_cast<int>(nameWidth), "NAME",
                    "VERSION", "STATE");
        for (size_t i = 0; i < tokens.size(); ++i) {
            std::printf("%-8s  %-*s  %-7s  %s\n", tokens[i].serial.c_str(),
                        static_cast<int>(nameWidth), tokens[i].name.c_str(),
                        tokens[i].version.c_str(), states[i].c_str());
        }
    }
    // This is checked after printing, so a JSON caller still gets a valid "[]" before the nonzero
    // exit.
    if (tokens.empty()) {
        std::fprintf(stderr, "zerda: no token found%s\n", noTokenHint().c_str());
        return kExitNoToken;
    }
    return kExitOk;
}

// ---- info ----

const char* kInfoHelp = R"(Usage: zerda info [--serial S] [--json]

Shows one token: serial, name, version, state, readiness, data memory size and whether
an RSA key pair is stored (and its size). Without --serial the only token plugged in is
used.

Options:
  --serial S   the token's serial, 8 hexadecimal digits or 4 dotted values
  --json       print a JSON object {serial, serial_dotted, name, version, state, ready,
               memory_size, memory, rsa_key_bits}; rsa_key_bits is 0 without a key pair
               and null when it could not be read
)";

// Selects one token (the --serial one, or the only one plugged in) and asks it for state,
// readiness, memory and key pair. When the token does not answer, the later queries are skipped.
// Their fields then print as unknown or null, and the exit status is nonzero.
int runInfo(const Args& args) {
    args.allowPositional(0);
    Session session;
    const TokenEntry t = session.select(args.value("--serial"));
    const uint16_t status = ZK_GetDeviceStatus();
    const std::string state = stateName(status);
    const bool replied = answered(status);
    std::string stateError;
    // Filled only for a token that did not answer. It is shown after the state and repeated on
    // stderr at the end.
    if (!replied) stateError = "error " + std::to_string(status) + ", " + errorDescription();
    const bool ready = replied && ZK_GetDeviceReady() == 0;

    uint16_t memorySize = 0;
    Bstr memoryText;
    // Both memory calls must succeed. && stops at the first failure, so a failed ZK_GetMemorySize
    // skips the text query and both fields are reported as unknown together.
    const bool memoryKnown =
        replied && ZK_GetMemorySize(&memorySize) == 0 && ZK_GetMemorySizeEx(memoryText.out()) == 0;

    // The key pair's presence: the token's public key, read without a PIN.
    long long keyBits = -1;
    std::string keyError;
    // keyBits stays -1 (unknown, null in JSON) when the token did not answer, the read fails or
    // decoding fails. Only a failed read also fills keyError.
    if (replied) {
        Bstr pem;
        const uint16_t err = ZK_GetPublicKey(pem.out(), Bstr::utf8("").get(), Bstr::utf8("").get());
        // Code 60 from ZK_GetPublicKey is reported as 0 bits, the value the help text gives for a
        // token without a key pair.
        if (err == 60) {
            keyBits = 0;
        } else if (err == 0) {
            Bstr n, d, der;
            if (ZK_DecodePublicKey(pem.get(), n.out(), d.out(), der.out()) == 0) {
                // The size counts four bits per character of the decoded string n, so 256
                // characters give 1024. d and der are read but not used here.
                keyBits = static_cast<long long>(SysStringLen(n.get())) * 4;
            }
        } else {
            keyError = "error " + std::to_string(err) + ", " + errorDescription();
        }
    }

    if (args.has("--json")) {
        Json j;
        j.beginObject();
        putTokenFields(j, t);
        j.key("state").value(state);
        j.key("ready").value(ready);
        j.key("memory_size");
        // JSON null, not 0, marks a value that could not be read, which keeps 0 distinct from
        // unknown.
        memoryKnown ? j.value(static_cast<long long>(memorySize)) : j.null();
        j.key("memory");
        memoryKnown ? j.value(memoryText.text8()) : j.null();
        j.key("rsa_key_bits");
        keyBits >= 0 ? j.value(keyBits) : j.null();
        j.endObject();
        std::fputs(j.str().c_str(), stdout);
    } else {
        std::printf("serial:        %s (%s)\n", t.serial.c_str(), t.dotted.c_str());
        std::printf("name:          %s\n", t.name.c_str());
        std::printf("version:       %s\n", t.version.c_str());
        std::printf("state:         %s%s\n", state.c_str(),
                    stateError.empty() ? "" : (" (" + stateError + ")").c_str());
        std::printf("ready:         %s\n", ready ? "yes" : "no");
        if (memoryKnown) {
            std::printf("memory:        %u bytes (%s)\n", memorySize, memoryText.text8().c_str());
        } else {
            std::printf("memory:        unknown\n");
        }
        // A positive keyBits prints the size and 0 prints "none". -1 prints "unknown", plus the
        // error text when the read itself failed.
        if (keyBits > 0) {
            std::printf("RSA key pair:  %lld bits\n", keyBits);
        } else if (keyBits == 0) {
            std::printf("RSA key pair:  none\n");
        } else {
            std::printf("RSA key pair:  unknown%s\n",
                        keyError.empty() ? "" : (" (" + keyError + ")").c_str());
        }
    }
    if (!replied) {
        std::fprintf(stderr, "zerda: the token does not answer: %s\n", stateError.c_str());
        // A status of 1 gets the same no-token exit code as an empty list. Any other non-answer
        // gets the general failure code.
        return status == 1 ? kExitNoToken : kExitFailed;
    }
    return kExitOk;
}

// ---- watch ----

const char* kWatchHelp =
    R"(Usage: zerda watch [--interval MS] [--count N] [--timeout SECONDS] [--json]

Prints the tokens plugged in now ("present"), then every arrival ("arrived") and
removal ("removed") as it happens, by polling the library's device list. Stops cleanly
on Ctrl-C (SIGINT) or SIGTERM, after --count arrivals and removals, or after --timeout.

Options:
  --interval MS      time between two looks at the device list (default 200)
  --count N          stop after N arrivals and removals
  --timeout SECONDS  stop after this time; with --count, exit 5 if fewer were seen
  --json             one JSON object a line: {event, time, serial, serial_dotted, name,
                     version}
)";

// Set by the signal handler and polled by both watch loops. volatile sig_atomic_t is the type a
// handler may assign to under the C standard.
volatile sig_atomic_t gStop = 0;

void onStopSignal(int) {
    gStop = 1;
}

// Gives UTC in ISO 8601 form with a Z suffix for JSON, or local hours:minutes:seconds for text.
// The 40-byte buffer holds either form.
std::string timeText(bool iso) {
    const time_t now = ::time(nullptr);
    struct tm parts {};
    char buf[40];
    if (iso) {
        ::gmtime_r(&now, &parts);
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &parts);
    } else {
        ::localtime_r(&now, &parts);
        std::strftime(buf, sizeof buf, "%H:%M:%S", &parts);
    }
    return buf;
}

// Flushes stdout after each event, so a reader on a pipe sees events as they happen rather than
// when the buffer fills.
void printEvent(const char* event, const TokenEntry& t, bool json) {
    if (json) {
        Json j(false);
        j.beginObject();
        j.key("event").value(event);
        j.key("time").value(timeText(true));
        putTokenFields(j, t);
        j.endObject();
        std::fputs(j.str().c_str(), stdout);
    } else {
        // The event words are all seven letters, and %-8s pads them so the serial column lines up.
        std::printf("%s  %-8s %s  %s  %s\n", timeText(false).c_str(), event, t.serial.c_str(),
                    t.name.c_str(), t.version.c_str());
    }
    std::fflush(stdout);
}

// Prints the tokens present at start, then polls session.tokens() every interval and compares
// serials with the previous poll. It ends on SIGINT or SIGTERM, after --count printed events, or
// at --timeout, whichever comes first.
int runWatch(const Args& args) {
    args.allowPositional(0);
    const auto interval = std::chrono::milliseconds(args.number("--interval", 200, 10, 60000));
    // A count of 0, the default, means no limit: every check below tests !count or count before
    // comparing with seen.
    const unsigned long count = args.number("--count", 0, 1, 1000000);
    const bool hasTimeout = args.has("--timeout");
    // hasTimeout is kept apart from the value because --timeout 0 is valid and stops after the
    // first poll.
    const auto timeout = std::chrono::seconds(args.number("--timeout", 0, 0, 86400 * 365));
    const bool json = args.has("--json");

    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    Session session;
    const auto start = std::chrono::steady_clock::now();
    // Maps each serial to the entry from the previous poll. Tokens printed as "present" do not
    // count toward --count.
    std::map<std::string, TokenEntry> known;
    for (const auto& t : session.tokens()) {
        known[t.serial] = t;
        printEvent("present", t, json);
    }
    unsigned long seen = 0;
    while (!gStop) {
        // Sleep in short steps so that a signal or the timeout ends the wait promptly.
        const auto wake = std::chrono::steady_clock::now() + interval;
        // Waits in steps of at most 20 ms, about ten for a 200 ms interval, so a signal ends the
        // wait early. A reached timeout also breaks out, and the poll below still runs once before
        // the timeout test.
        while (!gStop && std::chrono::steady_clock::now() < wake) {
            if (hasTimeout && std::chrono::steady_clock::now() - start >= timeout) break;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(20), wake - std::chrono::steady_clock::now()));
        }
        if (gStop) break;
        std::map<std::string, TokenEntry> now;
        for (const auto& t : session.tokens()) now[t.serial] = t;
        for (const auto& [serial, t] : known) {
            // Removals print before arrivals, each in serial order. Once seen reaches count,
            // further changes are not printed. Example: with --count 1, one removal and one
            // arrival in the same poll print only the removal, then exit 0.
            if (!now.count(serial) && (!count || seen < count)) {
                printEvent("removed", t, json);
                ++seen;
            }
        }
        for (const auto& [serial, t] : now) {
            if (!known.count(serial) && (!count || seen < count)) {
                printEvent("arrived", t, json);
                ++seen;
            }
        }
        // The new list becomes the baseline whether or not its changes were printed.
        known = std::move(now);
        if (count && seen >= count) return kExitOk;
        // At the timeout, a --count run that saw fewer events returns the timeout status. A run
        // without --count ends normally.
        if (hasTimeout && std::chrono::steady_clock::now() - start >= timeout) {
            if (count) {
                std::fprintf(stderr, "zerda: watch timed out after %lu of %lu events\n", seen,
                             count);
                return kExitTimeout;
            }
            return kExitOk;
        }
    }
    // Reached only after a signal, which counts as a clean stop even when --count was not reached.
    return kExitOk;
}

}  // namespace

// In each option list, the flag is true for the options whose help text shows a value and false
// for --json.
std::vector<Command> deviceCommands() {
    return {
        {{"list"}, "list the plugged-in tokens", kListHelp, {{"--json", false}}, runList},
        {{"info"},
         "show one token's state, memory size and RSA key",
         kInfoHelp,
         {{"--serial", true}, {"--json", false}},
         runInfo},
        {{"watch"},
         "print arrivals and removals as they happen",
         kWatchHelp,
         {{"--interval", true}, {"--count", true}, {"--timeout", true}, {"--json", false}},
         runWatch},
    };
}

}  // namespace zerda::cli
