#include <QTest>
class KeyboardOnlyTest : public QObject {
  Q_OBJECT
};
QTEST_MAIN(KeyboardOnlyTest)
#include "keyboard_only_test.moc"
