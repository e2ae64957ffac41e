// What zerda diagnose looks at on this machine: the token's hidraw nodes (found through sysfs),
// their owners, modes and ACLs, the udev rules, and the token lock file. Every path lies under a
// root ("/" normally, a fake tree in tests).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zerda::cli::diagnose {

// One entry of a POSIX ACL (the system.posix_acl_access attribute).
struct AclEntry {
    enum Tag : unsigned {
        UserObj = 0x01,
        User = 0x02,
        GroupObj = 0x04,
        Group = 0x08,
        Mask = 0x10,
        Other = 0x20
    };
    unsigned tag = 0;
    unsigned perm = 0;  // 4 read, 2 write, 1 execute
    unsigned id = 0;    // uid or gid for User and Group entries
};

// Entries of the attribute's binary form; nullopt when it is malformed.
std::optional<std::vector<AclEntry>> parseAcl(const std::string& value);
// "user:alice:rw-,group::---" style, entries other than the owner/group/other of the mode bits.
std::string aclText(const std::vector<AclEntry>& acl);

struct HidrawNode {
    std::string name;     // hidraw3
    std::string product;  // HID_NAME
    std::string serial;   // HID_UNIQ
    std::string devPath;  // <root>/dev/hidraw3
    bool exists = false;
    bool charDevice = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    std::vector<AclEntry> acl;  // empty: no ACL beyond the mode bits
    bool opened = false;        // this process opened it for reading and writing
    int openError = 0;          // errno of the failed open
};

struct HidrawScan {
    bool classExists = false;  // <root>/sys/class/hidraw
    std::vector<HidrawNode> tokens;
    bool tokenOnUsb = false;  // a USB device 03eb:8ac7 in <root>/sys/bus/usb/devices
};

HidrawScan scanHidraw(const std::string& root);

struct UdevRule {
    std::string path;
    bool uaccess = false;  // TAG+="uaccess"
    std::string group;     // GROUP="..."
    std::string mode;      // MODE="..."
};

struct UdevRules {
    std::vector<UdevRule> matching;  // effective rule files that name the token's ids
    std::vector<std::string>
        masked;  // rule files naming the token, overridden by a file that does not
    std::vector<std::string> dirs;  // the directories searched, highest precedence first
};

UdevRules findUdevRules(const std::string& root);

struct LockProbe {
    std::string path;
    bool exists = false;
    bool usable = false;       // the library would open it (or create it) here
    bool created = false;      // it does not exist yet; the directory lets this process create it
    bool heldByOther = false;  // another process holds the flock right now
    mode_t mode = 0;
    uid_t uid = 0;
    int error = 0;  // why it is not usable
};

// The system-wide lock file the library uses: in <root>/run/lock when that is a directory, else in
// <root>/tmp. The library has no other system-wide place to turn to.
LockProbe probeLockFile(const std::string& root);

// Name of a user or group id ("1000" when it has none).
std::string userName(uid_t uid);
std::string groupName(gid_t gid);

}  // namespace zerda::cli::diagnose
