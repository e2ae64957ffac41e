/*
 * Gathers the raw facts that diagnose reports, reading every path under a root prefix that is
 * empty for the running machine. It finds token hidraw nodes through sysfs uevent files, then
 * records each node's stat data, POSIX access ACL and an open attempt. It sorts udev rule files
 * that name the token's ids into effective and overridden ones by directory precedence. It also
 * checks the token lock file, trying a lock and releasing it at once. Helpers list directories,
 * read whole files and turn ids into names.
 */
#include "DiagnoseProbes.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "Text.h"
#include "platform/token_lock.h"
#include "wire/PacketProtocol.h"

namespace zerda::cli::diagnose {
namespace {

// A file that cannot be opened yields an empty string, which callers treat as no data.
std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns the non-hidden entries, shorter names first, then alphabetically, so numbered names sort
// numerically. A directory that cannot be opened gives an empty list.
std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // hidraw2 before hidraw10
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// KEY=value lines of a uevent file.
std::map<std::string, std::string> ueventFields(const std::string& path) {
    // Splits each line at its first '=' and trims only the value. A later duplicate key replaces
    // an earlier one.
    std::map<std::string, std::string> fields;
    std::istringstream in(readSmallFile(path));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            fields[line.substr(0, eq)] = std::string(trim(std::string_view(line).substr(eq + 1)));
    }
    return fields;
}

// HID_ID=0003:000003EB:00008AC7 -> vendor and product.
bool isTokenHidId(const std::string& hidId) {
    // Needs two colons. The middle part is the vendor and the rest the product, both read as
    // hexadecimal, so leading zeros and case do not matter.
    const size_t a = hidId.find(':');
    const size_t b = a == std::string::npos ? a : hidId.find(':', a + 1);
    if (b == std::string::npos) return false;
    try {
        return std::stoul(hidId.substr(a + 1, b - a - 1), nullptr, 16) == wire::kVendorId &&
               std::stoul(hidId.substr(b + 1), nullptr, 16) == wire::kProductId;
    } catch (const std::exception&) {
        return false;
    }
}

// If stat fails, the node keeps exists false and all other fields at their defaults.
void probeNode(HidrawNode& node) {
    struct stat st {};
    if (::stat(node.devPath.c_str(), &st) != 0) return;
    node.exists = true;
    node.charDevice = S_ISCHR(st.st_mode);
    node.uid = st.st_uid;
    node.gid = st.st_gid;
    node.mode = st.st_mode;
    char buf[1024];
    // An ACL larger than 1024 bytes, or no ACL at all, makes getxattr return -1 and leaves acl
    // empty.
    const ssize_t n = ::getxattr(node.devPath.c_str(), "system.posix_acl_access", buf, sizeof buf);
    if (n > 0) {
        if (auto acl = parseAcl(std::string(buf, static_cast<size_t>(n)))) node.acl = *acl;
    }
    // O_NONBLOCK keeps the probe from waiting on the device. The descriptor is closed at once;
    // only success or errno is kept.
    const int fd = ::open(node.devPath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        node.opened = true;
        ::close(fd);
    } else {
        node.openError = errno;
    }
}

// Reads one udev rule file; true when a line that is not a comment names both of the token's ids.
bool ruleNamesToken(const std::string& text, UdevRule& rule) {
    // Matching uses the lowercased line. Since lowercasing keeps every offset, values are cut from
    // the original so they keep their case. A line matches when both ids appear anywhere in it.
    // Values from later matching lines replace earlier ones, and a value with no closing quote
    // runs to the line's end.
    std::istringstream in(text);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        const std::string original(trim(line));
        const std::string l = lower(original);  // same offsets as original
        if (l.empty() || l[0] == '#') continue;
        if (l.find("03eb") == std::string::npos || l.find("8ac7") == std::string::npos) continue;
        found = true;
        if (l.find("uaccess") != std::string::npos) rule.uaccess = true;
        for (auto [key, field] : {std::pair<std::string, std::string*>{"group=\"", &rule.group},
                                  std::pair<std::string, std::string*>{"mode=\"", &rule.mode}}) {
            const size_t at = l.find(key);
            if (at == std::string::npos) continue;
            const size_t start = at + key.size();
            *field = original.substr(start, original.find('"', start) - start);
        }
    }
    return found;
}

}  // namespace

