// Several Qt Test objects in one program. QTest takes every function named on the command line as
// the running object's own and fails on the others' names, and -functions or -datatags list the
// first object's functions only and end the program; ExecTestObjects hands each object the names
// it holds, skips an object that holds none of them, and lists the functions of all.
#pragma once

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vl::test {

// What QTest runs as a test function: a private slot without arguments that is not one of the
// fixture's own functions or a data function.
inline bool IsTestFunction(const QMetaMethod& method) {
  if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
      method.parameterCount() != 0 || method.returnType() != QMetaType::Void)
    return false;
  const QByteArray name = method.name();
  return !name.endsWith("_data") && name != "initTestCase" && name != "cleanupTestCase" &&
         name != "init" && name != "cleanup";
}

// A data row is named function:tag.
inline bool HoldsFunction(const QObject& object, const char* argument) {
  const char* colon = std::strchr(argument, ':');
  const QByteArray name =
      colon ? QByteArray(argument, static_cast<int>(colon - argument)) : QByteArray(argument);
  const QMetaObject* meta = object.metaObject();
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (IsTestFunction(method) && method.name() == name) return true;
  }
  return false;
}

inline int ExecTestObjects(int argc, char** argv, std::initializer_list<QObject*> objects) {
  // QTest's options that take the next argument as their value.
  static constexpr const char* kWithValue[] = {
      "-o",      "-eventdelay", "-keydelay",     "-mousedelay",   "-maxwarnings", "-seed",
      "-median", "-iterations", "-minimumvalue", "-minimumtotal", "-perfcounter"};
  std::vector<char*> options{argv[0]};
  std::vector<char*> functions;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-functions") == 0 || std::strcmp(argv[i], "-datatags") == 0) {
      list = true;
    } else if (argv[i][0] == '-') {
      options.push_back(argv[i]);
      for (const char* with_value : kWithValue)
        if (std::strcmp(argv[i], with_value) == 0 && i + 1 < argc) options.push_back(argv[++i]);
    } else {
      functions.push_back(argv[i]);
    }
  }
  if (list) {
    // The -datatags form without rows, which also names the object.
    for (QObject* object : objects) {
      const QMetaObject* meta = object->metaObject();
      for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (IsTestFunction(meta->method(i)))
          std::printf("%s %s\n", meta->className(), meta->method(i).name().constData());
    }
    return 0;
  }
  for (char* function : functions) {
    bool held = false;
    for (QObject* object : objects)
      held = held || HoldsFunction(*object, function);
    if (!held) {
      std::fprintf(stderr, "Unknown test function: '%s'\n", function);
      return 1;
    }
  }
  int status = 0;
  for (QObject* object : objects) {
    std::vector<char*> args = options;
    for (char* function : functions)
      if (HoldsFunction(*object, function)) args.push_back(function);
    if (!functions.empty() && args.size() == options.size()) continue;
    status |= QTest::qExec(object, static_cast<int>(args.size()), args.data());
  }
  return status;
}

}  // namespace vl::test
