// Another project is given the runner's public headers only: this include must not be found.
#include "runner/containment/containment_ledger.hpp"
