// zerda diagnose: what stands between the user and the token on this machine, each finding with the
// command that fixes it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Commands.h"
#include "DiagnoseProbes.h"
#include "Exit.h"
#include "Library.h"
#include "Output.h"

namespace zerda::cli {
namespace {

using namespace diagnose;

// Ordered by severity. Only Problem counts toward the problem total and the exit status.
enum class Level { Ok, Info, Warning, Problem };

// The default branch covers Problem.
const char* levelName(Level l) {
    switch (l) {
        case Level::Ok:
            return "ok";
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        default:
            return "problem";
    }
}

// One report line. check names the area, text the observation, and fix the command that text
// output shows for non-Ok levels.
struct Finding {
    std::string check;
    Level level;
    std::string text;
    std::string fix;  // a command (or short instruction); empty when nothing is to be done
};

// Quoted in the missing-rule finding. It hands the node to the seat's user through the uaccess
// tag.
const char* kRuleLine =
    R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="03eb", ATTRS{idProduct}=="8ac7", TAG+="uaccess")";
// Offered when no installed rule names the token. It installs the rule, then reloads and
// re-triggers udev so nodes that already exist receive it.
const char* kInstallRule =
    "sudo apt install liblzerdatoken1   # or, from the source tree: sudo install -m 644 "
    "packaging/udev/70-zerda-token.rules /etc/udev/rules.d/ && sudo udevadm control --reload-rules "
    "&& "
    "sudo udevadm trigger --subsystem-match=hidraw";
// Offered when a rule exists but has not reached the node. Reloading and re-triggering, or
// replugging, applies rules again.
const char* kRetrigger =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw   # or "
    "unplug "
    "the token and plug it in again";

// Builds a fallback that writes a group rule (plugdev, mode 0660) and adds the effective user,
// looked up at call time, to plugdev.
std::string groupRuleFix() {
    return "echo 'SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"03eb\", ATTRS{idProduct}==\"8ac7\", "
           "GROUP=\"plugdev\", MODE=\"0660\"' | sudo tee "
           "/etc/udev/rules.d/71-zerda-token-group.rules && "
           "sudo usermod -aG plugdev " +
           userName(::geteuid()) +
           " && sudo udevadm control --reload-rules && sudo udevadm trigger "
           "--subsystem-match=hidraw   # "
           "then log in again";
}

// Keeps the permission, setuid, setgid and sticky bits as four octal digits. For example, st_mode
// 020660 of a character device gives "0660".
std::string modeText(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// Checks the effective group first, then the supplementary ones. If getgroups returns -1, the loop
// does not run and only the effective group counts.
bool inGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i) {
        if (groups[i] == gid) return true;
    }
    return false;
}

// Lists the effective group first, then the supplementary groups, skipping the effective group
// where it repeats.
std::string groupsText() {
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    std::string out = groupName(::getegid());
    for (int i = 0; i < n; ++i) {
        if (groups[i] != ::getegid()) out += ", " + groupName(groups[i]);
    }
    return out;
}

// Runs every check for one root and keeps the findings in the order added. root_ is empty for the
// running machine; otherwise it prefixes each probed path.
class Diagnosis {
  public:
    explicit Diagnosis(std::string root) : root_(std::move(root)) {}

    // Order matters. environment() decides whether virtual tokens are in use, which softens the
    // missing-hardware findings of hidraw() and udevRules(). The rules are found first because
    // deviceNode() uses them to explain an access failure.
    void run(bool askLibrary) {
        user();
        const bool virtualTokens = environment();
        const UdevRules rules = findUdevRules(root_);
        const HidrawScan scan = scanHidraw(root_);
        hidraw(scan, rules, virtualTokens);
        udevRules(rules, scan, virtualTokens);
        lockFile();
        if (askLibrary) library();
    }

    const std::vector<Finding>& findings() const { return findings_; }

  private:
    void add(const char* check, Level level, std::string text, std::string fix = {}) {
        findings_.push_back({check, level, std::move(text), std::move(fix)});
    }

    void user() {
        add("user", Level::Info,
            "running as " + userName(::geteuid()) + " (uid " + std::to_string(::geteuid()) +
                "), groups " + groupsText());
    }

