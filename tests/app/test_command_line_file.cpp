// tablora FILE: the window hands the file named on the command line to the
// logic, which reads it as "Open HDF" reads the chosen one, and reports a
// name that it cannot open. Which names are refused is the logic's rule
// (tests/window/).
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "TMainForm.h"
#include "app_test_support.h"

class TestCommandLineFile : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void OpensTheFileAtStart_data();
  void OpensTheFileAtStart();
  void NameThatCannotBeOpenedIsReported_data();
  void NameThatCannotBeOpenedIsReported();

 private:
  QPushButton* SaveButton() const { return form_->findChild<QPushButton*>(QStringLiteral("Save")); }

  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<BoxCatcher> boxes_;
  std::unique_ptr<FileDialogAnswers> dialogs_;  // none may run
  std::unique_ptr<QTemporaryDir> temp_;
};

void TestCommandLineFile::init() {
  temp_ = std::make_unique<QTemporaryDir>();
  QVERIFY(temp_->isValid());
  boxes_ = std::make_unique<BoxCatcher>();
  dialogs_ = std::make_unique<FileDialogAnswers>();
  form_ = std::make_unique<TMainForm>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestCommandLineFile::cleanup() {
  QTest::qWait(20);  // a report still queued shows now
  form_.reset();
  QVERIFY(dialogs_->run_.isEmpty());
  dialogs_.reset();
  ExpectNoOtherBox(*boxes_);
  boxes_.reset();
}

void TestCommandLineFile::OpensTheFileAtStart_data() {
  QTest::addColumn<QString>("name");  // in the test's folder
  QTest::addColumn<QString>("sample");
  QTest::addColumn<bool>("saveEnabled");
  QTest::newRow("a table") << "table-second.hdf"
                           << "table-second.hdf" << true;
  QTest::newRow("no table") << "no-table.hdf"
                            << "no-table.hdf" << false;
  QTest::newRow("a name beyond ASCII") << "Zählung ü.idd"
                                       << "providers.idd" << true;
}

void TestCommandLineFile::OpensTheFileAtStart() {
  QFETCH(QString, name);
  QFETCH(QString, sample);
  QFETCH(bool, saveEnabled);
  const QString path = temp_->filePath(name);
  QVERIFY(QFile::copy(ExamplePath(qPrintable(sample)), path));
  QVERIFY(!SaveButton()->isEnabled());
  form_->OpenCommandLine({path});
  QCOMPARE(SaveButton()->isEnabled(), saveEnabled);
}

void TestCommandLineFile::NameThatCannotBeOpenedIsReported_data() {
  QTest::addColumn<QString>("name");    // in the test's folder
  QTest::addColumn<QString>("reason");  // empty: the one HDFlib gives
  QTest::newRow("missing file") << "missing.hdf"
                                << "cannot open the file: No such file or directory";
  QTest::newRow("not an HDF file") << "text.hdf"
                                   << "";
}

void TestCommandLineFile::NameThatCannotBeOpenedIsReported() {
  QFETCH(QString, name);
  QFETCH(QString, reason);
  const QString path = temp_->filePath(name);
  {
    QFile text(temp_->filePath("text.hdf"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("plain text\n");
  }
  const QString expected =
      reason.isEmpty() ? ReadErrorText(path) : "Cannot read \"" + path + "\": " + reason;
  QVERIFY2(expected.startsWith("Cannot read \"" + path + "\": "), qPrintable(expected));

  form_->OpenCommandLine({path});
  QVERIFY(!SaveButton()->isEnabled());
  QTRY_COMPARE(boxes_->seen_.size(), 1);
  const BoxSeen box = boxes_->seen_.takeFirst();
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.title, TApplication::Title());
  QCOMPARE(box.text, ReportedText(expected));
  QCOMPARE(box.buttonCount, 1);
  QVERIFY(form_->isVisible());

  // The window goes on as at start: the next file opens as usual.
  form_->OpenCommandLine({ExamplePath("table-second.hdf")});
  QVERIFY(SaveButton()->isEnabled());
}

TABLORA_TEST_MAIN(TestCommandLineFile)
#include "test_command_line_file.moc"
