/*
 * Watches every event of the application for modal windows and answers them, so that a test can
 * run code that blocks in a dialog's exec(). The box catcher and the file dialog answers each own
 * a watcher, whose handler returns at once for a window of another kind, so both can be in use
 * together. What they saw gathers in lists that the test reads and empties. The filters sit on
 * qApp, so the application object must exist first and outlive them.
 */
#include "app_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>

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
    // The Show event arrives before exec() has started its loop, so the handler is queued for that
    // loop. With this as context, the call is dropped if the watcher is gone by then; the QPointer
    // covers a window destroyed meanwhile.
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
  return {box.icon(), box.windowTitle(), box.text(), box.textFormat(), box.buttons().size()};
}

BoxCatcher::BoxCatcher()
    : watcher_([this](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return;
        seen_.append(Describe(*box));
        if (!whileShown_) return box->reject();
        whileShown_(seen_.last());
        QMetaObject::invokeMethod(box, &QMessageBox::reject, Qt::QueuedConnection);
      }) {
  qApp->installEventFilter(this);
}

BoxCatcher::~BoxCatcher() { qApp->removeEventFilter(this); }

bool BoxCatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
    // Counted during the Show event itself, not in the queued handler: a lone box gives 1, a
    // second over it 2.
    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
      shown += qobject_cast<QMessageBox*>(window) != nullptr && window->isVisible();
    mostAtOnce_ = std::max(mostAtOnce_, shown);
  }
  return QObject::eventFilter(watched, event);
}

FileDialogAnswers::FileDialogAnswers()
    : watcher_([this](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) return;
        run_ << dialog->objectName();
        // value(0) is an empty string when nothing is selected, so each dialog still adds exactly
        // two entries.
        offered_ << dialog->selectedFiles().value(0) << dialog->selectedNameFilter();
        std::optional<QString> choice;
        if (!choices_.empty()) {
          choice = choices_.front();
          choices_.pop_front();
        }
        if (!choice) return dialog->reject();
        // The name typed into the name field of the folder it is in.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        dialog->setDirectory(QFileInfo(*choice).absolutePath());
        name->setText(QFileInfo(*choice).fileName());
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still runs the file dialog's own.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as Enter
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

// Empty when the read succeeds; an exception of another type passes through to the caller.
QString ReadErrorText(const QString& path) {
  try {
    tablora::ReadHDFFile(QFile::encodeName(path).toStdString());
  } catch (const tablora::HDFReadError& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}