    // True when the environment selects virtual tokens.
    bool environment() {
        // Unset or empty means real tokens.
        const char* dir = std::getenv("ZERDA_VIRTUAL_TOKENS");
        if (!dir || !*dir) {
            add("environment", Level::Ok,
                "ZERDA_VIRTUAL_TOKENS is not set: the library uses real tokens (hidraw)");
            return false;
        }
        std::error_code ec;
        // With an error_code, is_directory returns false instead of throwing for a missing or
        // unreadable path.
        if (!std::filesystem::is_directory(dir, ec)) {
            add("environment", Level::Warning,
                std::string("ZERDA_VIRTUAL_TOKENS=") + dir +
                    " is not a directory, so the library uses real tokens",
                std::string("unset ZERDA_VIRTUAL_TOKENS   # or: mkdir -p ") + dir +
                    " && zerda-vtoken create " + dir + "/t1 --serial 0A1B2C3D");
            return false;
        }
        size_t plugged = 0;
        // Counts *.token files, skipping hidden names and a bare ".token". "t1.token" counts;
        // "t1.token.bak" does not. An unreadable directory yields no entries, leaving the count at
        // 0.
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 6 && name[0] != '.' && name.substr(name.size() - 6) == ".token")
                ++plugged;
        }
        const std::string text = std::string("ZERDA_VIRTUAL_TOKENS=") + dir +
                                 " selects virtual tokens: the library lists its *.token files (" +
                                 std::to_string(plugged) + " plugged in) instead of hardware";
        // With no *.token file, the library lists no token at all, hence a warning with a command
        // that creates one.
        if (plugged == 0) {
            add("environment", Level::Warning, text,
                std::string("zerda-vtoken create ") + dir +
                    "/t1 --serial 0A1B2C3D   # or unset ZERDA_VIRTUAL_TOKENS to use real tokens");
        } else {
            add("environment", Level::Info, text,
                "unset ZERDA_VIRTUAL_TOKENS   # to use real tokens instead");
        }
        return true;
    }

    void hidraw(const HidrawScan& scan, const UdevRules& rules, bool virtualTokens) {
        // Without hardware in use, missing hardware is only worth a note.
        const Level missing = virtualTokens ? Level::Info : Level::Problem;
        // Three outcomes, the first two returning early: no hidraw class, no token node, or one Ok
        // finding plus node checks for each token.
        if (!scan.classExists) {
            add("hidraw", missing,
                root_ + "/sys/class/hidraw does not exist: the kernel offers no hidraw devices",
                "sudo modprobe hidraw");
            return;
        }
        if (scan.tokens.empty()) {
            // A token seen on the USB bus without a hidraw node points to the HID driver rather
            // than to the plug.
            if (scan.tokenOnUsb) {
                add("hidraw", missing,
                    "a token (03eb:8ac7) is on the USB bus but has no hidraw node: the kernel's "
                    "HID driver "
                    "did not take it",
                    "sudo modprobe usbhid && sudo modprobe hid_generic   # then unplug the token "
                    "and plug it in again");
            } else {
                add("hidraw", missing,
                    "no token is plugged in: no hidraw device in " + root_ +
                        "/sys/class/hidraw has vendor 03eb and product 8ac7",
                    "plug the token in; 'lsusb -d 03eb:8ac7' should then list it");
            }
            return;
        }
        for (const auto& node : scan.tokens) {
            add("hidraw", Level::Ok,
                node.name + ": token \"" + node.product + "\"" +
                    (node.serial.empty() ? "" : " serial " + node.serial) +
                    " (vendor 03eb, product 8ac7)");
            deviceNode(node, rules);
        }
    }

    // Reports ownership, mode and ACL, then whether this process opened the node. For a permission
    // error, it weighs the matching rules, group membership and ACL to choose the cause and fix.
    void deviceNode(const HidrawNode& node, const UdevRules& rules) {
        if (!node.exists) {
            add("device node", Level::Problem,
                node.devPath + " does not exist although the kernel lists " + node.name,
                "sudo udevadm trigger --subsystem-match=hidraw --action=add");
            return;
        }
        std::string text = node.devPath + ": owner " + userName(node.uid) + ", group " +
                           groupName(node.gid) + ", mode " + modeText(node.mode);
        const std::string acl = aclText(node.acl);
        text += acl.empty() ? ", no ACL" : ", ACL " + acl;
        // A node that is not a character device is still reported, but at Warning level.
        add("device node", node.charDevice ? Level::Info : Level::Warning,
            node.charDevice ? text : text + " (not a character device)");

        if (node.opened) {
            add("access", Level::Ok,
                "this process can open " + node.devPath + " for reading and writing");
            return;
        }
        const std::string why =
            "this process cannot open " + node.devPath + ": " + std::strerror(node.openError);
        // Errors other than EACCES and EPERM are not about permissions, so no udev advice is
        // given; replugging is offered instead.
        if (node.openError != EACCES && node.openError != EPERM) {
            add("access", Level::Problem, why, "unplug the token and plug it in again");
            return;
        }
        if (rules.matching.empty()) {
            add("access", Level::Problem, why + "; no udev rule gives it to you", kInstallRule);
            return;
        }
        // Each flag becomes true when any matching rule uses uaccess or sets a group.
        bool byUaccess = false, byGroup = false;
        for (const auto& r : rules.matching) {
            byUaccess = byUaccess || r.uaccess;
            byGroup = byGroup || !r.group.empty();
        }
        bool hasUserAcl = false;
        for (const auto& e : node.acl)
            hasUserAcl = hasUserAcl || (e.tag == AclEntry::User && e.id == ::geteuid());
        // The group case is tested first. Joining the node's group is the fix even when a uaccess
        // rule also matches.
        if (byGroup && !inGroup(node.gid)) {
            add("access", Level::Problem,
                why + "; the node's group is " + groupName(node.gid) + " and you are not a member",
                "sudo usermod -aG " + groupName(node.gid) + " " + userName(::geteuid()) +
                    "   # then log in again");
        } else if (byUaccess && !hasUserAcl) {
            // A uaccess rule grants access through a user entry in the node's ACL. With no entry
            // for this effective uid, the rule has not reached this session.
            add("access", Level::Problem,
                why +
                    "; the udev rule hands the node to the user logged in at the seat (uaccess), "
                    "and this "
                    "session is not that user's (SSH, su, a service?) or the node predates the "
                    "rule",
                std::string(kRetrigger) +
                    "   # if that does not help, use a group rule: " + groupRuleFix());
        } else {
            // A rule matches, but neither group nor ACL explains the failure, so the rule is taken
            // as not yet applied.
            add("access", Level::Problem, why + "; the udev rule has not been applied to this node",
                kRetrigger);
        }
    }

    // Warns about each rule overridden by a same-named file of higher precedence and lists what
    // each effective rule grants. With no effective rule, it notes the missing rule instead.
    void udevRules(const UdevRules& rules, const HidrawScan& scan, bool virtualTokens) {
        for (const auto& m : rules.masked) {
            add("udev rule", Level::Warning, "the token's rule " + m + " does not take effect",
                "ls -l /etc/udev/rules.d   # remove or fix the overriding file");
        }
        if (!rules.matching.empty()) {
            for (const auto& r : rules.matching) {
                std::string how = r.uaccess ? "the user at the seat (uaccess)" : "";
                // Joins the parts the rule sets, for example "the user at the seat (uaccess) and
                // group plugdev, mode 0660".
                if (!r.group.empty()) how += (how.empty() ? "" : " and ") + ("group " + r.group);
                if (!r.mode.empty()) how += (how.empty() ? "mode " : ", mode ") + r.mode;
                add("udev rule", Level::Ok,
                    "installed: " + r.path + (how.empty() ? "" : ", gives access to " + how));
            }
            return;
        }
        // Only a problem when it actually keeps a node closed (reported under "access").
        bool allOpen = !scan.tokens.empty();
        for (const auto& n : scan.tokens) allOpen = allOpen && n.opened;
        // A Warning only when hardware is in use and a token node is closed or missing. The access
        // finding carries the Problem itself.
        add("udev rule", virtualTokens || allOpen ? Level::Info : Level::Warning,
            std::string("no udev rule for the token (03eb:8ac7) is installed in ") + root_ +
                "/etc/udev/rules.d or " + root_ +
                "/usr/lib/udev/rules.d; only root can open its node. The rule: " + kRuleLine,
            kInstallRule);
    }

    void lockFile() {
        const LockProbe p = probeLockFile(root_);
        // An existing but unusable file adds a Warning with its error before the Problem. A
        // missing file in an unusable directory adds only the Problem. Both carry the same fix.
        if (!p.usable) {
            const std::string fix =
                p.exists ? "sudo rm " + p.path + "   # the library makes it again with mode 0666"
                         : "sudo install -d -m 1777 /run/lock";
            if (p.exists) {
                add("token lock", Level::Warning,
                    p.path + " cannot be used (" + std::strerror(p.error) + ")", fix);
            }
            add("token lock", Level::Problem,
                "no token lock file can be opened or created: programs using tokens at the same "
                "time are not serialised",
                fix);
            return;
        }
        // The file is absent, but its directory allows creating it, so nothing is wrong yet.
        if (p.created) {
            add("token lock", Level::Ok,
                p.path +
                    " does not exist yet; the first program to use a token creates it (mode 0666)");
            return;
        }
        add("token lock", Level::Ok,
            p.path + " is usable (owner " + userName(p.uid) + ", mode " + modeText(p.mode) + ")");
        // All three read bits must be set: 0644 passes, 0640 triggers the warning.
        if ((p.mode & 0444) != 0444) {
            add("token lock", Level::Warning,
                p.path +
                    " is not readable by every user: their programs fall back to another lock "
                    "file and are not serialised with yours",
                "sudo chmod 0666 " + p.path);
        }
        if (p.heldByOther) {
            add("token lock", Level::Info,
                "another program holds the token lock right now; token commands wait for it (20 s "
                "at most)",
                "fuser -v " + p.path + "   # shows which program");
        }
    }

    // Opens a library session and lists its tokens. An empty list is a Problem whose fix points
    // back to the earlier findings.
    void library() {
        Session session;
        const auto tokens = session.tokens();
        if (tokens.empty()) {
            add("library", Level::Problem, "the library lists no token", "see the findings above");
            return;
        }
        std::string serials;
        // Joins the serials with ", ", for example "0A1B2C3D, 11223344".
        for (const auto& t : tokens) serials += (serials.empty() ? "" : ", ") + t.serial;
        add("library", Level::Ok,
            "the library lists " + std::to_string(tokens.size()) + " token" +
                (tokens.size() == 1 ? "" : "s") + ": " + serials);
    }

    std::string root_;
    std::vector<Finding> findings_;
};

