// Token commands: program (one, all, or each as it is plugged in), status, and the reset
// dialog's three actions.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <thread>

#include "backends/Backends.h"
#include "builder/cli/CliCommands.h"
#include "builder/cli/CliSecrets.h"
#include "builder/model/ConfigFile.h"
#include "builder/model/DevicePanel.h"
#include "builder/model/ProgrammingSequence.h"
#include "builder/model/ResetActions.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"

namespace zerda::builder::cli {
namespace {

// The registry over the tokens this process uses: hardware, or the directory that
// ZERDA_VIRTUAL_TOKENS names.
void openTokens() {
    // Each command that calls this ends by calling devices::finish.
    backends::installProcessServices();
    devices::init();
}

// Set by the signal handler and never cleared. watch's loop polls it.
std::atomic<bool> gStop{false};

void onSignal(int) {
    gStop = true;
}

// With these handlers, SIGINT and SIGTERM no longer end the process. watch notices the flag at its
// next loop test, after the tokens found in the current poll, so runProgram still reaches
// devices::finish.
void catchSignals() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// UTF-8 of a message on one line: its line breaks ("\r") become blanks.
std::string oneLine(std::u16string message) {
    for (char16_t& c : message) c = c == u'\r' ? u' ' : c;
    return toUtf8(message);
}

// Serials (8 hexadecimal digits) of the tokens plugged in now, in list order.
std::vector<std::string> pluggedSerials() {
    std::vector<std::string> out;
    const auto r = devices::registry();
    // With no registry, the list is empty. Indexes without an entry are skipped.
    if (r == nullptr) return out;
    for (int32_t i = 0; i < r->GetDeviceCount(); ++i) {
        if (const auto e = r->entryAt(i)) out.push_back(e->info.serial);
    }
    return out;
}

bool selectSerial(const std::string& serial) {
    // Success is judged by the error code that errNo reports after the selection.
    devices::registry()->SelectDevice(Widen(serial));
    return errNo() == err::Ok;
}

// Appends "time serial outcome" to the log (created readable by its owner only).
class ProgramLog {
  public:
    explicit ProgramLog(const std::optional<std::string>& path) {
        // Without a path, fd_ stays -1 and add does nothing. Mode 0600 applies only when the file
        // is created.
        if (path) fd_ = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }
    ~ProgramLog() {
        if (fd_ >= 0) ::close(fd_);
    }
    // True only when a path was given but could not be opened.
    bool failed(const std::optional<std::string>& path) const { return path && fd_ < 0; }
    void add(const std::string& serial, const std::string& outcome) {
        if (fd_ < 0) return;
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        ::gmtime_r(&now, &tm);
        // The time is in UTC, in ISO 8601 form with a trailing Z.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
        const std::string line = std::string(stamp) + " " + serial + " " + outcome + "\n";
        // A failed write is reported but does not stop programming.
        if (::write(fd_, line.data(), line.size()) < 0) std::perror("zerda-builder: log");
    }

