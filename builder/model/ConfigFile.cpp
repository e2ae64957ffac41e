/*
 * Opens and saves recipe files in two formats, chosen by extension: .zkf sealed envelopes and
 * plain .xml documents. OpenConfigFile reads the whole file and, for .zkf, opens the envelope and
 * ranks the given password as supervisor (1), operator (2) or wrong (0); .xml is always level 1.
 * It parses the document over the detail's current config and loads the result into the
 * TokenDetail. SaveConfigFile serializes the detail's config and MKEY, compactly and sealed for
 * .zkf and indented for .xml. It writes through a temporary file and a rename, and records the
 * result code with setErrNo as well as returning it.
 */
#include "builder/model/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "builder/model/ConfigDocument.h"
#include "builder/model/ConfigEnvelope.h"
#include "core/devices/ErrorTable.h"
#include "platform/codepage.h"

namespace zerda::builder {
namespace {

// Only ASCII capitals in the path are lowered, so `ext` must be given in lower case. For example,
// "A.ZKF" matches ".zkf".
bool hasExtension(std::string_view path, std::string_view ext) {
    if (path.size() < ext.size()) return false;
    const std::string_view tail = path.substr(path.size() - ext.size());
    for (size_t i = 0; i < ext.size(); ++i) {
        const char a = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
        if (a != ext[i]) return false;
    }
    return true;
}

// An interrupted read is retried. A read error, or growth past kMaxConfigFileSize, gives nullopt,
// and the descriptor is closed on every path.
std::optional<std::string> readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[8192];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + static_cast<size_t>(n) > kMaxConfigFileSize) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

// Writes the bytes to a new file beside path (mode 0600), then renames it over path.
bool writeReplacing(const std::string& path, std::string_view bytes) {
    // The temporary file sits beside the target, so the rename stays within one directory.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // fsync and close are called even after a failed write, because ok comes second in each
    // expression.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

bool isZkfPath(std::string_view path) {
    return hasExtension(path, ".zkf");
}
bool isXmlPath(std::string_view path) {
    return hasExtension(path, ".xml");
}

OpenOutcome OpenConfigFile(const std::string& path, std::u16string_view password,
                           TokenDetail& detail) {
    const bool zkf = isZkfPath(path);
    if (!zkf && !isXmlPath(path)) return OpenOutcome::WrongPassword;
    const auto file = readWhole(path);
    if (!file) return OpenOutcome::Failure;

    std::string body;
    std::u16string supervisor, operatorPwd;
    int level = 1;
    if (zkf) {
        auto opened = openEnvelope(*file);
        if (!opened) return OpenOutcome::Failure;
        body = std::move(opened->body);
        supervisor = platform::fromCodePage(opened->supervisorPassword);
        operatorPwd = platform::fromCodePage(opened->operatorPassword);
        // The supervisor password is compared first, so when both stored passwords are equal the
        // caller gets supervisor level.
        level = password == supervisor ? 1 : password == operatorPwd ? 2 : 0;
    } else {
        body = *file;
    }
    // The document is parsed before the level is checked, so a damaged file reports Failure even
    // when the password is wrong.
    const auto content = parseDocument(body, detail.config());
    if (!content) return OpenOutcome::Failure;
    // A wrong password clears the file passwords but leaves the detail's config untouched.
    if (level == 0) {
        detail.ClearFilePasswords();
        return OpenOutcome::WrongPassword;
    }
    detail.Load(content->config, level == 2);
    detail.setMkey(content->mkey);
    // An operator opener receives an empty supervisor password. For .xml files both passwords are
    // empty.
    detail.SetFilePasswords(level == 1 ? supervisor : u"", operatorPwd);
    return level == 1 ? OpenOutcome::Supervisor : OpenOutcome::Operator;
}

uint8_t SaveConfigFile(const std::string& path, std::u16string_view supervisorPassword,
                       std::u16string_view operatorPassword, const TokenDetail& detail) {
    // errNo is reset first so that an early failure is never hidden by an older value, then it is
    // set to the final result.
    setErrNo(err::Ok);
    uint8_t result = err::Ok;
    if (isZkfPath(path)) {
        const std::string sup = platform::toCodePage(supervisorPassword);
        const std::string op = platform::toCodePage(operatorPassword);
        // Lengths are measured in code-page bytes after conversion, and each password must be 1 to
        // 20 bytes to fit its trailer field.
        const bool passwordsOk = !sup.empty() && !op.empty() && sup.size() <= kPasswordFieldSize &&
                                 op.size() <= kPasswordFieldSize;
        if (detail.OperatorOnly() || !passwordsOk) {
            result = err::ConfigEncrypt;
        } else {
            const std::vector<uint8_t> sealed =
                sealEnvelope(serializeDocument(detail.config(), detail.mkey(), false), sup, op);
            const std::string_view bytes(reinterpret_cast<const char*>(sealed.data()),
                                         sealed.size());
            if (!writeReplacing(path, bytes)) result = err::ConfigEncrypt;
        }
    } else if (isXmlPath(path)) {
        if (detail.OperatorOnly() ||
            !writeReplacing(path, serializeDocument(detail.config(), detail.mkey(), true))) {
            result = err::ConfigSave;
        }
    } else {
        result = err::ConfigFileType;
    }
    setErrNo(result);
    return result;
}

}  // namespace zerda::builder
