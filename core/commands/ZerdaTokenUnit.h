// Identity and status commands of the HID token: serial, version, memory size, readiness, state.
// Results are reported through the process-wide error number (core/devices/ErrorTable.h); the
// commands need a selected token (the dispatcher answers 132 otherwise).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/devices/CommandFrame.h"

namespace zerda::tokenunit {

// Dotted serial of the selected entry ("0A1B2C3D" -> "10.27.44.61"), error 0; no lock, no exchange.
// "0.0.0.0" with error 1 when the list no longer reaches the selected index.
std::u16string GetSerial();

// Version of the selected entry, major "." minor (0x0A05 -> "10.5"), error 0; no lock, no exchange.
// "0.0" with error 1 when the list no longer reaches the selected index.
std::u16string GetVersion();

// Memory size in bytes from one GetDeviceInfo exchange. 0 until a reply is read; a read reply's
// size is returned even when its status is not 0x80 (the error number then carries the status).
// Errors: 8 busy, 1 another token at the selected index, 3 no reply, 16 failure, the status byte.
uint16_t GetMemorySize();

// The memory size as text, "512 Bytes (Ansi only)", assigned as soon as the reply is read (before
// its status is examined). nullopt (not assigned) on every failure before that; errors as above.
std::optional<std::u16string> GetMemorySizeEx();

// One DeviceReady exchange: error 0 when the token echoes 0x3F, 8 otherwise; 1, 3, 8, 16 as above.
void GetDeviceReady();

// The token's state as error number: 19 crashed, 14 blocked, 13 disabled, 0 active (tested in that
// order, one GetDeviceInfo each), 3 when a reply cannot be read, 8 busy, 16 failure. It queries the
// token's state, so it makes no identity check.
void GetDeviceStatus();

// One GetDeviceInfo exchange on the selected entry, without lock, identity check or status byte:
// true when a reply was read and its status word has a bit of mask set. Error number untouched.
bool TestStatusFlag(uint16_t mask);
// The same inside a command frame, on its channel.
bool TestStatusFlag(devices::TokenChannel& token, uint16_t mask);

// The status word of one GetDeviceInfo exchange on the channel (error number untouched); nullopt
// when no reply was read.
std::optional<uint16_t> ReadStatusWord(devices::TokenChannel& token);

}  // namespace zerda::tokenunit
