// zerda-text: the text forms of the interface and the error descriptions, from the command line.
//   zerda-text errors            every error number with its English and Persian description
//   zerda-text error N           one description in both languages
//   zerda-text conv              a tour of the six conversions
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/TextCodec.h"

using namespace zerda;

namespace {

// Line breaks inside a description are shown as " / " so that each stays on one line.
std::string utf8(std::u16string_view s) {
    std::u16string flat;
    for (char16_t c : s) {
        if (c == u'\r') {
            flat += u" / ";
        } else {
            flat.push_back(c);
        }
    }
    return text::utf16ToUtf8(flat);
}

void printError(int n) {
    std::printf("%3d  %s\n     %s\n", n, utf8(errorDescription(n, Language::English)).c_str(),
                utf8(errorDescription(n, Language::Persian)).c_str());
}

void tour() {
    auto show = [](const char* call, const std::u16string& result) {
        std::printf("  %-58s -> %s\n", call, utf8(result).c_str());
    };
    show("ConvStringToDelimiteredString(\"AB\", 4, \".\")",
         ConvStringToDelimiteredString(u"AB", 4, u"."));
    show("ConvDelimiteredStringToString(\"72.105\", 0, \".\")",
         ConvDelimiteredStringToString(u"72.105", 0, u".").value_or(u"<conversion error>"));
    show("ConvStringToHEXString(\"Zerda\", 0, \" \")", ConvStringToHEXString(u"Zerda", 0, u" "));
    show("ConvHEXStringToString(\"5A-65-72-64-61\", 0)",
         ConvHEXStringToString(u"5A-65-72-64-61", 0));
    show("ConvDelimiteredStringToHexString(\"10.27.44.61\", 4, \".\", \"\")",
         ConvDelimiteredStringToHexString(u"10.27.44.61", 4, u".", u"")
             .value_or(u"<conversion error>"));
    show("ConvHexStringToDelimiteredString(\"0A1B2C3D\", 4, \".\")",
         ConvHexStringToDelimiteredString(u"0A1B2C3D", 4, u"."));
    show("ConvStringToDelimiteredString(\"\u0633\u0644\u0627\u0645\", 0, \".\")",
         ConvStringToDelimiteredString(u"\u0633\u0644\u0627\u0645", 0, u"."));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "errors") {
        for (int n = 0; n < 256; ++n) {
            if (isKnownError(n)) printError(n);
        }
        return 0;
    }
    if (verb == "error" && argc > 2) {
        char* end = nullptr;
        const long n = std::strtol(argv[2], &end, 10);
        if (*end || n < 0 || n > 255) {
            std::fprintf(stderr, "zerda-text: error numbers run from 0 to 255\n");
            return 2;
        }
        printError(static_cast<int>(n));
        return 0;
    }
    if (verb == "conv") {
        tour();
        return 0;
    }
    std::fprintf(stderr, "usage: zerda-text errors | error N | conv\n");
    return verb.empty() || verb == "--help" ? 0 : 2;
}
