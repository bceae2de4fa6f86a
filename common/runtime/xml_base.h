// kiv::XmlBase: the element names shared by the XML readers and writers.
//
// Three process-wide texts, one instance per process (inline statics with a
// shared guard in every deliverable), set to "document", "record" and
// "element" during static initialisation and destroyed at exit. Components
// overwrite them from their options before any reading or writing starts;
// no lock.
#pragma once

#include <string>

namespace kiv {

class XmlBase {
 public:
  static inline std::string _documentTag = "document";
  static inline std::string _recordTag = "record";
  static inline std::string _vectorElementTag = "element";
};

}  // namespace kiv
