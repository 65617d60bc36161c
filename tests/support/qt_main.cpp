// main() of the form tests: a QApplication on the offscreen platform unless a platform is chosen, and the modal
// waits of support/modal.h dropped at the end of every test.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/modal.h"

namespace testsupport {

QObject& ModalWaits() {
  static QObject pai;
  return pai;
}

void DropModalWaits() { qDeleteAll(ModalWaits().children()); }

}  // namespace testsupport

namespace {

class TDropModalWaits : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { testsupport::DropModalWaits(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TDropModalWaits);
  return RUN_ALL_TESTS();
}
