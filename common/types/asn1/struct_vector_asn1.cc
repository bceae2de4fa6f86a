// ASN.1 BER form of struct and vector: the contents of a constructed element
// as a set of tagged members or a list of tagged elements. Members and
// elements carry application-class tags; universal tags other than the end
// of contents (kind 1, detail the tag) and context-specific or private tags
// (kind 0, detail the class) are problems. Every element must end inside the
// definite length that encloses it, and a value other than a struct or vector
// must be primitive (no constructed strings or integers).
#include <cstring>
#include <string>

#include "common/runtime/io/asn1_reader.h"
#include "common/types/classes/read_context.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {

namespace {

void FailDetail(ReadContext& ctx, const TypeTraits* field, int32_t kind, std::string detail) {
  ctx.Fail(field, kind);
  ctx.message = std::move(detail);
}

// The contents of a constructed element: up to `end` for a definite length
// (the reader narrowed to it), else up to the end-of-contents octets.
class Contents {
 public:
  // Reads the length; false after a problem was recorded for `owner`.
  bool Open(TypeTraits& owner, Asn1Reader& reader, ReadContext& ctx) {
    std::optional<unsigned long> length;
    if (reader.ReadLength(length) != 0) {
      ctx.Fail(&owner);
      return false;
    }
    definite_ = length.has_value();
    if (definite_) {
      end_ = reader.GetPosition() + *length;
      saved_ = reader.NarrowEnd(end_);
    }
    return true;
  }
  // Gives the reader its end back; with `ok`, a definite length must have
  // been read exactly (else a problem for `owner`). Returns whether all is
  // well.
  bool Close(TypeTraits& owner, Asn1Reader& reader, ReadContext& ctx, bool ok) {
    if (!definite_) return ok;
    reader.RestoreEnd(saved_);
    if (ok && reader.GetPosition() != end_) {
      ctx.Fail(&owner);
      return false;
    }
    return ok;
  }
  bool More(const Asn1Reader& reader) const { return !definite_ || reader.GetPosition() < end_; }
  // An element ran past the definite length.
  bool Overrun(const Asn1Reader& reader) const { return definite_ && reader.GetPosition() > end_; }
  bool Definite() const { return definite_; }

 private:
  bool definite_ = false;
  uint64_t end_ = 0;
  uint64_t saved_ = 0;
};

// One identifier inside a struct or vector owned by `owner`: true with eoc
// set for the end of contents, true for an application tag, false after a
// problem was recorded.
bool ReadTag(const TypeTraits& owner, Asn1Reader& reader, ReadContext& ctx, Asn1Identifier& id,
             bool& eoc) {
  eoc = false;
  if (reader.ReadIdentifier(id) != 0) {
    ctx.Fail(&owner);
    return false;
  }
  if (id.tagClass == 0) {
    if (id.tag == 0) {
      eoc = true;
      return true;
    }
    FailDetail(ctx, &owner, ReadContext::NO_DATA, std::to_string(id.tag));
    return false;
  }
  if (id.tagClass != 1) {
    FailDetail(ctx, &owner, ReadContext::UNRECOGNIZED_FIELD, std::to_string(id.tagClass));
    return false;
  }
  return true;
}

// The value of a member or element whose identifier `id` was read; false
// after a problem.
bool ReadTagged(TypeTraits& field, const Asn1Identifier& id, Asn1Reader& reader,
                unsigned long& size, ReadContext& ctx) {
  if (id.constructed && field.AsStruct() == nullptr && field.AsVector() == nullptr) {
    ctx.Fail(&field);
    return false;
  }
  bool flag = true;
  field.ReadAsn1(reader, size, flag, ctx);
  return ctx.status == 0;
}

}  // namespace

// --- struct

bool StructTypeTraits::IsAsn1Supported() const {
  for (const auto& m : members)
    if (!m->IsAsn1Supported()) return false;
  return true;
}

bool StructTypeTraits::readAsn1Element(Asn1Reader& reader, unsigned long& size, ReadContext& ctx,
                                       bool& eoc) {
  Asn1Identifier id;
  if (!ReadTag(*this, reader, ctx, id, eoc)) return false;
  if (eoc) return true;
  const auto it = membersByTag.find(id.tag);
  const size_t index = it == membersByTag.end() ? members.size() : memberIndex(it->second);
  if (index == members.size() || seen_[index]) {
    std::string detail = std::to_string(id.tag);
    if (parent != nullptr && parent->asn1Tag)
      detail += " (" + std::to_string(*parent->asn1Tag) + ")";
    FailDetail(ctx, this, ReadContext::NULL_TO_NOT_NULLABLE, std::move(detail));
    return false;
  }
  seen_[index] = 1;
  return ReadTagged(*members[index], id, reader, size, ctx);
}

