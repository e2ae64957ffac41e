// The command frame every token command runs in, and the request/reply exchange of one packet.
//
// A command is written as
//
//     std::array<uint8_t, 4> vid{};
//     std::array<uint8_t, 16> pwd{};
//     runTokenCommand({},
//         [&] { return DottedToBytes(sVID, vid) && DottedToBytes(sPWD, pwd); },
//         [&](TokenChannel& token) {
//             auto p = TokenChannel::request(3, wire::cmd::ReadData);
//             ...fields...
//             if (!token.transact(p, 2)) return;   // error 3 or the token's status is left
//             result = ...;                         // error 0
//         });
//
// and the frame does the rest: error 8 and the token lock, error 2 while parsing, the identity
// check of the selected token, error 16 for anything thrown, the lock given back on every path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hid.h"
#include "wire/PacketProtocol.h"

namespace zerda::devices {

// One exchange on a device, error number untouched: request transform, set-feature of the request
// id's length (P[0] is the request id; the result is not examined), P[0] := replyId, get-feature of
// the reply id's length, reply transform. True when the get-feature succeeded; p then holds the
// reply (P[1]..P[17] meaningful). Throws std::invalid_argument for a report id outside 1..4.
bool exchangePacket(platform::HidDevice& device, const wire::SerialKey& key, wire::Packet& p,
                    uint8_t replyId);

// The selected token as a body of the frame sees it: its device and its transform key.
class TokenChannel {
  public:
    // device may be nullptr (a token that could not be opened): every exchange then fails.
    TokenChannel(std::shared_ptr<platform::HidDevice> device, std::string serial);

    // A zeroed packet with P[0] = reportId and P[1] = command.
    static wire::Packet request(uint8_t reportId, uint8_t command);

    // Sets error 3, then exchanges p (request report id in P[0]) for reply report replyId. False
    // when the reply could not be read (error stays 3). The status byte is not examined.
    bool exchange(wire::Packet& p, uint8_t replyId);

    // exchange(), then the status: true with error 0 when P[1] is 0x80; false with error P[1]
    // otherwise; false with error 3 when no reply was read. p holds the reply whenever one was
    // read.
    bool transact(wire::Packet& p, uint8_t replyId);

    // exchange() without touching the error number (probes such as TestStatusFlag).
    bool exchangeQuiet(wire::Packet& p, uint8_t replyId);

    // The error number of a reply's status byte: 0 when P[1] is 0x80 (true), P[1] otherwise
    // (false).
    static bool applyStatus(const wire::Packet& reply);

    const std::string& serial() const { return serial_; }

  private:
    std::shared_ptr<platform::HidDevice> device_;
    std::string serial_;
    wire::SerialKey key_;
};

struct FrameOptions {
    // Compare the selected entry's serial with the selected serial before the body (error 1 on a
    // mismatch). Every command that sends to the token keeps it; only the state queries
    // (GetDeviceStatus) turn it off.
    bool checkIdentity = true;
    // Test the selection before anything else: selected index below 0 gives error 132 without
    // waiting for the lock (RSA key writing and the administrator commands).
    bool requireSelection = false;
};

// Parameter step: runs holding the lock with error 2 set; false ends the command with the error
// number it leaves (2, or a more precise one it set, e.g. 63).
using ParseStep = std::function<bool()>;
// Body: runs holding the lock after the identity check, with error 2 still set; it leaves the
// command's error number (exchange()/transact() set 3 or the status; set 0 yourself when the body
// completes without a final transact()).
using CommandBody = std::function<void(TokenChannel&)>;

// Runs one token command:
//  0. requireSelection and nothing selected (or no registry): error 132, return;
//  1. error 8, wait for the token lock (the time-out of the services in force); time-out: return
//  with 8, lock untouched;
//  2. error 2, parse(); false: release, return;
//  3. the selected entry (error 16 when the list no longer reaches the selected index); identity
//     check when asked (error 1 on mismatch, nothing sent);
//  4. body(channel);
//  5. release the lock on every path; anything thrown in 2-4 ends the command with error 16.
// Frames do not nest (the token lock is not recursive): inside a body use the channel, e.g.
// tokenunit::TestStatusFlag(channel, mask), never another command.
// Returns true when the body was called and returned normally (the error number tells how the
// command went).
bool runTokenCommand(const FrameOptions& options, const ParseStep& parse, const CommandBody& body);
// The same without parameters to parse.
bool runTokenCommand(const FrameOptions& options, const CommandBody& body);

// The selected entry's channel without lock or identity check, for probes made outside a frame
// (CheckStatusBit of the tool); nullopt when nothing is selected or the list no longer reaches it.
std::optional<TokenChannel> selectedChannel();

// Whether a token is selected (selected index 0 or more).
bool tokenSelected();

}  // namespace zerda::devices
