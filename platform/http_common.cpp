/*
 * Form-encodes a value: letters, digits and - . _ * stay, a space becomes '+', and any other byte
 * becomes %XX in upper-case hex, so "a b/c" gives "a+b%2Fc".
 */
#include "platform/http.h"

namespace zerda::platform {

std::string formEncode(const std::string& value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '*') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace zerda::platform
