#include "common/runtime/io/utf8_scan.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kiv {

namespace {

// One sequence at a time.
const char* ScalarValidEnd(const char* p, const char* end) {
  while (p != end) {
    const size_t n =
        Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p), static_cast<size_t>(end - p));
    if (n == 0) return p;
    p += n;
  }
  return p;
}

#ifdef __SSE2__
// The bytes of a that are k or above (unsigned).
__m128i AtLeast(__m128i a, unsigned char k) {
  return _mm_cmpeq_epi8(_mm_max_epu8(a, _mm_set1_epi8(static_cast<char>(k))), a);
}

__m128i Equal(__m128i a, unsigned char k) {
  return _mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(k)));
}

// The bytes of c that cannot stand where they do, given the sixteen bytes
// before c (prev). A byte must be a continuation byte exactly when one of
// the three before it leads a sequence reaching it; the byte after E0, ED,
// F0 or F4 has a narrower range; C0, C1 and F5..FF never occur.
__m128i Errors(__m128i c, __m128i prev) {
  const __m128i p1 = _mm_or_si128(_mm_slli_si128(c, 1), _mm_srli_si128(prev, 15));
  const __m128i p2 = _mm_or_si128(_mm_slli_si128(c, 2), _mm_srli_si128(prev, 14));
  const __m128i p3 = _mm_or_si128(_mm_slli_si128(c, 3), _mm_srli_si128(prev, 13));
  const __m128i need =
      _mm_or_si128(_mm_or_si128(AtLeast(p1, 0xC0), AtLeast(p2, 0xE0)), AtLeast(p3, 0xF0));
  const __m128i continuation =
      Equal(_mm_and_si128(c, _mm_set1_epi8(static_cast<char>(0xC0))), 0x80);
  __m128i errors = _mm_xor_si128(need, continuation);
  errors = _mm_or_si128(
      errors, _mm_or_si128(AtLeast(c, 0xF5), _mm_or_si128(Equal(c, 0xC0), Equal(c, 0xC1))));
  const __m128i fromA0 = AtLeast(c, 0xA0);
  const __m128i from90 = AtLeast(c, 0x90);
  errors = _mm_or_si128(errors, _mm_andnot_si128(fromA0, Equal(p1, 0xE0)));  // overlong
  errors = _mm_or_si128(errors, _mm_and_si128(fromA0, Equal(p1, 0xED)));     // surrogate
  errors = _mm_or_si128(errors, _mm_andnot_si128(from90, Equal(p1, 0xF0)));  // overlong
  errors = _mm_or_si128(errors, _mm_and_si128(from90, Equal(p1, 0xF4)));     // above U+10FFFF
  return errors;
}
#endif

}  // namespace

const char* Utf8ValidEnd(const char* p, const char* end) {
  while (p != end && static_cast<unsigned char>(*p) < 0x80) ++p;
  if (p == end) return end;
#ifdef __SSE2__
  const char* q = p;
  __m128i prev = _mm_setzero_si128();
  __m128i errors = _mm_setzero_si128();
  for (; end - q >= 16; q += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    errors = _mm_or_si128(errors, Errors(c, prev));
    prev = c;
  }
  // The rest followed by zeros, which also finds a sequence cut off by end.
  char tail[16] = {};
  std::memcpy(tail, q, static_cast<size_t>(end - q));
  errors =
      _mm_or_si128(errors, Errors(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tail)), prev));
  if (_mm_movemask_epi8(errors) == 0) return end;
#endif
  // Where it breaks.
  return ScalarValidEnd(p, end);
}

}  // namespace kiv
