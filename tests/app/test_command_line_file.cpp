// tablora FILE: the window opens the file named on the command line as
// "Open HDF" opens the chosen one, and reports a name that it cannot open.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "TMainForm.h"
#include "app_test_support.h"
#include "tablora/import_table.h"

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
  std::unique_ptr<QTemporaryDir> temp_;
  int dialogsRun_ = 0;
  int beeps_ = 0;
};

void TestCommandLineFile::init() {
  temp_ = std::make_unique<QTemporaryDir>();
  QVERIFY(temp_->isValid());
  boxes_ = std::make_unique<BoxCatcher>();
  form_ = std::make_unique<TMainForm>();
  form_->executeDialog_ = [this](QFileDialog*) {
    ++dialogsRun_;
    return false;
  };
  form_->beep_ = [this] { ++beeps_; };
  dialogsRun_ = 0;
  beeps_ = 0;
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestCommandLineFile::cleanup() {
  QTest::qWait(20);  // a report still queued shows now
  form_.reset();
  ExpectNoOtherBox(*boxes_);
  boxes_.reset();
}

void TestCommandLineFile::OpensTheFileAtStart_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("tableIndex");
  QTest::newRow("HDF file") << "table-second.hdf" << 1;
  QTest::newRow("IDD file") << "providers.idd" << 0;
  QTest::newRow("two tables: the last") << "two-tables.hdf" << 2;
  QTest::newRow("no table") << "no-table.hdf" << -1;
}

void TestCommandLineFile::OpensTheFileAtStart() {
  QFETCH(QString, file);
  QFETCH(int, tableIndex);
  QVERIFY(!SaveButton()->isEnabled());
  form_->OpenCommandLineFile(ExamplePath(qPrintable(file)));
  QCOMPARE(form_->Logic().TableIndexRead(), tableIndex);
  QVERIFY(form_->Logic().HDFHandleRead() > 0);
  QCOMPARE(SaveButton()->isEnabled(), tableIndex != -1);
  QCOMPARE(beeps_, tableIndex != -1 ? 1 : 0);
  QCOMPARE(dialogsRun_, 0);
}

void TestCommandLineFile::NameThatCannotBeOpenedIsReported_data() {
  QTest::addColumn<QString>("name");    // in the test's folder
  QTest::addColumn<QString>("reason");  // empty: the one HDFlib gives
  QTest::newRow("missing file") << "missing.hdf"
                                << "cannot open the file: No such file or directory";
  QTest::newRow("dangling link") << "dangling.hdf"
                                 << "cannot open the file: No such file or directory";
  QTest::newRow("empty name") << ""
                              << "cannot open the file: No such file or directory";
  QTest::newRow("folder") << "folder.hdf"
                          << "cannot open the file: Is a directory";
  QTest::newRow("FIFO") << "fifo.hdf"
                        << "it is not a regular file";
  QTest::newRow("not an HDF file") << "text.hdf"
                                   << "";
  QTest::newRow("damaged HDF file") << "damaged.hdf"
                                    << "";
}

void TestCommandLineFile::NameThatCannotBeOpenedIsReported() {
  QFETCH(QString, name);
  QFETCH(QString, reason);
  const QDir dir(temp_->path());
  QVERIFY(dir.mkpath("folder.hdf"));
  QVERIFY(QFile::link(dir.filePath("gone.hdf"), dir.filePath("dangling.hdf")));
  QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("fifo.hdf")).constData(), 0600), 0);
  {
    QFile text(dir.filePath("text.hdf"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("plain text\n");
    QFile damaged(dir.filePath("damaged.hdf"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    QFile sample(ExamplePath("table-second.hdf"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QByteArray bytes = sample.readAll();
    bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x5A);
    damaged.write(bytes);
  }
  const QString path = name.isEmpty() ? QString() : dir.filePath(name);
  const QString expected =
      reason.isEmpty() ? ReadErrorText(path) : "Cannot read \"" + path + "\": " + reason;
  QVERIFY2(expected.startsWith("Cannot read \"" + path + "\": "), qPrintable(expected));

  form_->OpenCommandLineFile(path);
  QVERIFY(!SaveButton()->isEnabled());
  QCOMPARE(form_->Logic().TableIndexRead(), -1);
  QCOMPARE(beeps_, 0);
  QTRY_COMPARE(boxes_->seen_.size(), 1);
  const BoxSeen box = boxes_->seen_.takeFirst();
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.title, TApplication::Title());
  QCOMPARE(box.text, ReportedText(expected));
  QCOMPARE(box.buttonCount, 1);
  QVERIFY(form_->isVisible());
  QCOMPARE(dialogsRun_, 0);

  // The window goes on as at start: the next file opens as usual.
  form_->OpenCommandLineFile(ExamplePath("table-second.hdf"));
  QVERIFY(SaveButton()->isEnabled());
  QCOMPARE(beeps_, 1);
}

TABLORA_TEST_MAIN(TestCommandLineFile)
#include "test_command_line_file.moc"