const char* kDiagnoseHelp = R"(Usage: zerda diagnose [--root DIR] [--json]

Looks at what stands between this user and the token on this machine and prints each
finding with the command that fixes it:
  - whether ZERDA_VIRTUAL_TOKENS selects virtual tokens instead of hardware;
  - the hidraw nodes of vendor 03eb, product 8ac7 (found through /sys/class/hidraw),
    their owner, group, mode and ACL, and whether this process can open them;
  - whether a udev rule for the token is installed (/etc/udev/rules.d,
    /run/udev/rules.d, /usr/local/lib/udev/rules.d, /usr/lib/udev/rules.d,
    /lib/udev/rules.d);
  - whether the token lock file /run/lock/ZerdaTokenDLLEvent.lock (or
    /tmp/ZerdaTokenDLLEvent.lock where there is no /run/lock) can be used;
  - how many tokens the library lists.
Nothing on the machine is changed.

Options:
  --root DIR   look at DIR/sys, DIR/dev, DIR/etc/udev, DIR/run/lock, ... instead of the
               machine's own (also ZERDA_DIAGNOSE_ROOT); the library is not asked then
  --json       print {root, problems, findings: [{check, level, text, fix}]}; level is
               ok, info, warning or problem

Exit status 0 when no problem was found, 1 otherwise.
)";

