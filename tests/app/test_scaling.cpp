// The window on a scaled screen (QT_SCALE_FACTOR) or with larger fonts
// (QT_FONT_DPI): nothing may be cut off. CTest runs this at several scales.
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <memory>

#include "TMainForm.h"
#include "app_test_support.h"

class TestScaling : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ClientAreaIsScaledWithTheFonts();
  void ButtonTextsFit();
  void MenuTitlesFitInOneRow();

 private:
  std::unique_ptr<TMainForm> form_;
};

void TestScaling::init() {
  form_ = std::make_unique<TMainForm>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  // Logged because the expected sizes depend on these values, which differ from run to run.
  qInfo() << "logical dpi" << form_->logicalDpiX() << "device pixel ratio"
          << form_->devicePixelRatioF() << "size" << form_->size();
}

void TestScaling::cleanup() { form_.reset(); }

// Fonts larger than 96 dpi enlarge the form in proportion; a scale factor
// enlarges everything by itself and leaves the form as it is.
void TestScaling::ClientAreaIsScaledWithTheFonts() {
  // Below 96 dpi the factor stays at 1, so small fonts do not shrink the form. At 144 dpi it is
  // 1.5: 169 becomes 253.5, rounded to 254, and 42 becomes 63.
  const qreal factor = std::max(1.0, form_->logicalDpiX() / 96.0);
  QWidget* client = form_->centralWidget();
  QCOMPARE(client->size(), QSize(qRound(169 * factor), qRound(42 * factor)));
  QCOMPARE(client->y(), form_->menuBar()->height());
  // The window is exactly the menu bar with the client area below it, with no room for anything
  // else.
  QCOMPARE(form_->size(), QSize(client->width(), client->y() + client->height()));
  for (const char* name : {"Open", "Save"}) {
    auto* button = form_->findChild<QPushButton*>(QString::fromLatin1(name));
    // geometry() is in the coordinates of the button's parent, so it can be compared with the
    // client's own rectangle.
    QVERIFY2(client->rect().contains(button->geometry()), name);
  }
}

void TestScaling::ButtonTextsFit() {
  for (auto* button : form_->centralWidget()->findChildren<QPushButton*>()) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QStyle* style = button->style();
    // The style's button margin counts once, as it covers both sides together; the frame width
    // counts twice, once for each side.
    const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    const int textWidth = metrics.horizontalAdvance(button->text());
    QVERIFY2(textWidth + margins <= button->width(), qPrintable(QStringLiteral("%1: %2 + %3 > %4")
                                                                    .arg(button->text())
                                                                    .arg(textWidth)
                                                                    .arg(margins)
                                                                    .arg(button->width())));
    QVERIFY2(metrics.height() + margins <= button->height(), qPrintable(button->text()));
  }
}

void TestScaling::MenuTitlesFitInOneRow() {
  QMenuBar* menuBar = form_->menuBar();
  const QList<QAction*> titles = menuBar->actions();
  QCOMPARE(titles.size(), 2);
  for (QAction* title : titles) {
    const QRect place = menuBar->actionGeometry(title);
    QVERIFY2(menuBar->rect().contains(place), qPrintable(title->text()));
    // A title that wrapped to a second row would have a larger y than the first.
    QCOMPARE(place.y(), menuBar->actionGeometry(titles.first()).y());
    // The '&' marks the shortcut letter and is not drawn, so it must not add to the measured
    // width.
    const int textWidth =
        menuBar->fontMetrics().horizontalAdvance(QString(title->text()).remove(u'&'));
    QVERIFY(textWidth <= place.width());
  }
}

TABLORA_TEST_MAIN(TestScaling)
#include "test_scaling.moc"
