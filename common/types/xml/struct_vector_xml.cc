// XML form of struct and vector: a struct's members are child elements
// named after them (matched by name or taken in definition order, under the
// reader's flags), a vector's elements child elements named by
// kiv::XmlBase::_vectorElementTag; a NULL struct or vector is its null token
// as text (a nullable struct's empty element is NULL when it has no null
// token; a vector's is the empty vector). Members and elements read and
// write through their own XML slots.
#include <cstring>

#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "common/types/xml/xml_slots.h"

namespace kiv {

namespace {

// What the content of a nullable struct or vector element began with.
enum class Content { Children, Null, Empty, Failed };

// A nullable struct or vector first reads the element's content: a null
// token is NULL, a child element starts the members or elements, the empty
// text (or only white space, an indented empty element) is Empty; any other
// text fails.
Content ReadContent(TypeTraits& field, XmlReaderBase& reader) {
  const char* text;
  if (!reader.ReadValue(text)) return Content::Failed;
  if (text == nullptr) return Content::Children;
  field.token.assign(text);
  if (field.isParseTokenNull()) return Content::Null;
  return std::strspn(text, " \t\r\n") == std::strlen(text) ? Content::Empty : Content::Failed;
}

// One member or element (flag wanted) and its end tag.
bool ReadChild(TypeTraits& child, XmlReaderBase& reader, unsigned long& size) {
  bool isNull = true;
  return child.Read(reader, size, isNull) && reader.EndElement();
}

// A member without an element: NULL when it may be.
bool NullMember(TypeTraits& member, XmlReaderBase& reader, unsigned long& size) {
  if (!reader.missingFieldsAllowed || !member.nullable) return false;
  member.Null(size, true);
  return true;
}

// The current element, which positional reading does not take into struct
// `s`: named to the reader when it is no member of `s`. False.
bool RefuseMember(const StructTypeTraits& s, XmlReaderBase& reader) {
  const char* name = reader.ElementName();
  if (name != nullptr && s.membersByName.find(name) == s.membersByName.end())
    reader.RefuseElement("a member of '" + s.GetFullName({}) + "'");
  return false;
}

}  // namespace

// --- struct

bool StructTypeTraits::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  if (isNull && nullable) ++size;
  if (nullable) {
    switch (ReadContent(*this, reader)) {
      case Content::Children:
        break;
      case Content::Empty:
        // The NULL of a struct without null tokens; no value is written so.
        if (!nullTokens.empty()) return false;
        [[fallthrough]];
      case Content::Null:
        valueIsNull = true;
        isNull = true;
        return true;
      case Content::Failed:
        return false;
    }
  }
  valueIsNull = false;
  isNull = false;
  return reader.matchFields ? readXmlByName(reader, size) : readXmlInOrder(reader, size);
}

bool StructTypeTraits::readXmlByName(XmlReaderBase& reader, unsigned long& size) {
  const size_t n = members.size();
  seen_.assign(n, 0);
  while (reader.NextElement()) {
    const auto it = membersByName.find(reader.ElementName());
    const size_t i = it == membersByName.end() ? n : memberIndex(it->second);
    if (i == n || seen_[i]) {
      if (!reader.SkipElement()) return false;
      continue;
    }
    if (!ReadChild(*members[i], reader, size)) return false;
    seen_[i] = 1;
  }
  if (!reader.ok) return false;
  for (const auto& [name, member] : membersByName)
    if (!seen_[memberIndex(member)] && !NullMember(*member, reader, size)) return false;
  return true;
}

bool StructTypeTraits::readXmlInOrder(XmlReaderBase& reader, unsigned long& size) {
  const size_t n = members.size();
  size_t current = 0;
  while (reader.NextElement()) {
    if (reader.missingFieldsAllowed) {
      const char* name = reader.ElementName();
      for (; current < n && members[current]->name != name; ++current)
        if (!NullMember(*members[current], reader, size)) return RefuseMember(*this, reader);
      if (current == n) return RefuseMember(*this, reader);
    }
    if (current == n) return false;
    if (!ReadChild(*members[current], reader, size)) return false;
    ++current;
  }
  if (!reader.ok) return false;
  for (; current < n; ++current)
    if (!NullMember(*members[current], reader, size)) return false;
  return true;
}

bool StructTypeTraits::Write(XmlWriterBase& writer) {
  if (valueIsNull) return internal::WriteXmlNull(*this, writer);
  for (const auto& m : members)
    if (!writer.StartElement(m->name.c_str()) || !m->Write(writer) || !writer.EndElement())
      return false;
  return true;
}

bool StructTypeTraits::Write(XmlWriterBase& writer, const void*& cursor, unsigned long size,
                             bool withNullFlag) {
  if (getDataAndAdvance(cursor, 0, withNullFlag) == nullptr)
    return internal::WriteXmlNull(*this, writer);
  for (const auto& m : members)
    if (!writer.StartElement(m->name.c_str()) || !m->Write(writer, cursor, size, true) ||
        !writer.EndElement())
      return false;
  return true;
}

// --- vector

bool VectorTypeTraits::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  if (isNull && nullable) ++size;
  bool empty = false;
  if (nullable) {
    switch (ReadContent(*this, reader)) {
      case Content::Children:
        break;
      case Content::Null:
        valuePtr = nullptr;
        isNull = true;
        return true;
      case Content::Empty:
        // Written for an empty vector: its end tag is already current.
        empty = true;
        break;
      case Content::Failed:
        return false;
    }
  }
  value.Clear();
  valuePtr = &value;
  uint64_t count = 0;
  value.AddData(&count, sizeof count);
  TypeTraits& e = *element;
  if (!empty) {
    for (; reader.ExpectElement(XmlBase::_vectorElementTag.c_str()); ++count) {
      unsigned long scratch = 0;
      if (!ReadChild(e, reader, scratch)) return false;
      void* dst = value.IncreaseSize(scratch).second;
      e.Dump(dst, true);
    }
    if (!reader.ok) return false;
  }
  std::memcpy(value.GetData(), &count, sizeof count);
  size += value.GetUsed();
  isNull = false;
  return true;
}

namespace {

bool WriteElements(TypeTraits& e, XmlWriterBase& writer, const void* countData, const void*& cursor,
                   unsigned long size) {
  uint64_t count;
  std::memcpy(&count, countData, sizeof count);
  const char* tag = XmlBase::_vectorElementTag.c_str();
  for (uint64_t i = 0; i < count; ++i)
    if (!writer.StartElement(tag) || !e.Write(writer, cursor, size, true) || !writer.EndElement())
      return false;
  return true;
}

}  // namespace

bool VectorTypeTraits::Write(XmlWriterBase& writer) {
  if (valuePtr == nullptr) return internal::WriteXmlNull(*this, writer);
  const void* cursor = value.GetData() + sizeof(uint64_t);
  return WriteElements(*element, writer, value.GetData(), cursor, value.GetUsed());
}

bool VectorTypeTraits::Write(XmlWriterBase& writer, const void*& cursor, unsigned long size,
                             bool withNullFlag) {
  const void* p = getDataAndAdvance(cursor, sizeof(uint64_t), withNullFlag);
  if (p == nullptr) return internal::WriteXmlNull(*this, writer);
  return WriteElements(*element, writer, p, cursor, size);
}

}  // namespace kiv