// Expects a 4-byte little-endian header equal to 2, then 8-byte records, each read as 2-, 2- and
// 4-byte little-endian fields in AclEntry's member order. Thus 28 bytes give 3 entries; 27 bytes
// or another header give nullopt.
std::optional<std::vector<AclEntry>> parseAcl(const std::string& value) {
    auto le = [&](size_t at, size_t bytes) {
        unsigned v = 0;
        for (size_t i = 0; i < bytes; ++i)
            v |= static_cast<unsigned>(static_cast<uint8_t>(value[at + i])) << (8 * i);
        return v;
    };
    if (value.size() < 4 || (value.size() - 4) % 8 != 0 || le(0, 4) != 2) return std::nullopt;
    std::vector<AclEntry> entries;
    for (size_t at = 4; at < value.size(); at += 8) {
        entries.push_back({le(at, 2), le(at + 2, 2), le(at + 4, 4)});
    }
    return entries;
}

// Prints user, group and mask entries joined by commas, for example perm 6 as "rw-". Entries with
// other tags produce no item and are skipped; unknown ids show as numbers.
std::string aclText(const std::vector<AclEntry>& acl) {
    auto perms = [](unsigned p) {
        return std::string(p & 4 ? "r" : "-") + (p & 2 ? "w" : "-") + (p & 1 ? "x" : "-");
    };
    std::string out;
    for (const auto& e : acl) {
        std::string item;
        if (e.tag == AclEntry::User) item = "user:" + userName(e.id) + ":" + perms(e.perm);
        if (e.tag == AclEntry::Group) item = "group:" + groupName(e.id) + ":" + perms(e.perm);
        if (e.tag == AclEntry::Mask) item = "mask::" + perms(e.perm);
        if (item.empty()) continue;
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}

// Keeps each hidraw device whose HID_ID names the token and probes its /dev node. It also scans
// the USB devices, so a token without a hidraw node is still recognised.
HidrawScan scanHidraw(const std::string& root) {
    HidrawScan scan;
    const std::string classDir = root + "/sys/class/hidraw";
    struct stat st {};
    // False for a missing path or a non-directory. listDir then yields nothing.
    scan.classExists = ::stat(classDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    for (const auto& name : listDir(classDir)) {
        const auto fields = ueventFields(classDir + "/" + name + "/device/uevent");
        const auto id = fields.find("HID_ID");
        if (id == fields.end() || !isTokenHidId(id->second)) continue;
        HidrawNode node;
        node.name = name;
        if (auto it = fields.find("HID_NAME"); it != fields.end()) node.product = it->second;
        if (auto it = fields.find("HID_UNIQ"); it != fields.end()) node.serial = it->second;
        node.devPath = root + "/dev/" + name;
        probeNode(node);
        scan.tokens.push_back(std::move(node));
    }
    const std::string usbDir = root + "/sys/bus/usb/devices";
    for (const auto& name : listDir(usbDir)) {
        // Values are trimmed and lowercased before comparing, which drops any trailing newline and
        // ignores case.
        const std::string vendor =
            lower(std::string(trim(readSmallFile(usbDir + "/" + name + "/idVendor"))));
        const std::string product =
            lower(std::string(trim(readSmallFile(usbDir + "/" + name + "/idProduct"))));
        if (vendor == "03eb" && product == "8ac7") scan.tokenOnUsb = true;
    }
    return scan;
}

UdevRules findUdevRules(const std::string& root) {
    UdevRules rules;
    // The directories in precedence order, highest first; the effective map below depends on this
    // order.
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                            "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
        rules.dirs.push_back(root + dir);
    }
    std::map<std::string, std::string> effective;  // file name -> path of the highest precedence
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& dir : rules.dirs) {
        for (const auto& name : listDir(dir)) {
            // Only names that end in ".rules" and are longer than it count.
            if (name.size() < 7 || name.substr(name.size() - 6) != ".rules") continue;
            const std::string path = dir + "/" + name;
            all.emplace_back(name, path);
            // emplace keeps the first path for each name, the one from the highest-precedence
            // directory.
            effective.emplace(name, path);
        }
    }
    std::vector<std::string> seenPaths;
    for (const auto& [name, path] : all) {
        // /lib may be a link to /usr/lib: the same file seen twice counts once.
        char resolved[PATH_MAX];
        // A path that cannot be resolved is compared as given.
        const std::string real = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
        if (std::find(seenPaths.begin(), seenPaths.end(), real) != seenPaths.end()) continue;
        seenPaths.push_back(real);
        UdevRule rule;
        rule.path = path;
        if (!ruleNamesToken(readSmallFile(path), rule)) continue;
        // A file naming the token counts as matching only if it is the effective file for its
        // name. Example: with 70-x.rules in both /etc and /usr/lib, the /usr/lib copy is reported
        // as overridden, even if the /etc file never mentions the token.
        const std::string& winner = effective[name];
        char winnerResolved[PATH_MAX];
        const std::string winnerReal =
            ::realpath(winner.c_str(), winnerResolved) ? std::string(winnerResolved) : winner;
        if (winnerReal == real) {
            rules.matching.push_back(rule);
        } else {
            rules.masked.push_back(path + " (overridden by " + winner + ")");
        }
    }
    return rules;
}

