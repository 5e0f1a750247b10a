#include "tablora/quoted_name.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tablora {
namespace {

// Where the backslash separates folders (Windows), paths show it as it is.
// Names there cannot hold control characters or quotes, so the escapes
// stay unambiguous.
constexpr bool kBackslashSeparatesFolders = std::filesystem::path::preferred_separator == '\\';

void AppendHexEscape(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// The characters that change the direction of the text around them
// (Unicode's explicit directional formatting characters and marks): shown
// as they are, a name's U+202E would draw the message's own words after it
// from right to left.
bool IsDirectionalControl(std::uint32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

void AppendCodeEscape(std::string& out, std::uint32_t code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(code >> shift) & 0x0F];
}

// The well-formed UTF-8 sequence at the start of text: its length and the
// character it stands for, or a length of 0.
struct Sequence {
  std::size_t length = 0;
  std::uint32_t code = 0;
};

// The sequence at the start of text if it stands for a character other
// than a C1 control.
Sequence PrintableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code = code << 6 | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1Control = code >= 0x80 && code <= 0x9F;
  if (overlong || surrogate || c1Control || code > 0x10FFFF) return {};
  return {length, code};
}

}  // namespace

std::string QuotedName(std::string_view name) {
  std::string out = "\"";
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name.front());
    std::size_t used = 1;
    switch (byte) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += kBackslashSeparatesFolders ? "\\" : "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (byte >= 0x20 && byte < 0x7F) {
          out += static_cast<char>(byte);
        } else if (const Sequence sequence = byte >= 0x80 ? PrintableSequence(name) : Sequence{};
                   sequence.length > 0) {
          used = sequence.length;
          if (IsDirectionalControl(sequence.code))
            AppendCodeEscape(out, sequence.code);
          else
            out.append(name.substr(0, used));
        } else {
          AppendHexEscape(out, byte);
        }
    }
    name.remove_prefix(used);
  }
  return out + '"';
}

}  // namespace tablora
