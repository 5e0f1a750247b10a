// Helpers shared by the window's tests.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <QtTest>
#include <functional>

#include "TApplication.h"

// The test programs run under a TApplication: the error report lives there.
#define TABLORA_TEST_MAIN(TestClass)        \
  int main(int argc, char* argv[]) {        \
    TApplication app(argc, argv);           \
    TestClass test;                         \
    return QTest::qExec(&test, argc, argv); \
  }

// Calls a handler each time a modal window (a dialog, a message box) is
// shown. The handler runs from the event loop that the window's exec()
// started, so that whatever it brings up in turn is seen too.
class ModalWatcher : public QObject {
 public:
  using Handler = std::function<void(QWidget* modal)>;
  explicit ModalWatcher(Handler handler);
  ~ModalWatcher() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Handler handler_;
};

// What a message box showed.
struct BoxSeen {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QList<QAbstractButton*>::size_type buttonCount = 0;
};

BoxSeen Describe(const QMessageBox& box);

// Notes every message box that comes up and closes it with its escape
// button, as Esc would.
class BoxCatcher {
 public:
  BoxCatcher();
  QList<BoxSeen> seen_;

 private:
  ModalWatcher watcher_;
};

// Fails the running test for every box that was seen and not taken from
// the list.
void ExpectNoOtherBox(const BoxCatcher& boxes);

// message as the error report shows it.
QString ReportedText(const QString& message);

// The text of the error that reading path raises (which it must).
QString ReadErrorText(const QString& path);

// The path of a file in the project's examples/ folder.
QString ExamplePath(const char* name);
