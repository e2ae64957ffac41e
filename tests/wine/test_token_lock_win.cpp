// The Windows token lock: exclusion between processes and threads, the named event other programs
// share, and the recovery from a holder that died (a killed process leaves its mutex abandoned).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "core/devices/CommandFrame.h"
#include "platform/token_lock.h"
#include "tests/support/TokenFixture.h"

namespace zerda {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::wstring wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// A zerda-lock-holder process; killed when the object goes.
class Holder {
  public:
    explicit Holder(const std::string& lockName) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        EXPECT_TRUE(CreatePipe(&read_, &write, &inherit, 0));
        SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = write;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::wstring command = L"\"" + wide(ZERDA_LOCK_HOLDER) + L"\" " + wide(lockName);
        EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &si, &process_));
        CloseHandle(write);
    }
    ~Holder() {
        kill();
        CloseHandle(read_);
    }

    // The next line the holder prints ("waiting", "held"); empty when it ended.
    std::string line() {
        std::string out;
        char c = 0;
        DWORD n = 0;
        while (ReadFile(read_, &c, 1, &n, nullptr) && n == 1 && c != '\n')
            if (c != '\r') out.push_back(c);
        return out;
    }

    void kill() {
        if (!process_.hProcess) return;
        TerminateProcess(process_.hProcess, 9);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        process_ = {};
    }

  private:
    HANDLE read_ = nullptr;
    PROCESS_INFORMATION process_{};
};

// The fixture's own lock (a name of this process) in the services record, a scripted token.
class WinTokenLock : public testing::TokenFixture {};

TEST_F(WinTokenLock, AnotherProcessHoldingItPastTheTimeOutGivesBusyAndNothingIsSent) {
    auto token = selectToken("0A1B2C3D");
    Holder holder(lockName_);
    ASSERT_EQ(holder.line(), "waiting");
    ASSERT_EQ(holder.line(), "held");
    const auto start = Clock::now();
    runInfo();
    EXPECT_EQ(errNo(), err::Busy);
    EXPECT_GE(Clock::now() - start, 100ms);  // the fixture's time-out: 150 ms
    EXPECT_EQ(token->requestCount(), 0u);
    EXPECT_FALSE(lockIsFree());  // the holder still has it
}

TEST_F(WinTokenLock, HolderKilledWhileHoldingItBlocksNobody) {
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(0x80);
    {
        Holder holder(lockName_);
        ASSERT_EQ(holder.line(), "waiting");
        ASSERT_EQ(holder.line(), "held");
        holder.kill();
    }
    useLockTimeout(5000ms);
    const auto start = Clock::now();
    runInfo();
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_LT(Clock::now() - start, 1000ms);
    EXPECT_EQ(token->requestCount(), 1u);
    // Taken over and given back, the lock excludes as before.
    ASSERT_TRUE(lock_->acquire(0ms));
    bool otherGotIt = true;
    auto other = platform::openTokenLock(lockName_);
    std::thread([&] { otherGotIt = other->acquire(100ms); }).join();
    EXPECT_FALSE(otherGotIt);
    lock_->release();
    EXPECT_TRUE(lockIsFree());
}

// Programs built on another implementation take the named event alone; it excludes us, and one of
// ours that dies while waiting for it hands over no event it never had.
TEST_F(WinTokenLock, EventTakenByAnotherProgramIsWaitedForEvenAfterOneOfOursDiedWaiting) {
    const std::wstring eventName = wide(lockName_);
    HANDLE foreign = OpenEventW(EVENT_ALL_ACCESS, FALSE, eventName.c_str());
    ASSERT_NE(foreign, nullptr);
    ASSERT_EQ(WaitForSingleObject(foreign, 0), WAIT_OBJECT_0);  // the other program holds it
    {
        Holder holder(lockName_);
        ASSERT_EQ(holder.line(), "waiting");
        Sleep(300);  // now inside its wait for the event, owning the mutex
        holder.kill();
    }
    EXPECT_FALSE(lock_->acquire(300ms));
    SetEvent(foreign);  // the other program gives it back
    EXPECT_TRUE(lock_->acquire(1000ms));
    // While we hold it, the other program cannot take it.
    EXPECT_EQ(WaitForSingleObject(foreign, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    lock_->release();
    EXPECT_EQ(WaitForSingleObject(foreign, 0), WAIT_OBJECT_0);
    SetEvent(foreign);
    CloseHandle(foreign);
}

TEST(WinTokenLockNames, TheSystemLockIsTheNamedEventAndItsMutex) {
    auto lock = platform::openTokenLock();
    ASSERT_TRUE(lock->acquire(1000ms));
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, L"ZerdaTokenDLLEvent");
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"ZerdaTokenDLLMutex");
    EXPECT_NE(event, nullptr);
    EXPECT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // taken
    lock->release();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // free (and taken again here)
    SetEvent(event);
    CloseHandle(event);
    CloseHandle(mutex);
}

}  // namespace
}  // namespace zerda