  private:
    int fd_ = -1;
};

// The recipe's outcome on one token, reported on one line.
bool programOne(const std::string& serial, const TokenConfig& recipe, bool verbose,
                ProgramLog& log) {
    std::string outcome;
    bool ok = false;
    // A token that cannot be selected counts as failed, and that is logged like any other outcome.
    if (!selectSerial(serial)) {
        outcome = "failed: " + toUtf8(errorDescription(errNo(), Language::English));
    } else {
        const ProgramResult r = programToken(recipe, [&](const ProgressLine& l) {
            if (verbose) {
                std::printf("  %s [%d/%d] %s\n", serial.c_str(), l.level, l.total,
                            toUtf8(l.text).c_str());
            }
        });
        ok = r.ok;
        outcome = ok ? "programmed" : "failed: " + oneLine(r.message);
    }
    std::printf("%s %s\n", serial.c_str(), outcome.c_str());
    // Flushed so that each result appears at once even when stdout is a pipe.
    std::fflush(stdout);
    log.add(serial, outcome);
    return ok;
}

// Programs tokens as they are plugged in, until a signal or `count` tokens were handled. A token
// programmed in this run is not programmed again when it is plugged in again; a failed one is.
int watch(const TokenConfig& recipe, std::optional<long> count, bool verbose, ProgramLog& log) {
    catchSignals();
    // present holds the handled serials that were still plugged in at the last poll; programmed
    // holds the successes. A failed token that stays plugged in is not retried until it has been
    // removed once.
    std::set<std::string> present, programmed;
    long handled = 0;
    bool anyFailed = false;
    std::printf("Waiting for tokens (Ctrl-C ends)...\n");
    std::fflush(stdout);
    while (!gStop && (!count || handled < *count)) {
        const std::vector<std::string> now = pluggedSerials();
        std::set<std::string> still;
        for (const std::string& serial : now) {
            still.insert(serial);
            if (present.count(serial) || programmed.count(serial)) continue;
            present.insert(serial);
            if (programOne(serial, recipe, verbose, log)) {
                programmed.insert(serial);
            } else {
                anyFailed = true;
            }
            // Failures count toward --count too: with a count of 2, one failure and one success
            // end the loop with status 1.
            if (count && ++handled >= *count) break;
        }
        for (auto it = present.begin(); it != present.end();) {
            // Serials no longer plugged in leave present, which makes a failed token eligible
            // again.
            it = still.count(*it) ? std::next(it) : present.erase(it);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return anyFailed ? 1 : 0;
}

}  // namespace

int runProgram(int argc, char** argv) {
    const Args args(argc, argv, 2, {"--serial", "--count", "--log", "--password-fd"},
                    {"--all", "--watch", "--verbose"});
    if (args.positional().size() != 1) throw UsageError("program takes one RECIPE");
    // Exactly one mode must be chosen; each flag adds 0 or 1.
    const int modes = (args.value("--serial") ? 1 : 0) + args.flag("--all") + args.flag("--watch");
    if (modes != 1) throw UsageError("program takes one of --serial S, --all, --watch");
    if (args.value("--count") && !args.flag("--watch"))
        throw UsageError("--count goes with --watch");
    const std::string path = args.positional()[0];

    SecretInput in = secretInput(args);
    TokenDetail detail;
    // The recipe is opened and the log checked before any token is touched, so a wrong password
    // exits early.
    if (!openRecipe(path, in, detail)) return 1;
    ProgramLog log(args.value("--log"));
    if (log.failed(args.value("--log"))) return fail("cannot open the log " + *args.value("--log"));

    openTokens();
    const bool verbose = args.flag("--verbose");
    int status = 0;
    if (args.flag("--watch")) {
        // 1 << 30 is the bound passed to number for --count.
        status = watch(detail.config(), args.number("--count", 1 << 30), verbose, log);
    } else if (auto serial = args.value("--serial")) {
        status = programOne(*serial, detail.config(), verbose, log) ? 0 : 1;
    } else {
        const std::vector<std::string> serials = pluggedSerials();
        // With --all and no token plugged in, the status is 1 and the loop does nothing.
        if (serials.empty()) status = fail("no token plugged in");
        for (const std::string& s : serials) {
            if (!programOne(s, detail.config(), verbose, log)) status = 1;
        }
    }
    devices::finish();
    return status;
}

int runStatus(int argc, char** argv) {
    const Args args(argc, argv, 2, {"--serial"}, {});
    if (!args.positional().empty()) throw UsageError("status takes no arguments");
    openTokens();
    const std::vector<std::string> plugged = pluggedSerials();
    // --serial replaces the list, even for a token that is not plugged in; its selection error is
    // then reported. The count line still uses the plugged-in count.
    std::vector<std::string> serials = plugged;
    if (auto s = args.value("--serial")) serials = {*s};
    std::printf("%s\n", toUtf8(deviceCountText(static_cast<int>(plugged.size()))).c_str());
    int status = 0;
    for (const std::string& serial : serials) {
        if (!selectSerial(serial)) {
            status = fail(serial + ": " + toUtf8(errorDescription(errNo(), Language::English)));
            continue;
        }
        const TokenStatus s = readTokenStatus();
        std::printf("%s  %s  %s  %s", serial.c_str(), toUtf8(s.version).c_str(),
                    toUtf8(s.stateText).c_str(), toUtf8(s.rsaText).c_str());
        for (const CredentialRow& row : s.rows) {
            // An unknown credential state is printed as "?".
            const char* mark = !row.set ? "?" : *row.set ? "yes" : "no";
            std::printf("  %s: %s", toUtf8(row.label.en).c_str(), mark);
        }
        std::printf("\n");
        // The token's line is printed before its error sets the status to 1.
        if (s.error != 0) {
            status = fail(serial + ": " + toUtf8(errorDescription(s.error, Language::English)));
        }
        if (s.warning) std::printf("  %s\n", toUtf8(*s.warning).c_str());
        if (s.opensResetDialog)
            std::printf("  %s\n  (zerda-builder enable re-enables it)\n", toUtf8(s.hint).c_str());
    }
    devices::finish();
    return status;
}

int runResetAction(const std::string& action, int argc, char** argv) {
    const Args args(argc, argv, 2, {"--serial", "--vid", "--password-fd"}, {});
    if (!args.positional().empty()) throw UsageError(action + " takes no arguments");
    const auto vid = args.value("--vid");
    const auto serial = args.value("--serial");
    if (!vid || !serial) throw UsageError(action + " needs --serial and --vid");
    SecretInput in = secretInput(args);
    // The password is read and checked before the tokens are opened.
    const auto line = in.ask("Administrator password of " + *serial);
    if (!line) return fail("no administrator password given");
    const auto dotted = tokenPassword(*line);
    if (!dotted) return fail("the administrator password has at most 16 characters");

    openTokens();
    int status = 0;
    if (!selectSerial(*serial)) {
        status = fail(*serial + ": " + toUtf8(errorDescription(errNo(), Language::English)));
    } else {
        // Any action other than "reset" or "enable" maps to ClearPin; main passes only these three
        // names.
        const ResetAction a = action == "reset"    ? ResetAction::Reset
                              : action == "enable" ? ResetAction::Enable
                                                   : ResetAction::ClearPin;
        const ResetOutcome out = runResetActionDotted(a, Widen(*vid), *dotted);
        std::printf("%s %s\n", serial->c_str(), oneLine(out.message).c_str());
        status = out.ok ? 0 : 1;
    }
    devices::finish();
    return status;
}

}  // namespace zerda::builder::cli
