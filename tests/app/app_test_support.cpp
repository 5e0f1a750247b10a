#include "app_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include "tablora/import_table.h"
#include "tablora/window_logic.h"

ModalWatcher::ModalWatcher(Handler handler) : handler_(std::move(handler)) {
  qApp->installEventFilter(this);
}

ModalWatcher::~ModalWatcher() { qApp->removeEventFilter(this); }

bool ModalWatcher::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow() &&
      widget->isModal()) {
    QMetaObject::invokeMethod(
        this,
        [this, modal = QPointer<QWidget>(widget)] {
          if (modal) handler_(modal);
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

BoxSeen Describe(const QMessageBox& box) {
  return {box.icon(), box.windowTitle(), box.text(), box.buttons().size()};
}

BoxCatcher::BoxCatcher()
    : watcher_([this](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return;
        seen_.append(Describe(*box));
        box->reject();
      }) {}

QString ExamplePath(const char* name) {
  return QDir(QStringLiteral(TABLORA_EXAMPLES_DIR)).filePath(QString::fromUtf8(name));
}

void ExpectNoOtherBox(const BoxCatcher& boxes) {
  for (const BoxSeen& box : boxes.seen_) qWarning() << "box:" << box.text;
  QVERIFY2(boxes.seen_.isEmpty(), "a message box that the test did not expect");
}

QString ReportedText(const QString& message) {
  return QString::fromStdString(tablora::ErrorReportText(message.toStdString()));
}

QString ReadErrorText(const QString& path) {
  try {
    tablora::ReadHDFFile(QFile::encodeName(path).toStdString());
  } catch (const tablora::HDFReadError& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}
