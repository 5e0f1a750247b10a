// The application object: the program's title, its icon and the report of
// errors that no command handled.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QString>
#include <exception>
#include <functional>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Delivers an event; whatever its handler throws is reported once the
  // event is done, and the program goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // The program's icon: two arrows chasing each other, 32 and 48 pixels.
  static QIcon Icon();

  // The title of the error report: tablora::ApplicationTitleFromPath of
  // the program file.
  static QString Title();

  // Shows the error held by error in a message box, after the code that is
  // running now has returned to the event loop, worded by
  // tablora::ErrorReportText.
  static void ReportException(std::exception_ptr error);
};

// Runs command and hands anything it throws to TApplication's report, so
// that no exception leaves it. Commands that Qt calls are run through it:
// Qt's GUI libraries are not built to let exceptions pass through them.
void RunGuarded(const std::function<void()>& command);
