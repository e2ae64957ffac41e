// The XML document of a recipe: root ZERDA_TOKEN (Version "08.1.0.0") with CodeSection and
// DataSection. Shared by the plain (.xml) and the enciphered (.zkf) configuration files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "builder/model/TokenDetail.h"

namespace zerda::builder {

inline constexpr std::string_view kDocumentVersion = "08.1.0.0";
// Documents larger than this are refused before parsing.
inline constexpr size_t kMaxDocumentSize = 64 * 1024;

// What a document holds: the recipe and the MKEY value of its CodeSection.
struct DocumentContent {
    TokenConfig config;
    std::u16string mkey;
};

// The serialized document of a recipe; indent for the plain file, compact for the enciphered one.
std::string serializeDocument(const TokenConfig& config, std::u16string_view mkey, bool indent);

// Parses a document. DTDs are refused and no entity but the five predefined ones is expanded.
// nullopt when the text does not parse, is larger than kMaxDocumentSize, lacks the root, has
// another Version or has no CodeSection. Missing elements take the values of older files (EAT1
// 85, EAT2 80, passwords and MKEY the empty PIN, the rest 0 or empty); DATA keeps `base`'s value
// when the DataSection has none.
std::optional<DocumentContent> parseDocument(std::string_view text, const TokenConfig& base);

// Permission byte of the file: reader x 64 + writer x 16 + size code.
uint8_t filePermissionByte(const PartitionRecord& r);
PartitionRecord fromFilePermissionByte(unsigned value);

}  // namespace zerda::builder
