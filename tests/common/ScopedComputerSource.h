// Installs a source of the network's computers for one scope and puts the previous one back however
// the scope ends, so that a failed assertion leaves nothing pointing at a finished test's source.
#pragma once

#include "Shell.h"

class TScopedComputerSource {
public:
  explicit TScopedComputerSource(TNetworkComputerSource* source) : FPrevious(SetNetworkComputerSource(source)) {}
  ~TScopedComputerSource() { SetNetworkComputerSource(FPrevious); }
  TScopedComputerSource(const TScopedComputerSource&) = delete;
  TScopedComputerSource& operator=(const TScopedComputerSource&) = delete;

private:
  TNetworkComputerSource* FPrevious;
};
