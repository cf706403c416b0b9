// Real windows for a whole program: the toolkit's application object and the Qt widget set,
// installed for the program's lifetime. The program's command line is not read.
#pragma once

#include <memory>

class TQtProgram {
public:
  TQtProgram();
  ~TQtProgram();
  TQtProgram(const TQtProgram&) = delete;
  TQtProgram& operator=(const TQtProgram&) = delete;

private:
  struct Parts;
  std::unique_ptr<Parts> F;
};
