// CSV lines made with SSSE3's byte shuffles, on x86-64 processors that have
// them (nearly all: Intel's from 2006, AMD's from 2011 on). The build's
// baseline is plain x86-64, so the code is compiled for SSSE3 alone and
// chosen at run time.
#include "csv_formatter.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace tablora {
namespace {

// The 42 bytes of a record's words and line end, ",XXXX" eight times and
// CR LF, in three stores of 16 bytes (the last touching 6 bytes beyond).
__attribute__((target("ssse3"))) char* PutWords(char* out, const std::uint8_t* record) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record));
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
  const __m128i low = _mm_and_si128(bytes, low4);
  // Each byte's two digits side by side: words 0 to 3, then 4 to 7.
  const __m128i digits =
      _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
  const __m128i first = _mm_shuffle_epi8(digits, _mm_unpacklo_epi8(high, low));
  const __m128i second =
      _mm_shuffle_epi8(digits, _mm_unpacklo_epi8(_mm_srli_si128(high, 8), _mm_srli_si128(low, 8)));
  // Spread into ",XXXX" fields: an index with its top bit set gives 0, for
  // the commas and line end to fill in.
  constexpr char z = static_cast<char>(0x80);
  const __m128i part0 = _mm_or_si128(
      _mm_shuffle_epi8(first, _mm_setr_epi8(z, 0, 1, 2, 3, z, 4, 5, 6, 7, z, 8, 9, 10, 11, z)),
      _mm_setr_epi8(',', 0, 0, 0, 0, ',', 0, 0, 0, 0, ',', 0, 0, 0, 0, ','));
  const __m128i part1 = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(first,
                           _mm_setr_epi8(12, 13, 14, 15, z, z, z, z, z, z, z, z, z, z, z, z)),
          _mm_shuffle_epi8(second, _mm_setr_epi8(z, z, z, z, z, 0, 1, 2, 3, z, 4, 5, 6, 7, z, 8))),
      _mm_setr_epi8(0, 0, 0, 0, ',', 0, 0, 0, 0, ',', 0, 0, 0, 0, ',', 0));
  const __m128i part2 = _mm_or_si128(
      _mm_shuffle_epi8(second, _mm_setr_epi8(9, 10, 11, z, 12, 13, 14, 15, z, z, z, z, z, z, z, z)),
      _mm_setr_epi8(0, 0, 0, ',', 0, 0, 0, 0, '\r', '\n', 0, 0, 0, 0, 0, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), part0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), part1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), part2);
  return out + 42;
}

__attribute__((target("ssse3"))) char* PutLinesByShuffles(char* out, const std::uint8_t* records,
                                                          std::size_t count, RowLabel& label) {
  for (const std::uint8_t* record = records; record != records + count * ProviderRecordSize;
       record += ProviderRecordSize) {
    out = PutWords(label.Put(out), record);
    label.Advance();
  }
  return out;
}

}  // namespace

PutLines LinesByShuffles() {
  static const PutLines lines = __builtin_cpu_supports("ssse3") ? PutLinesByShuffles : nullptr;
  return lines;
}

}  // namespace tablora

#else

namespace tablora {

PutLines LinesByShuffles() { return nullptr; }

}  // namespace tablora

#endif
