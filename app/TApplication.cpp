#include "TApplication.h"

#include <QWidget>
#include <cstdio>

#include "TMainForm.h"
#include "tablora/window_logic.h"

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
  for (QWidget* widget : topLevelWidgets()) {
    if (auto* form = qobject_cast<TMainForm*>(widget)) return form->Report(error);
  }
  const std::string text = tablora::ErrorReportText(tablora::MessageOf(error));
  std::fprintf(stderr, "%s: %s\n", Title().toLocal8Bit().constData(), text.c_str());
}
