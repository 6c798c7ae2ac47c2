// One table that tells, for every byte, which classes of the pass it is in.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vokra {

/// Bits of a byte's class.
enum ByteClass : std::uint8_t {
  kWhitespace = 1 << 0,   ///< tab, line feed, carriage return, space
  kNameEnd = 1 << 1,      ///< whitespace or '>': ends a tag name or a value
  kOperator = 1 << 2,     ///< script operators: + - * / % < > & ^ | = ! ( ) [ ] { } ; : ,
  kIdentifier = 1 << 3,   ///< a-z A-Z 0-9 _ $ and bytes 128 to 255
  kRegexPrefix = 1 << 4,  ///< ( , = : [ ! & | ? { } ; + - * % < > ~ ^ : a '/' after one starts a literal
  kQuote = 1 << 5,        ///< the script string quotes " ' `
};

namespace detail {

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
  std::array<std::uint8_t, 256> table{};
  auto mark = [&table](std::string_view bytes, std::uint8_t bits) {
    for (char c : bytes) table[static_cast<unsigned char>(c)] |= bits;
  };
  mark("\t\n\r ", kWhitespace | kNameEnd);
  mark(">", kNameEnd);
  mark("+-*/%<>&^|=!()[]{};:,", kOperator);
  mark("(,=:[!&|?{};+-*%<>~^", kRegexPrefix);
  mark("\"'`", kQuote);
  mark("_$", kIdentifier);
  for (int c = 'a'; c <= 'z'; ++c) table[c] |= kIdentifier;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] |= kIdentifier;
  for (int c = '0'; c <= '9'; ++c) table[c] |= kIdentifier;
  for (int c = 128; c < 256; ++c) table[c] |= kIdentifier;
  // The script operator test also holds for "no character": a look-ahead at
  // the end of the input, or nothing kept yet.
  table[0] |= kOperator;
  return table;
}

}  // namespace detail

/// The class bits of every byte; index 0 stands for "no character".
inline constexpr std::array<std::uint8_t, 256> kByteClasses =
    detail::makeByteClasses();

/// True when character `c` (0 to 255) has any of the class bits `bits`.
constexpr bool hasClass(int c, std::uint8_t bits) {
  return (kByteClasses[static_cast<std::uint8_t>(c)] & bits) != 0;
}

/// True for tab, line feed, carriage return and space.
constexpr bool isWhitespace(int c) { return hasClass(c, kWhitespace); }

/// Upper-cases a to z and leaves every other byte as it is.
constexpr int toUpper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace vokra
