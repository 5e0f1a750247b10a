// Ends the program as soon as a window is first shown on the screen.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

class QuitWhenExposed : public QObject {
 public:
  explicit QuitWhenExposed(QWidget& widget) {
    widget.winId();  // creates the QWindow that receives the expose event
    widget.windowHandle()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose)
      QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
  }
};
