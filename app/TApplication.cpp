#include "TApplication.h"

#include <QMessageBox>

namespace {

QString MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("An unknown error occurred");
  }
}

void ShowErrorBox(const QString& text) {
  QMessageBox box(QMessageBox::Critical, TApplication::Title(), text,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

}  // namespace

QString ErrorReportText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.'))
    return message + QLatin1Char('.');
  return message;
}

QString ApplicationTitleFromPath(const QString& programPath) {
  const QString fileName = programPath.mid(programPath.lastIndexOf('/') + 1);
  const QString name = fileName.left(fileName.indexOf('.'));
  return name.left(1) + name.mid(1).toLower();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The resources live in a static library: the linker keeps them only
  // when they are asked for by name.
  Q_INIT_RESOURCE(tablora);
  // The program's own widgets only: no menu bar exported to the desktop and
  // no platform file dialog, which could hang without a desktop portal.
  setAttribute(Qt::AA_DontUseNativeMenuBar);
  setAttribute(Qt::AA_DontUseNativeDialogs);
  setWindowIcon(Icon());
  setDesktopFileName(QStringLiteral("org.tablora.Tablora"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}

QIcon TApplication::Icon() {
  QIcon icon;
  for (const char* size : {"32", "48"})
    icon.addFile(QStringLiteral(":/tablora/tablora-%1.png").arg(size));
  return icon;
}

QString TApplication::Title() {
  return ApplicationTitleFromPath(applicationFilePath());
}

void TApplication::ReportException(std::exception_ptr error) {
  const QString text = ErrorReportText(MessageOf(error));
  QMetaObject::invokeMethod(
      qApp, [text] { ShowErrorBox(text); }, Qt::QueuedConnection);
}

void RunGuarded(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    TApplication::ReportException(std::current_exception());
  }
}
