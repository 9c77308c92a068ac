// Every Qt test program changes the environment through Qt, under the lock that Qt's own threads
// (the test watchdog among them) read it with.
#include <QByteArray>

#include "support/temp_home.h"

namespace {

void WriteThroughQt(const char* name, const char* value) {
  if (value)
    qputenv(name, QByteArray(value));
  else
    qunsetenv(name);
}

const bool kInstalled = (vl::test::UseEnvironmentWriter(&WriteThroughQt), true);

}  // namespace
