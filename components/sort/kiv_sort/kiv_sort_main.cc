// kiv_sort: sorts the records of standard input by key fields.
#include "components/sort/kiv_sort/sort_component.h"

int main(int argc, char** argv) {
  kiv::SortComponent component;
  return component.Main(argc, argv);
}
