// kiv_mapping_gen: prints the record structure a user's mapping is compiled
// against for a primary definition (one pointer member per field, the type
// lists, the name array, get<N>()), and with a secondary definition the
// field matching __assign. Nothing is printed unless every check passed.
#include <getopt.h>

#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/definitions/field_matching.h"
#include "common/types/classes/names.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "components/skeleton/component.h"

namespace kiv {
namespace {

// Turns one or two field definitions into C++ text. Run fills a primary and an optional secondary
// collection, first from inline options and then from file operands, checks and prepares both, and
// has FindClash search the primary fields for the names Declared lists. Print then writes into
// memory, and the finished text goes out in one piece. Position ties the output together: member
// i, tuple element i, name i and assignment i belong to the same field.
constexpr unsigned long kTupleChunkSize = 128;

int Fail(const std::string& message) {
  g_Logger->Log(FAIL, message);
  return kFailureStatus;
}

// The identifiers one field declares in its enclosing scope: its member name
// and the type its text declares there ("struct_x", "vector_x" and, for a
// vector, the types of its element). Unnamed elements declare types named
// after their address, which never clash.
void Declared(const TypeTraits& field, bool member, std::vector<std::string>& names) {
  // A vector v with an unnamed structure as element adds vector_v and v; if the element is a
  // structure named e, struct_e comes between them. An element is no member of the scope, so the
  // recursion passes false.
  const std::string safe = SafeLanguageName(field.name);
  if (field.AsStruct() != nullptr && !field.name.empty()) names.push_back("struct_" + safe);
  if (const auto* vector = field.AsVector()) {
    if (!field.name.empty()) names.push_back("vector_" + safe);
    Declared(*vector->element, false, names);
  }
  if (member) names.push_back(safe);
}

// The first field whose printed text declares a name twice in one scope
// (reserved names of the scope included), searched depth first.
const TypeTraits* FindClash(const TypeTraitsCollection& fields, std::set<std::string> scope) {
  // The scope is a copy, so what a level adds does not leak to its caller. A structure x followed
  // by a field struct_x clashes: x has already declared struct_x, and the second field is
  // returned.
  for (const auto& field : fields) {
    std::vector<std::string> names;
    Declared(*field, true, names);
    for (const std::string& n : names)
      if (!scope.insert(n).second) return field.get();
  }
  // Nested structures are scopes of their own.
  for (const auto& field : fields) {
    const TypeTraits* f = field.get();
    while (f->AsVector() != nullptr) f = f->AsVector()->element.get();
    if (const auto* s = f->AsStruct()) {
      // The structure's own name counts as taken inside it; an unnamed one is identified by its
      // address.
      const std::string self =
          "struct_" + (s->name.empty() ? PtrToString(s) : SafeLanguageName(s->name));
      if (const TypeTraits* clash = FindClash(s->members, {self, "__tuple", "__name"}))
        return clash;
    }
  }
  return nullptr;
}

void Print(std::ostream& out, const TypeTraitsCollection& primary,
           const std::optional<std::vector<std::optional<unsigned long>>>& assign) {
  const unsigned long n = primary.size();
  // GenerateMappingField gets this list by reference, and whatever it holds afterwards is defined
  // outside the structure at the end. The entry for __name is put in here because Print writes
  // that array itself.
  std::vector<std::pair<unsigned long, std::string>> names{{n, "__name"}};
  out << "struct Record" << std::endl << "{" << std::endl;
  for (const auto& field : primary) field->GenerateMappingField(out, names, false);
  out << std::endl << "using __tuple = std::tuple<" << std::endl;
  for (unsigned long i = 0; i < n; ++i) {
    out << "    ";
    primary[i]->GenerateMappingTupleElement(out, 1);
    out << (i + 1 < n ? "," : "") << std::endl;
  }
  out << ">;" << std::endl << std::endl << "using __tuple2 = std::tuple<" << std::endl;
  // With 300 fields the chunks are 0 to 127, 128 to 255 and 256 to 299. Field 130 is element 2 of
  // chunk 1, which the printed get<130>() finds as 130 % 128 and 130 / 128. The constant therefore
  // has to equal __detail::tuple_chunk_size in the code the output is compiled with.
  for (unsigned long begin = 0; begin < n; begin += kTupleChunkSize) {
    const unsigned long end = std::min(n, begin + kTupleChunkSize);
    out << "    std::tuple<" << std::endl;
    for (unsigned long i = begin; i < end; ++i) {
      out << "        ";
      primary[i]->GenerateMappingTupleElement(out, 2);
      out << (i + 1 < end ? "," : "") << std::endl;
    }
    out << "    >" << (end < n ? "," : "") << std::endl;
  }
  out << ">;" << std::endl << std::endl;
  out << "static constexpr std::array<std::string_view, " << n << "> __name" << std::endl
      << "{" << std::endl;
  for (const auto& field : primary)
    out << "    std::string_view { \"" << ToNumericEscapeSequences(field->name) << "\", "
        << field->name.size() << " }," << std::endl;
  out << "};" << std::endl;
  if (assign) {
    out << std::endl << "using __assign = std::integer_sequence<std::size_t," << std::endl;
    for (unsigned long i = 0; i < n; ++i) {
      const auto& p = (*assign)[i];
      // The largest std::size_t marks a primary field without a counterpart.
      out << "    " << (p ? std::to_string(*p) : "std::numeric_limits<std::size_t>::max()")
          << (i + 1 < n ? "," : "") << std::endl;
    }
    out << ">;" << std::endl;
  }
  out << std::endl;
  // The printed get<N>() steps N pointers from the start of the structure, so it depends on
  // exactly one pointer member per field, in field order, with no other data member before or
  // between them.
  for (const char* line : {
           "template <std::size_t N>",
           "typename std::remove_pointer<",
           "    typename std::tuple_element<",
           "        N % __detail::tuple_chunk_size,",
           "        typename std::tuple_element<N / __detail::tuple_chunk_size, __tuple2>::type",
           "    >::type",
           ">::type& get()",
           "{",
           "  using helper_type = typename std::tuple_element<",
           "                          N % __detail::tuple_chunk_size,",
           "                          typename std::tuple_element<N / __detail::tuple_chunk_size, "
           "__tuple2>::type",
           "                      >::type;",
           "",
           "  return *(reinterpret_cast<helper_type>(reinterpret_cast<void**>(this) + N));",
           "}",
           "};",
           "",
       })
    out << line << std::endl;
  for (const auto& [count, name] : names)
    out << "constexpr std::array<std::string_view, " << count << "> Record::" << name << ";"
        << std::endl;
}

int Run(int argc, char** argv) {
  static const option options[] = {
      {"data-definition", required_argument, nullptr, 'd'},
      {"secondary-data-definition", required_argument, nullptr, 's'},
      {nullptr, 0, nullptr, 0},
  };
  TypeTraitsCollection primary, secondary;
  bool primaryGiven = false;  // -d or a definition file
  // getopt prints no messages of its own; the leading colon in the option string makes a missing
  // argument come back as ':' and not as an unknown option.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":d:s:", options, nullptr)) != -1;) {
    if (c == 'd' || c == 's') {
      const bool isPrimary = c == 'd';
      // Set even when parsing yields no fields, which separates an empty definition from none at
      // all.
      primaryGiven = primaryGiven || isPrimary;
      if (auto e = TypeTraitsParser::ParseInlineFields(optarg, isPrimary ? primary : secondary))
        return Fail((isPrimary ? "" : "(secondary) ") + *e);
    } else if (c == ':') {
      return Fail("Option '" + OptionWord(c, argc, argv) + "' requires an argument.");
    } else {
      return Fail("Unrecognized option: '" + OptionWord(c, argc, argv) + "'.");
    }
  }
  // Operands fill whichever collection is still empty: after -d the first file becomes the
  // secondary definition, and with both filled by options files are not read. Operands from the
  // third on are ignored.
  for (int i = optind, taken = 0; i < argc && taken < 2; ++i, ++taken) {
    if (primary.empty()) {
      primaryGiven = true;
      if (auto e = LoadAndParseFields(argv[i], primary)) return Fail(*e);
    } else if (secondary.empty()) {
      if (auto e = LoadAndParseFields(argv[i], secondary)) return Fail("(secondary) " + *e);
    }
  }
  g_Logger->Info("fields", std::to_string(primary.size()));
  if (!secondary.empty()) g_Logger->Info("fields (secondary)", std::to_string(secondary.size()));
  if (!primaryGiven) return Fail(NoDefinitionGiven("-d"));
  if (auto e = CheckPresenceAndUniqueness(primary)) return Fail(*e);
  if (!secondary.empty())
    if (auto e = CheckPresenceAndUniqueness(secondary)) return Fail("(secondary) " + *e);
  for (auto& field : primary) field->Prepare();
  for (auto& field : secondary) field->Prepare();
  // Print itself uses these names in or for the record, so a field called get would clash.
  if (const TypeTraits* clash =
          FindClash(primary, {"Record", "get", "__name", "__tuple", "__tuple2", "__assign"}))
    return Fail("Field name clash in mapping code: '" + clash->GetFullName({}) + "'.");
  std::optional<std::vector<std::optional<unsigned long>>> assign;
  if (!secondary.empty()) {
    assign.emplace();
    FindAutoAssignFields(primary, secondary, *assign, "auto-map fields");
  }
  std::ostringstream text;
  Print(text, primary, assign);
  std::cout << text.str() << std::flush;
  // The flush comes before this test, so that a write error held back by buffering is seen.
  return std::cout ? 0 : Fail("Output writing failed: 'standard output'.");
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
  kiv::Boot("kiv_mapping_gen");
  try {
    return kiv::Run(argc, argv);
  } catch (...) {
    kiv::internal::LogCurrentException();
    return kiv::kFailureStatus;
  }
}
