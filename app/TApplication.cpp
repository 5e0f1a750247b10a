#include "TApplication.h"

#include <QMessageBox>

#include "tablora/window_logic.h"

namespace {

void ShowErrorBox(const QString& text) {
  QMessageBox box(QMessageBox::Critical, TApplication::Title(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace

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
  return QString::fromStdString(
      tablora::ApplicationTitleFromPath(applicationFilePath().toStdString()));
}

void TApplication::ReportException(std::exception_ptr error) {
  // The libraries' texts are UTF-8 on every system.
  const QString text = QString::fromStdString(tablora::ErrorReportText(tablora::MessageOf(error)));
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
