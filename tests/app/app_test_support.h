// Helpers shared by the window's tests.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>
#include <deque>
#include <functional>
#include <optional>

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
  Qt::TextFormat textFormat = Qt::AutoText;
  QList<QAbstractButton*>::size_type buttonCount = 0;
};

BoxSeen Describe(const QMessageBox& box);

// Notes every message box that comes up and closes it with its escape
// button, as Esc would; and the most message boxes that showed at once.
// whileShown_, when set, runs while each box shows, which is then closed
// once the events that it posted have been handled.
class BoxCatcher : public QObject {
 public:
  BoxCatcher();
  ~BoxCatcher() override;
  QList<BoxSeen> seen_;
  int mostAtOnce_ = 0;
  std::function<void(const BoxSeen& box)> whileShown_;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ModalWatcher watcher_;
};

// Answers the file dialogs as a user would: each dialog shown goes to the
// folder of the next name queued, takes its name as typed and is accepted,
// as Enter accepts it; or it is cancelled when none is left (or the one
// queued is none). Notes each dialog's
// object name and what it offered: the name selected and the type.
class FileDialogAnswers {
 public:
  FileDialogAnswers();
  std::deque<std::optional<QString>> choices_;
  QStringList run_;
  QStringList offered_;  // name and type of each dialog, in turn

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
