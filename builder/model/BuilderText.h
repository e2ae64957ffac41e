// The builder's bilingual texts: every text it shows is a Persian/English pair, chosen by the one
// language flag of the process (Persian build: 1, English build: 0).
#pragma once

#include <string>
#include <string_view>

#include "core/devices/ErrorTable.h"

namespace zerda::builder {

struct TextPair {
    std::u16string_view fa;
    std::u16string_view en;
};

// The language flag; set once at start (the GUI's build, or the command line's choice).
Language language();
void setLanguage(Language lang);

// The text of the pair in the current language.
std::u16string choose(const TextPair& text);

// A fixed text followed by the description of an error number, both in the current language.
std::u16string withDescription(const TextPair& text, uint8_t errorNumber);
// The same in the given language, whatever the process's flag.
std::u16string withDescription(const TextPair& text, uint8_t errorNumber, Language lang);

// UTF-8 of a text (for the command line and logs); "\r" stays as it is.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

}  // namespace zerda::builder
