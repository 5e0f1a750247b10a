// The application object: the program's title, its icon and the report of
// errors that no command handled.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QString>
#include <exception>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Delivers an event; whatever its handler throws is reported by
  // ReportException, and the program goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // The program's icon: two arrows chasing each other, 32 and 48 pixels.
  static QIcon Icon();

  // The title of the error report: tablora::ApplicationTitleFromPath of
  // the program file.
  static QString Title();

  // Reports error in the main window's error box, as its commands' errors
  // are; with no main window, on standard error.
  static void ReportException(std::exception_ptr error);
};
