// kiv::XlsxReaderBase and kiv::XlsxWriterBase: the cell source and the cell
// sink that the XLSX slots of the field types (89-92) drive, one cell per
// top-level field. The implementations (XLSX over libzip and libxml2, XLS
// by kiv's own BIFF8 reader, XLSX output over libxlsxwriter) live with the spreadsheet
// programs in components/adapters/xlsx/; this header needs no spreadsheet
// library.
//
// Reading: the component places the reader on a cell (current row, the
// column of the current field); the field's Read(XlsxReaderBase&) asks that
// cell up to three times (ReadString for a nullable field's null token,
// ReadInteger, ReadFloat) and none of the three moves. A cell answers
// exactly one of them, by its kind (XlsxCellKind); the others answer false
// and leave their argument untouched.
//
// Writing: each successful writer operation writes one cell at the current
// row and column and moves to the next column. The field's
// Write(XlsxWriterBase&) writes exactly one cell and answers true, or answers
// false when nothing could be written: the writer refused the cell (its
// operation answered false: a row past the sheet, a library error), the
// text cannot go into a cell (a NUL byte, invalid UTF-8, U+FFFE or U+FFFF,
// more than kXlsxMaxTextLength characters; checked by IsXlsxText before
// WriteString is called, so a text is never cut), or the number cell would
// not give the value back (NaN, infinities; a long, ulong or decimal of more
// digits than the cell keeps). Whoever refuses sets failReason. The component
// then fails the record with "Field write error: '%s' (record no. %lu), "
// and the reason.
//
// Number mode (_textOutput false): integers, floats and decimals go through
// WriteNumber; date, datetime and time go through WriteNumber as day numbers
// (XlsxDayNumber: days since 1899-12-30 plus the fraction of the day; a time
// is the bare fraction), with the column's number format, so that dates
// before 1900-03-01 are written as the readers count them. WriteDateTime
// stays for writers of other callers. Text mode (_textOutput true): every
// value goes through WriteString in its text-stream form. A NULL is
// WriteString of the field's output null token (the empty text when the
// field has none).
//
// Contract: a reader or writer belongs to one thread. Texts handed out by a
// reader are owned by it and stay valid until it reads the next cell or
// moves; texts handed to WriteString are NUL-terminated and valid only for
// the call (the writer copies them). Neither class owns the field types.
#pragma once

#include <cstdint>
#include <string>

#include "common/runtime/temporal/datetime.h"

namespace kiv {

// What a cell holds, as the readers see it, and which reader operation
// answers true for it.
enum class XlsxCellKind : unsigned char {
  Empty,    // ReadString: true with a null text (blank cell, no cell, no row)
  String,   // ReadString: true with the text (shared, inline or formula text)
  Integer,  // ReadInteger: an optional '-' and digits that fit 64 bits
  Float,    // ReadFloat: every other number
  Boolean,  // no operation answers true
  Error,    // no operation answers true
};

// Abstract cell source; no data members.
class XlsxReaderBase {
 public:
  virtual ~XlsxReaderBase() = default;

  // True with the value when the current cell is an Integer cell.
  virtual bool ReadInteger(long& value) = 0;
  // True with the value when the current cell is a Float cell.
  virtual bool ReadFloat(double& value) = 0;
  // True when the current cell is a String cell (its NUL-terminated UTF-8
  // text) or an Empty cell (a null text).
  virtual bool ReadString(const char*& text) = 0;
  // What the date and datetime slots add to a number cell to get its
  // 1900-system day number: 1462 for a workbook in the 1904 date system
  // (whose day 0 is 1904-01-01), else 0. A time, a bare fraction of a day,
  // takes no offset.
  virtual long DayNumberOffset() const { return 0; }
};

// Abstract cell sink. Each operation answers false when the cell could not
// be written (the column then does not move).
class XlsxWriterBase {
 public:
  explicit XlsxWriterBase(bool textOutput = false) : _textOutput(textOutput) {}
  virtual ~XlsxWriterBase() = default;

  // A number cell with the column's number format.
  virtual bool WriteNumber(double value) = 0;
  // A date-time cell (year to second) with the column's number format.
  virtual bool WriteDateTime(const datetime& value) = 0;
  // A text cell without number format.
  virtual bool WriteString(const char* text) = 0;

  // Every value as a text cell (option text-output); set before the first
  // record.
  bool _textOutput;
  // Why the last cell was refused, set by whoever refused it (a field type
  // or the writer); built on failure only.
  std::string failReason;
};

// Characters a cell text may hold, counted as UTF-16 code units (a character
// beyond U+FFFF counts two), as the spreadsheet counts them.
inline constexpr unsigned long kXlsxMaxTextLength = 32767;

// Whether `size` bytes can be a cell text: valid UTF-8 (shortest forms, no
// surrogates), no NUL byte, no U+FFFE or U+FFFF (which XML 1.0 cannot carry;
// the other control characters go out as "_xHHHH_" escapes), at most
// kXlsxMaxTextLength characters.
bool IsXlsxText(const char* data, unsigned long size);

// Why `size` bytes cannot be a cell text, the first fault IsXlsxText meets:
// `"K\xF6ln" is not UTF-8 at byte offset 1`, `"a\x00b" holds U+0000 at byte
// offset 1, which a cell cannot hold`, `the text has 32768 characters (UTF-16
// units), more than the 32767 a cell holds`; empty when they can.
std::string XlsxTextFault(const char* data, unsigned long size);

// Why x cannot be a number cell ("a number cell cannot hold nan", "... inf",
// "... -inf", and a double whose 16 digits round beyond the largest one,
// "... 1.7976931348623157e+308: its 16 digits 1.797693134862316E+308 are
// beyond the largest double"); empty when it can.
std::string XlsxNumberFault(double x);

// The day number of a civil date and time: days since 1899-12-30 plus the
// fraction of the day (negative before 1899-12-30; 1900-01-01 is 2, with no
// fictitious 1900-02-29).
double XlsxDayNumber(const datetime& value);

}  // namespace kiv
