/*
 * Turns NULL values that the output cannot represent into error records and logs them. The finders
 * append to the error list of the context they are given, and the FindAndLog functions run them
 * first and log the list afterwards, in the order found.
 */
#include "common/types/classes/output_error.h"

#include <cstdio>

#include "common/runtime/logger.h"

namespace kiv {

void TypeTraits::findOutputNullErrors(OutputErrorContext& ctx) const {
  // Only text output spells NULL with a token, so an empty nullTokens is no finding when
  // textOutput is false.
  if (ctx.textOutput && nullTokens.empty())
    ctx.errors.push_back(OutputErrorData{OutputErrorData::MISSING_NULL_TOKEN, this, ctx.path});
}

void TypeTraits::findObjectOutputNullErrors(OutputErrorContext& ctx) const {
  // The two findings exclude each other: a NULL object in a non-nullable field is not also checked
  // for a missing token.
  if (!nullable)
    ctx.errors.push_back(OutputErrorData{OutputErrorData::NULL_IN_NOT_NULLABLE, this, ctx.path});
  else
    findOutputNullErrors(ctx);
}

void TypeTraits::FindOutputErrors(OutputErrorContext& ctx) const {
  if (IsNull()) findOutputNullErrors(ctx);
}

void TypeTraits::FindObjectOutputErrors(OutputErrorContext& ctx, const void* object) const {
  if (object == nullptr) findObjectOutputNullErrors(ctx);
}

void LogOutputError(const OutputErrorData& error) {
  const char* message;
  switch (error.kind) {
    case OutputErrorData::NULL_IN_NOT_NULLABLE:
      message = "null value in non-nullable output field";
      break;
    case OutputErrorData::MISSING_NULL_TOKEN:
      message = "missing null text token in output field";
      break;
    default:
      return;
  }
  const std::string fullName = error.field != nullptr ? error.field->GetFullName(error.path) : "";
  if (g_Logger != nullptr) {
    g_Logger->Line(DEBUG, "null check", message, fullName);
  } else {
    // Without a logger the program column stays empty and the seconds column is 0, so the line
    // keeps its six columns.
    std::fprintf(stderr, "|0|DEBUG|%s|%s|%s\n", "null check", message, fullName.c_str());
  }
}

void LogOutputErrors(const std::vector<OutputErrorData>& errors) {
  for (const OutputErrorData& e : errors) LogOutputError(e);
}

void FindAndLogOutputErrors(const TypeTraits& field, OutputErrorContext&& ctx) {
  field.FindOutputErrors(ctx);
  LogOutputErrors(ctx.errors);
}

void FindAndLogOutputErrors(const TypeTraitsCollection& fields, OutputErrorContext&& ctx) {
  for (const auto& field : fields) field->FindOutputErrors(ctx);
  LogOutputErrors(ctx.errors);
}

}  // namespace kiv
