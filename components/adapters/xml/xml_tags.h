// The tag options shared by kiv_read_xml and kiv_write_xml: document-tag,
// record-tag and vector-element-tag set the names of kiv::XmlBase.
#pragma once

#include <vector>

#include "components/skeleton/component.h"

namespace kiv {

struct XmlTagOptions {
  enum Code : int {
    DOCUMENT_TAG = Component::FIRST_OWN_CODE + 100,
    RECORD_TAG,
    VECTOR_ELEMENT_TAG,
  };

  // The three options for a component's option table.
  static std::vector<Component::OwnOption> Options();

  // A tag option: its name stored in kiv::XmlBase, noted as given and echoed
  // (INFO); false for any other code.
  bool Take(int code, const char* arg);

  bool documentTagGiven = false;
  bool recordTagGiven = false;
};

// FAIL "Invalid XML element name: '%s'." for the first name the writer would
// use (the tags, the fields' names, struct members' names at any depth) that
// is not an XML name without a colon; false then.
bool CheckXmlElementNames(const TypeTraitsCollection& fields);

}  // namespace kiv
