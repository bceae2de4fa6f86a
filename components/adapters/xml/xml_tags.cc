/*
 * Stores the XML tag names given as options and checks that names can serve as XML elements. Take
 * writes the tags into static members of XmlBase without checking them. CheckXmlElementNames reads
 * them from there, so it has to run after the last option is taken.
 */
#include "components/adapters/xml/xml_tags.h"

#include <getopt.h>

#include "common/runtime/logger.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "components/adapters/xml/xml_writer.h"

namespace kiv {

std::vector<Component::OwnOption> XmlTagOptions::Options() {
  // Each option requires a value because Take assigns arg to a string with no null test.
  return {{"document-tag", required_argument, DOCUMENT_TAG},
          {"record-tag", required_argument, RECORD_TAG},
          {"vector-element-tag", required_argument, VECTOR_ELEMENT_TAG}};
}

bool XmlTagOptions::Take(int code, const char* arg) {
  switch (code) {
    case DOCUMENT_TAG:
      XmlBase::_documentTag = arg;
      documentTagGiven = true;
      Component::EchoOption("document-tag", arg);
      return true;
    case RECORD_TAG:
      XmlBase::_recordTag = arg;
      recordTagGiven = true;
      Component::EchoOption("record-tag", arg);
      return true;
    case VECTOR_ELEMENT_TAG:
      // No flag is set here, so the struct does not show whether this tag was given.
      XmlBase::_vectorElementTag = arg;
      Component::EchoOption("vector-element-tag", arg);
      return true;
    default:
      return false;
  }
}

namespace {

bool CheckName(const std::string& name) {
  if (IsXmlElementName(name)) return true;
  g_Logger->Log(FAIL, "Invalid XML element name: '%s'.", name.c_str());
  return false;
}

// The names inside a field's element: members of structs, through vectors.
bool CheckNestedNames(const TypeTraits& field) {
  if (const StructTypeTraits* s = field.AsStruct()) {
    for (const auto& m : s->members)
      if (!CheckName(m->name) || !CheckNestedNames(*m)) return false;
  } else if (const VectorTypeTraits* v = field.AsVector()) {
    // The element's own name is not checked, since its tag is _vectorElementTag; for a vector of
    // structs with a member a, the recursion checks a.
    return CheckNestedNames(*v->element);
  }
  return true;
}

}  // namespace

bool CheckXmlElementNames(const TypeTraitsCollection& fields) {
  if (!CheckName(XmlBase::_documentTag) || !CheckName(XmlBase::_recordTag) ||
      !CheckName(XmlBase::_vectorElementTag))
    return false;
  for (const auto& field : fields)
    if (!CheckName(field->name) || !CheckNestedNames(*field)) return false;
  return true;
}

}  // namespace kiv
