// The integral range rule shared by the value and IBAN forms. Internal to
// libkivanon.
#pragma once

namespace kiv::internal {

// (value + salt) mod count in U's width, reduced modulo count; a count of 0
// (a full range that wrapped) stands for 2^w, so the sum itself is the result.
template <typename U>
inline U RangeRule(U value, U count, U salt) {
  const U sum = value + salt;
  return count == 0 ? sum : sum % count;
}

}  // namespace kiv::internal
