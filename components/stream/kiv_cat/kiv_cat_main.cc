// kiv_cat: copies the records of its inputs, one after the other, to standard
// output, converting between the binary and text record streams on the way.
#include "components/skeleton/component.h"

int main(int argc, char** argv) {
  kiv::Component component("kiv_cat", ":d:xyv", kiv::Component::CAT_OPTIONS);
  return component.Main(argc, argv);
}
