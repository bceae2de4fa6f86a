/*
 * Holds the float and double instantiations that the header declares extern.
 */
#include "common/generators/floating_point_generator.h"

namespace kiv {

template class FloatingPointGenerator<float>;
template class FloatingPointGenerator<double>;

}  // namespace kiv
