// ASN.1 BER form of the integer field types: the content octets of an
// INTEGER, big-endian two's complement. A signed type sign-extends content
// shorter than its width (FF is -1 in a short) and accepts a leading FF
// beyond its width before an octet whose top bit is set (FF 80 is -128 in a
// char, as pyasn1 writes it); an unsigned type reads the octets as an
// unsigned number and accepts one leading 00 octet beyond its width (00 FF is
// 255 in a uchar). Anything longer, the indefinite length or a short input is
// a reading failure recorded in the kiv::ReadContext.
#include <type_traits>

#include "common/runtime/io/asn1_reader.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/read_context.h"

namespace kiv {

template <typename T>
void IntegralTypeTraits<T>::ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull,
                                     ReadContext& ctx) {
  using U = std::make_unsigned_t<T>;
  constexpr unsigned long kMax = sizeof(T) + 1;
  if (isNull && this->nullable) ++size;
  std::optional<unsigned long> length;
  unsigned char octets[kMax];
  if (reader.ReadLength(length) != 0 || !length || *length > kMax ||
      (*length != 0 && reader.Read(octets, *length) != 0)) {
    ctx.Fail(this);
    return;
  }
  // One octet beyond the width: the 00 before an unsigned value whose top bit
  // is set, or the FF that some encoders put before a negative value whose
  // top bit is set already.
  unsigned long from = 0;
  if (*length > sizeof(T)) {
    const bool redundant =
        std::is_signed_v<T> ? octets[0] == 0xFF && (octets[1] & 0x80) != 0 : octets[0] == 0;
    if (!redundant) {
      ctx.Fail(this);
      return;
    }
    from = 1;
  }
  U u = 0;
  if (std::is_signed_v<T> && *length != 0 && (octets[0] & 0x80) != 0) u = static_cast<U>(~U(0));
  for (unsigned long i = from; i < *length; ++i) u = static_cast<U>((u << 8) | octets[i]);
  this->value = static_cast<T>(u);
  this->current = &this->value;
  size += sizeof(T);
  isNull = false;
}

#define KIV_INSTANTIATE_ASN1_READ(Class, ...) \
  template void Class::ReadAsn1(Asn1Reader&, unsigned long&, bool&, ReadContext&);
KIV_INTEGRAL_CLASSES(KIV_INSTANTIATE_ASN1_READ)
#undef KIV_INSTANTIATE_ASN1_READ

}  // namespace kiv
