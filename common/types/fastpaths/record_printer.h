// kiv::TextRecordPrinter: the fast path of a record loop that reads binary
// stream records with every top-level field's Read and prints them at once
// with every field's Print. It takes records that lie whole in a block of
// bytes and gives exactly the text Print gives (separators, null tokens,
// quotes, every type's text form), through the same stdio stream, in writes
// that make the stream flush where the per-field prints make it flush: a
// failed flush is reported for the same record.
//
// A record is left to the general path when it is cut by the end of the
// block, carries a flag byte other than 0 or 1, has a value whose fast text
// is not known to equal Print's (a date-time outside the years 0 to 9999 in
// the default pattern), has a value text as long as the stream's buffer
// (Print writes such a value past the buffer), or prints more than the
// printer's text buffer. The
// printer is not usable when a field type has no fast form (ustring, a class
// derived from a known one) or an output null token is drawn at random.
// Field types are recognised by their exact class.
//
// Built from prepared top-level fields, which must outlive the object and
// keep their settings; their held values are left as they were. Owns a text
// buffer of fixed size (no allocation per record). One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/runtime/separator.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

class TextRecordPrinter {
 public:
  // Most records and text bytes of one Print call.
  static constexpr size_t kRunRecords = 1000;
  static constexpr size_t kTextBytes = 1 << 18;

  explicit TextRecordPrinter(const TypeTraitsCollection& fields);
  explicit TextRecordPrinter(const std::vector<TypeTraits*>& fields);
  ~TextRecordPrinter();

  // False when a field has no fast form; Print then takes no record.
  bool Usable() const { return usable_; }

  // Prints the leading whole records of [data, data + n), at most maxRecords
  // of them, to `out`, a fully buffered stream whose buffer exists and holds
  // 128 bytes or more (else no record is taken). Returns the input bytes of the records printed and
  // sets `records` to their number. `failed` is set when a write to the
  // stream failed: the record after the `records` printed is the one whose
  // Print would have failed, and nothing of it is counted.
  size_t Print(FILE* out, const char* data, size_t n, size_t maxRecords, size_t& records,
               bool& failed);

  // The pieces of Print for callers that format records apart from writing
  // them (several threads may format with one printer at once).
  //
  // Formats the record at p (before end) as text at w (before textEnd); p
  // and w move past it. False, nothing taken, when the record is left to the
  // general path or, with noRoom set, when its text does not fit. `longest`
  // is the longest value text WriteRun allows (see Writable).
  bool Format(const char*& p, const char* end, char*& w, char* textEnd, size_t longest,
              bool& noRoom) const;
  // Format of the one record [p, end) as text at text[used], the buffer
  // doubled (to 64 KiB at least) while the text lacks room, up to kMostText
  // bytes. True, `used` moved past the text, when the record is formatted
  // and takes exactly its bytes; false, nothing changed but the buffer's
  // size, when it is left to the general path.
  static constexpr size_t kMostText = size_t(64) << 20;
  bool FormatGrowing(const char* p, const char* end, std::vector<char>& text, size_t& used,
                     size_t longest) const;
  // Whether WriteRun may write to `out`, and the longest value text of the
  // records it writes there.
  static bool Writable(FILE* out, size_t& longest);
  // Writes the text of m formatted records, record k ending at text +
  // ends[k], the first starting at text + begin, to `out` (Writable) in the
  // writes Print makes. Returns the records written; `failed` is set when a
  // write failed, the record after those returned being the one that failed.
  static size_t WriteRun(FILE* out, const char* text, size_t begin, const size_t* ends, size_t m,
                         bool& failed);

  // One value's printing (by class); a struct's members or a vector's
  // element follow it.
  using Kind = FieldClass;
  struct Node {
    TypeTraits* field;
    Kind kind;
    bool nullable;
    char quote;            // 0 when the field is not quoted
    bool fastTemporal;     // date or datetime in the default pattern
    char decimalPoint;     // Decimal: 0 when FormatText must print it
    uint32_t width;        // stream bytes of a fixed-size value
    uint32_t next;         // index after the node and its members or element
    uint64_t minBytes;     // fewest stream bytes of one value
    Separator separator;   // length 0 when none
    std::string nullText;  // printed for NULL (quotes doubled when quoted)
  };

 private:
  bool add(TypeTraits& field);
  template <typename Fields>
  bool addLevel(const Fields& fields);
  void init(bool added);
  std::vector<Node> nodes_;
  std::unique_ptr<char[]> text_;
  std::vector<size_t> textEnds_;
  std::vector<size_t> inputEnds_;
  bool usable_ = true;
};

}  // namespace kiv