// Takes the root from --root, then ZERDA_DIAGNOSE_ROOT, then the running machine, and runs the
// checks. Returns failure exactly when some finding is a Problem.
int runDiagnose(const Args& args) {
    args.allowPositional(0);
    std::string root;
    if (const auto r = args.value("--root")) {
        root = *r;
    } else if (const char* env = std::getenv("ZERDA_DIAGNOSE_ROOT"); env && *env) {
        root = env;
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root == "/") root.clear();
    Diagnosis d(root);
    // The library is asked only for the running machine, where root is empty.
    d.run(root.empty());
    size_t problems = 0;
    // The bool adds as 0 or 1, so only Problem findings count.
    for (const auto& f : d.findings()) problems += f.level == Level::Problem;

    if (args.has("--json")) {
        Json j;
        j.beginObject();
        j.key("root").value(root.empty() ? "/" : root);
        j.key("problems").value(static_cast<long long>(problems));
        j.key("findings").beginArray();
        for (const auto& f : d.findings()) {
            j.beginObject();
            j.key("check").value(f.check);
            j.key("level").value(levelName(f.level));
            j.key("text").value(f.text);
            j.key("fix");
            // JSON carries the fix at every level, null when empty. Text output hides fixes for Ok
            // findings.
            f.fix.empty() ? j.null() : j.value(f.fix);
            j.endObject();
        }
        j.endArray().endObject();
        std::fputs(j.str().c_str(), stdout);
    } else {
        for (const auto& f : d.findings()) {
            // The fix line below is indented nine spaces to sit under the text after the padded
            // level.
            std::printf("%-8s %s: %s\n", levelName(f.level), f.check.c_str(), f.text.c_str());
            if (!f.fix.empty() && f.level != Level::Ok)
                std::printf("         fix: %s\n", f.fix.c_str());
        }
        if (problems) {
            std::printf("\n%zu problem%s found.\n", problems, problems == 1 ? "" : "s");
        } else {
            std::printf("\nNothing stands in the way.\n");
        }
    }
    return problems ? kExitFailed : kExitOk;
}

}  // namespace

std::vector<Command> diagnoseCommands() {
    return {
        {{"diagnose"},
         "show what stands between you and the token, with fixes",
         kDiagnoseHelp,
         {{"--root", true}, {"--json", false}},
         runDiagnose},
    };
}

}  // namespace zerda::cli