bool StructTypeTraits::finishAsn1Members(unsigned long& size, ReadContext& ctx) {
  for (size_t i = 0; i < members.size(); ++i) {
    if (seen_[i]) continue;
    TypeTraits& m = *members[i];
    if (!m.nullable) {
      ctx.Fail(&m, asn1Choice ? ReadContext::MISSING_CHOICE : ReadContext::SKIP_FAILED);
      return false;
    }
    m.Null(size, true);
  }
  valueIsNull = false;
  return true;
}

void StructTypeTraits::ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull,
                                ReadContext& ctx) {
  if (isNull && nullable) ++size;
  reader.SetEndOfContents(false);
  Contents contents;
  if (!contents.Open(*this, reader, ctx)) return;
  seen_.assign(members.size(), 0);
  bool ok = true, eoc = false;
  if (asn1Choice) {
    // The alternative inside the CHOICE's own tag; an indefinite length then
    // ends with the end of contents.
    if (contents.More(reader)) {
      ok = readAsn1Element(reader, size, ctx, eoc);
      if (ok && !eoc && !contents.Definite()) {
        Asn1Identifier id;
        ok = ReadTag(*this, reader, ctx, id, eoc) && eoc;
        if (!ok && ctx.status == 0) ctx.Fail(this);
      }
    }
  } else {
    while (ok && contents.More(reader)) {
      ok = readAsn1Element(reader, size, ctx, eoc);
      // The end of contents belongs to the indefinite form only.
      if (ok && (contents.Overrun(reader) || (eoc && contents.Definite()))) {
        ctx.Fail(this);
        ok = false;
      }
      if (eoc) break;
    }
  }
  if (!contents.Close(*this, reader, ctx, ok) || !finishAsn1Members(size, ctx)) return;
  isNull = false;
}

void StructTypeTraits::ReadAsn1Choice(Asn1Reader& reader, unsigned long& size, bool& isNull,
                                      ReadContext& ctx) {
  const bool counted = isNull && nullable;
  if (counted) ++size;
  reader.SetEndOfContents(false);
  seen_.assign(members.size(), 0);
  bool eoc = false;
  if (!readAsn1Element(reader, size, ctx, eoc)) return;
  if (eoc) {
    reader.SetEndOfContents(true);
    if (counted) --size;
    return;
  }
  if (!finishAsn1Members(size, ctx)) return;
  isNull = false;
}

// --- vector

void VectorTypeTraits::ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull,
                                ReadContext& ctx) {
  if (isNull && nullable) ++size;
  reader.SetEndOfContents(false);
  Contents contents;
  if (!contents.Open(*this, reader, ctx)) return;
  TypeTraits& e = *element;
  StructTypeTraits* choice = e.AsStruct() != nullptr && e.asn1Choice ? e.AsStruct() : nullptr;
  value.Clear();
  uint64_t count = 0;
  value.AddData(&count, sizeof count);
  ctx.path.push_back(0);
  bool ok = true;
  // The end of contents belongs to the indefinite form only.
  auto endOfContents = [&](const Contents& c) {
    if (!c.Definite()) return true;
    ctx.Fail(this);
    return false;
  };
  while (ok && contents.More(reader)) {
    ctx.path.back() = count;
    unsigned long scratch = 0;
    bool flag = true;
    if (choice != nullptr) {
      choice->ReadAsn1Choice(reader, scratch, flag, ctx);
      ok = ctx.status == 0;
      if (ok && reader.GetEndOfContents()) {
        reader.SetEndOfContents(false);
        ok = endOfContents(contents);
        break;
      }
    } else {
      Asn1Identifier id;
      bool eoc = false;
      ok = ReadTag(*this, reader, ctx, id, eoc);
      if (ok && eoc) {
        ok = endOfContents(contents);
        break;
      }
      ok = ok && ReadTagged(e, id, reader, scratch, ctx);
      if (ok && reader.GetEndOfContents()) {
        reader.SetEndOfContents(false);
        continue;
      }
    }
    if (ok && contents.Overrun(reader)) {
      ctx.Fail(this);
      ok = false;
    }
    if (!ok) break;
    void* dst = value.IncreaseSize(scratch).second;
    e.Dump(dst, true);
    ++count;
  }
  // After a problem the index path still names the failing element.
  if (!contents.Close(*this, reader, ctx, ok)) return;
  ctx.path.pop_back();
  std::memcpy(value.GetData(), &count, sizeof count);
  valuePtr = &value;
  size += value.GetUsed();
  isNull = false;
}

}  // namespace kiv
