// vlpkg print-letter, as vlpkg lists it and as vlpkg-print-letter runs it.
#pragma once

#include "command.h"

namespace vl::vlpkg {

inline Command PrintLetterCommand(int (*run)(const Args& args)) {
  return {"print-letter",
          "FILE --pdf OUT [--database DB]",
          "print the request letter of a package to a PDF file",
          1,
          1,
          {},
          {"--pdf", "--database"},
          run};
}

}  // namespace vl::vlpkg
