// kiv::SortComponent: the kiv_sort program on the component skeleton. Reads
// the records of standard input into one column per field, sorts an index
// of record numbers by the key columns and writes the records in that order
// (optionally one per run of equal unique keys, the others to descriptor 3;
// optionally with the columns in temporary files), or, with `check`, copies
// the input through while it is in key order.
//
// Owns the columns, the index, the sorted column files and the duplicates
// output; destroying it removes every temporary file. The sort and the
// binary output run on every CPU of the process's affinity mask (kiv::Index);
// the component itself is driven by one thread, one per process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "components/skeleton/component.h"
#include "components/sort/lib/data_set.h"
#include "components/sort/lib/index.h"
#include "components/sort/lib/record_rows.h"

namespace kiv {

class SortComponent : public Component {
 public:
  SortComponent();
  ~SortComponent() override;

  bool OnOption(int code, const char* arg) override;
  void TakePositional() override;
  void LogInputs() override;
  bool CheckKeys() override;
  bool CheckOptions() override;
  void PrepareFields() override;
  int Run() override;

 private:
  int runCheck();
  bool createColumns();
  bool readInput();
  bool sortIndex();
  bool writeOutput();

  std::vector<TypeTraitsParser::Key> sortKeys_;
  std::vector<std::string> uniqueKeys_;
  bool keepFirst_ = false;
  bool check_ = false;
  bool ignoreCase_ = false;
  bool fileStorage_ = false;

  // Destroyed in reverse order: sorted files, index, columns, then the
  // duplicates output.
  std::unique_ptr<DescriptorOutput> duplicates_;
  // Whole records beside the key columns (in memory, no debug checks); the
  // other fields then have no column.
  std::unique_ptr<RecordRows> rows_;
  std::unique_ptr<RecordRowsReader> rowsReader_;
  Columns columns_;
  std::vector<DataSet*> keyColumns_;
  std::vector<DataSet*> uniqueColumns_;
  std::vector<uint64_t> uniqueIndices_;
  Index index_;
  SortedColumnFiles sorted_;
};

}  // namespace kiv
