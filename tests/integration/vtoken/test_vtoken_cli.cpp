// The zerda-vtoken command, run as a separate program.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "VtokenHarness.h"

namespace vt_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Result of one run of the program.
struct CliRun {
    // The program's exit code, or -1 when popen failed or the program did not exit normally.
    int exitCode;
    std::string output;  // stdout and stderr
};

// Runs the program through the shell with stderr merged into stdout, so messages from either
// stream can be matched. The args are pasted in unquoted, so the caller must quote paths, as
// token() does.
CliRun vtoken(const std::string& args) {
    const std::string command = std::string(ZERDA_VTOKEN_EXE) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    std::array<char, 512> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class VtokenCli : public ::testing::Test {
  protected:
    // Single-quoted for the shell. The name has no suffix, and the command accepts it with or
    // without .token, as the tests below use both forms.
    std::string token(const std::string& name = "t") { return "'" + dir.file(name) + "'"; }
    TempDir dir;
};

TEST_F(VtokenCli, CreatePresetsAProvisionedToken) {
    const CliRun created = vtoken(
        "create " + token() +
        ".token --serial 0a1b2c3d --version 9.1 --product 'Test Token' --vid 1.2.3.4 --memory 300"
        " --admin-pwd 16.17.18.19.20.21.22.23.24.25.26.27.28.29.30.31"
        " --pin 112.113.114.115.116.117.118.119.120.121.122.123.124.125.126.127");
    ASSERT_EQ(created.exitCode, 0) << created.output;
    struct stat sb {};
    ASSERT_EQ(stat(dir.file("t.token").c_str(), &sb), 0);
    // The token file is created with owner-only permissions.
    EXPECT_EQ(sb.st_mode & 0777, 0600);

    const CliRun shown = vtoken("show " + token());
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    for (const char* line :
         {"serial:             0A1B2C3D", "version:            9.1",
          "product:            Test Token", "VID:                1.2.3.4",
          "memory size:        300 bytes", "state:              active", "admin password:     set",
          "developer password: not set", "end-user PIN:       set", "user AES key:       not set",
          "RSA key pair:       none", "fault:              none"}) {
        EXPECT_THAT(shown.output, HasSubstr(line));
    }
    EXPECT_THAT(shown.output, Not(HasSubstr("16.17.18"))) << "secrets are never shown";
    EXPECT_THAT(shown.output, Not(HasSubstr("112.113")));

    // The presets are what the token checks.
    Host host(dir.path());
    ASSERT_TRUE(host.opened());
    // A ten-byte read at 290 ends at 299, inside the 300-byte memory. It gets 0x80, the status a
    // successful command returns here, so the admin password preset checks.
    EXPECT_EQ(host.read(kAdmin, 290, 10).first, 0x80);
    EXPECT_EQ(host.read({kVid, kZero16}, 0, 1).first, 12);
    // SetUserKEY with the end-user credentials succeeds, so the --pin value was stored as given.
    EXPECT_EQ(host.status(4, 1, Request(proto::cmd::SetUserKEY).cred(kEndUser)), 0x80);
}

TEST_F(VtokenCli, DefaultsAreDocumented) {
    ASSERT_EQ(vtoken("create " + token() + " --serial 00000001").exitCode, 0);
    const CliRun shown = vtoken("show " + token() + ".token");
    EXPECT_THAT(shown.output, HasSubstr("version:            8.2"));
    EXPECT_THAT(shown.output, HasSubstr("VID:                1.2.3.4"));
    EXPECT_THAT(shown.output, HasSubstr("memory size:        32 bytes"));
    EXPECT_THAT(shown.output, HasSubstr("admin password:     not set"));
    const CliRun help = vtoken("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.output, HasSubstr("default 1.2.3.4"));
    EXPECT_THAT(help.output, HasSubstr("delay=MS"));
}

TEST_F(VtokenCli, ShowDecodesStatePartitionsAndKeys) {
    ASSERT_EQ(vtoken("create " + token() + " --serial 0A1B2C3D").exitCode, 0);
    zerda::vtoken::TokenFile file(dir.file("t.token"));
    ASSERT_TRUE(file.transact([](TokenState& s) {
        // 0x43 decodes as size 3, reader 0, writer 1. 0xE4 is 4 | 2<<4 | 3<<6, that is size 4,
        // reader 2, writer 3.
        s.permissions = {0x43, 0xE4, 0, 0, 0};
        s.flags |= proto::status::Disabled;
        s.wrongTries = 2;
        for (auto& part : s.rsa) {
            // 64 bytes in each part is reported as a 512-bit key pair.
            part.length = 64;
            part.bytes[0] = 1;
        }
        s.rsaByAdmin = true;
        return true;
    }));
    const std::string out = vtoken("show " + token()).output;
    // With the default 32 bytes, bytes 24-31 after partition 2 belong to no partition, and the
    // output names the level that covers them.
    for (const char* line :
         {"state:              disabled", "status word:        0x1100 (disabled, RSA 512)",
          "wrong tries:        2",
          "partition 1: byte 0x43, size code 3, bytes 0-7, reader 0 Everyone, writer 1 Just "
          "Administrator",
          "partition 2: byte 0xE4, size code 4, bytes 8-23, reader 2 Developer or Admin, writer 3 "
          "Just End-User",
          "partition 3: byte 0x00 (unused)", "outside partitions: bytes 24-31 (Developer or Admin)",
          "RSA key pair:       512 bits, stored by administrator"}) {
        EXPECT_THAT(out, HasSubstr(line));
    }
}

TEST_F(VtokenCli, UnplugAndPlugRenameTheFile) {
    ASSERT_EQ(vtoken("create " + token() + " --serial 0A1B2C3D").exitCode, 0);
    // The backend is made before unplugging, so its later enumerate calls show that it sees the
    // renamed file.
    auto backend = zerda::vtoken::createVirtualHidBackend(dir.path());
    ASSERT_EQ(vtoken("unplug " + token()).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("t.unplugged")));
    EXPECT_TRUE(backend->enumerate().empty());
    EXPECT_THAT(vtoken("show " + token()).output, HasSubstr("plugged in:         no"));
    EXPECT_EQ(vtoken("unplug " + token()).exitCode, 1) << "already unplugged";
    // plug takes the unplugged file's name, suffix included.
    ASSERT_EQ(vtoken("plug " + token() + ".unplugged").exitCode, 0);
    EXPECT_EQ(backend->enumerate().size(), 1u);
    // Exit code 1 marks a command that does not apply to the token's current state.
    EXPECT_EQ(vtoken("plug " + token()).exitCode, 1) << "already plugged in";
}

TEST_F(VtokenCli, FaultsReachTheWire) {
    ASSERT_EQ(vtoken("create " + token() +
                     " --serial 0A1B2C3D --admin-pwd "
                     "16.17.18.19.20.21.22.23.24.25.26.27.28.29.30.31")
                  .exitCode,
              0);
    // The host opens the device before any fault is set, so each fault below acts on a device that
    // is already open.
    Host host(dir.path());
    ASSERT_EQ(vtoken("fault " + token() + " crashed").exitCode, 0);
    // A crashed token answers with status 19 instead of 0x80.
    EXPECT_EQ(host.read(kAdmin, 0, 4).first, 19);
    EXPECT_THAT(vtoken("show " + token()).output, HasSubstr("state:              crashed"));
    ASSERT_EQ(vtoken("fault " + token() + " no-reply").exitCode, 0);
    // no-reply makes the get-feature fail, so exchange returns nullopt.
    EXPECT_FALSE(host.exchange(1, 2, Request(proto::cmd::GetDeviceInfo)));
    ASSERT_EQ(vtoken("fault " + token() + " delay=5").exitCode, 0);
    EXPECT_THAT(vtoken("show " + token()).output, HasSubstr("fault:              delay=5"));
    ASSERT_EQ(vtoken("fault " + token() + " none").exitCode, 0);
    // Clearing the fault brings back the successful 0x80 on the same open device.
    EXPECT_EQ(host.read(kAdmin, 0, 4).first, 0x80);
}

// Exit 2 marks usage errors and 1 marks failures of a valid command, such as an existing or
// missing token. Every message starts with the program name.
TEST_F(VtokenCli, BadInputIsRefusedWithAMessage) {
    ASSERT_EQ(vtoken("create " + token("x") + " --serial 0A1B2C3D").exitCode, 0);
    const struct {
        std::string args;
        int exitCode;
    } cases[] = {
        {"", 2},
        {"frobnicate " + token(), 2},
        {"create " + token(), 2},                         // no serial
        {"create " + token() + " --serial 0A1B2C3", 2},   // 7 digits
        {"create " + token() + " --serial 0A1B2C3G", 2},  // not hexadecimal
        {"create " + token() + " --serial 0A1B2C3D --memory 0", 2},
        {"create " + token() + " --serial 0A1B2C3D --memory 65536", 2},
        {"create " + token() + " --serial 0A1B2C3D --version 8", 2},
        {"create " + token() + " --serial 0A1B2C3D --vid 1.2.3", 2},
        {"create " + token() + " --serial 0A1B2C3D --pin 1.2.3", 2},
        {"create " + token() + " --serial 0A1B2C3D --pin 1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.256",
         2},
        {"create " + token() + " --serial 0A1B2C3D --colour red", 2},
        {"create " + token("x") + " --serial 0A1B2C3D", 1},  // exists
        {"show " + token(), 1},                              // no such token
        {"fault " + token("x") + " sometimes", 2},
        {"fault " + token("x") + " delay=", 2},
        {"fault " + token() + " none", 1},
        {"show", 2},
    };
    // Each refusal must carry the prefixed message as well as the expected exit code.
    for (const auto& c : cases) {
        const CliRun r = vtoken(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr("zerda-vtoken: ")) << c.args;
    }
    // No refused create left a token file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.token")));
}

}  // namespace
}  // namespace vt_test
