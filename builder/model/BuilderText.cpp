/*
 * Keeps the process-wide language in an atomic flag, which is English until setLanguage is called.
 * choose and withDescription pick the Persian or English half of a TextPair from that flag, and
 * the three-argument withDescription takes its language as a parameter instead. Conversion to and
 * from UTF-8 is passed through to the platform text codec.
 */
#include "builder/model/BuilderText.h"

#include <atomic>

#include "platform/TextCodec.h"

namespace zerda::builder {
namespace {

std::atomic<Language> gLanguage{Language::English};

}  // namespace

Language language() {
    return gLanguage.load();
}

void setLanguage(Language lang) {
    gLanguage.store(lang);
}

std::u16string choose(const TextPair& text) {
    return std::u16string(language() == Language::Persian ? text.fa : text.en);
}

std::u16string withDescription(const TextPair& text, uint8_t errorNumber) {
    return withDescription(text, errorNumber, language());
}

// The error description is appended right after the fixed text with no separator, so any space or
// colon between them has to end the fixed text.
std::u16string withDescription(const TextPair& text, uint8_t errorNumber, Language lang) {
    std::u16string out(lang == Language::Persian ? text.fa : text.en);
    return out += errorDescription(errorNumber, lang);
}

std::string toUtf8(std::u16string_view text) {
    return text::utf16ToUtf8(text);
}

std::u16string fromUtf8(std::string_view text) {
    return text::utf8ToUtf16(text);
}

}  // namespace zerda::builder
