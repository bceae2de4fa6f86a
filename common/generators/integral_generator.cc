/*
 * Compiles the members of IntegralGenerator once for ten integer types; the extern template
 * declarations in the header spare other translation units from repeating that work.
 */
#include "common/generators/integral_generator.h"

namespace kiv {

template class IntegralGenerator<signed char>;
template class IntegralGenerator<unsigned char>;
template class IntegralGenerator<short>;
template class IntegralGenerator<unsigned short>;
template class IntegralGenerator<int>;
template class IntegralGenerator<unsigned int>;
template class IntegralGenerator<long>;
template class IntegralGenerator<unsigned long>;
template class IntegralGenerator<__int128>;
template class IntegralGenerator<unsigned __int128>;

}  // namespace kiv