// Looks in /run/lock when that is a directory, and in /tmp otherwise.
LockProbe probeLockFile(const std::string& root) {
    LockProbe p;
    struct stat st {};
    const std::string runLock = root + "/run/lock";
    const std::string dirPath =
        ::stat(runLock.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? runLock : root + "/tmp";
    p.path = dirPath + "/" + std::string(platform::kTokenLockName) + ".lock";
    // lstat shows a symbolic link as such. Links and other non-regular files are recorded as
    // unusable, with ELOOP or EINVAL.
    if (::lstat(p.path.c_str(), &st) == 0) {
        p.exists = true;
        p.mode = st.st_mode;
        p.uid = st.st_uid;
        if (!S_ISREG(st.st_mode)) {
            p.error = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
        } else {
            int fd = ::open(p.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            // Retries read-only on EACCES, since flock needs only an open descriptor. O_NOFOLLOW
            // refuses a link put there after the lstat.
            if (fd < 0 && errno == EACCES)
                fd = ::open(p.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                p.error = errno;
            } else {
                p.usable = true;
                // A non-blocking exclusive lock shows whether another process holds the file; if
                // taken, it is released at once. Only EWOULDBLOCK counts as held by another.
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    p.heldByOther = errno == EWOULDBLOCK;
                } else {
                    ::flock(fd, LOCK_UN);
                }
                ::close(fd);
            }
        }
    } else if (::stat(dirPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
               ::access(dirPath.c_str(), W_OK | X_OK) == 0) {
        // The file is absent, but its directory is writable and searchable, so it could be
        // created; nothing is created here.
        p.usable = true;
        p.created = true;
    } else {
        // EACCES when something exists at the directory path, ENOENT when nothing does.
        p.error = ::stat(dirPath.c_str(), &st) == 0 ? EACCES : ENOENT;
    }
    return p;
}

// Falls back to the decimal id when the account database has no entry; groupName does the same.
std::string userName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
    return std::to_string(uid);
}

std::string groupName(gid_t gid) {
    if (const group* gr = ::getgrgid(gid)) return gr->gr_name;
    return std::to_string(gid);
}

}  // namespace zerda::cli::diagnose
