// Public key retrieval: GetPublicKey of the token command family, from the deployment's key server
// (one HTTP POST) or from the selected token itself.
#pragma once

#include <string>
#include <string_view>

namespace zerda::tokenunit {

// The key server's content type and the start of its request body.
inline constexpr std::string_view kKeyServerContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view kKeyServerAction = "GetPublicKey";

// The public key of a token as PEM text.
//
// The serial asked for is SerialNo when it has more than 6 characters, else the selected token's
// serial in dotted form (error 16 and an empty result when none is selected).
//
// ConsoleURL of more than 2 characters: POSTs "Action=GetPublicKey&Serial=<serial>&AntiCache=<time
// of day>" (values URL-encoded, Content-Type application/x-www-form-urlencoded) to ConsoleURL.
// Status 200 gives the body unchanged with error 0, or, for the body "Err1", error 62 and an empty
// result; another status gives 32; no answer (no connection, bad URL, time-out) gives 16.
//
// Otherwise the selected token's key: one command frame with the identity check (8 busy, 1 another
// token at the selected index, 60 no key pair, 3 no reply, the token's status), reading the modulus
// and then the public exponent, and the PEM of the fixed public key form built from them; error 0.
// The result is empty on every failure.
std::u16string GetPublicKey(std::u16string_view SerialNo, std::u16string_view ConsoleURL);

}  // namespace zerda::tokenunit
