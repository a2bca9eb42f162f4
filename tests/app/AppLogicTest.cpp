/*
 * Checks the application's logic that needs no open dialog: command-line parsing, firmware folder
 * paths, dialog-unit scaling, offset ranges and the choice of a drive by location. Most tests are
 * table-driven: a `_data` slot fills rows, and the slot of the same name runs once for each row
 * and fetches its columns. Only the drive test needs a loader, which it gets from a FakeRig with
 * scripted drives. The tests share no state, so they can run in any order.
 */
#include <QFont>
#include <QFontMetrics>
#include <QTest>

#include "AppTestRigs.h"
#include "app/CommandLine.h"
#include "app/DialogTemplate.h"
#include "app/FirmwareFolder.h"
#include "calibration/CalibratePositionsDialog.h"
#include "calibration/OffsetRange.h"

namespace kestova::testing {

// The private slots are what Qt Test runs, found through the generated meta-object code that the
// .moc include at the end brings in.
class AppLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void CommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("model");  // -1 none, 0 4200, 1 se3
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("trace");
    QTest::newRow("none") << QStringList{} << true << -1 << ""
                          << "";
    QTest::newRow("4200") << QStringList{"--virtual-loader", "4200"} << true << 0 << ""
                          << "";
    QTest::newRow("se3 traced") << QStringList{"--virtual-loader", "se3", "--trace", "t.txt"}
                                << true << 1 << ""
                                << "t.txt";
    QTest::newRow("library") << QStringList{"--robot-library", "/opt/lib.so"} << true << -1
                             << "/opt/lib.so"
                             << "";
    // An option meant for the toolkit is accepted and leaves the program's own options unset.
    QTest::newRow("toolkit option") << QStringList{"-platform", "offscreen"} << true << -1 << ""
                                    << "";
    QTest::newRow("unknown model") << QStringList{"--virtual-loader", "4300"} << false << -1 << ""
                                   << "";
    QTest::newRow("missing value") << QStringList{"--robot-library"} << false << -1 << ""
                                   << "";
    QTest::newRow("unknown option") << QStringList{"--fast"} << false << -1 << ""
                                    << "";
    // Each option is valid alone; this row shows that the two together are refused.
    QTest::newRow("both bindings")
        << QStringList{"--virtual-loader", "4200", "--robot-library", "x.so"} << false << -1 << ""
        << "";
  }
  void CommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(int, model);
    QFETCH(QString, library);
    QFETCH(QString, trace);
    std::vector<std::string> list;
    for (const QString& argument : arguments) list.push_back(argument.toStdString());
    const CommandLineResult result = ParseCommandLine(list);
    QCOMPARE(result.options.has_value(), accepted);
    // A refusal must carry a message of one line. The function returns here because `options`
    // holds nothing to compare.
    if (!accepted) {
      QVERIFY(!result.error.empty());
      QVERIFY(result.error.find('\n') == std::string::npos);
      return;
    }
    // The -1 rows expect no model at all, so the comparison below is made only when a model is
    // there to dereference.
    QCOMPARE(result.options->virtual_model.has_value(), model >= 0);
    if (model >= 0) {
      // Both sides are booleans: for se3 true must equal true, for 4200 (model 0) false must equal
      // false.
      QCOMPARE(*result.options->virtual_model == CommandLineOptions::VirtualModel::kSe3,
               model == 1);
    }
    QCOMPARE(QString::fromStdString(result.options->robot_library), library);
    QCOMPARE(QString::fromStdString(result.options->trace_file), trace);
  }

  void FolderOfPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("file in folder") << "/home/op/fw/K42.fzp"
                                    << "/home/op/fw/";
    // Without a separator the whole text comes back, not an empty folder.
    QTest::newRow("no separator") << "K42.fzp"
                                  << "K42.fzp";
    QTest::newRow("root") << "/K42.fzp"
                          << "/";
  }
  void FolderOfPath() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    // The namespace is spelled out because inside this slot the plain name means the slot itself.
    QCOMPARE(QString::fromStdWString(kestova::FolderOfPath(path.toStdWString(), L'/')), folder);
    // The Windows form keeps everything up to the last backslash.
    QCOMPARE(kestova::FolderOfPath(L"C:\\fw\\new\\K42.fzp", L'\\'), std::wstring(L"C:\\fw\\new\\"));
  }

  void DefaultFolderEndsWithSeparator() {
    const std::wstring folder = DefaultFirmwareFolder();
    QVERIFY(!folder.empty());
    QCOMPARE(folder.back(), FolderSeparator());
  }

  // x scales by a quarter of the average character width, y by an eighth of the font height.
  void DialogUnitsFollowTheFont() {
    QFont font = DialogFont();
    // Two sizes show that the scale comes from the metrics passed in and not from a fixed font.
    for (int points : {8, 16}) {
      font.setPointSize(points);
      const QFontMetrics metrics(font);
      // By the rule above, 8 vertical units make one font height and 16 make two, while 4
      // horizontal units make one average character width and 40 make ten.
      const QRect small = DialogUnitsToPixels(metrics, 4, 8, 40, 16);
      QCOMPARE(small.y(), metrics.height());
      QCOMPARE(small.height(), 2 * metrics.height());
      // The horizontal scale is checked as a ratio, 40 units against 4, so no average width has to
      // be worked out here.
      QCOMPARE(small.width(), 10 * small.x());
      QVERIFY(small.x() > 0);
    }
    // The same 100 units are measured at both sizes, and the larger font must give the wider
    // result.
    font.setPointSize(8);
    const int narrow = DialogUnitsToPixels(QFontMetrics(font), 0, 0, 100, 0).width();
    font.setPointSize(16);
    QVERIFY(DialogUnitsToPixels(QFontMetrics(font), 0, 0, 100, 0).width() > narrow);
  }

  void ReportableRanges_data() {
    QTest::addColumn<bool>("single_bin");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // With `single_bin` false, all five positions have the signed byte range.
    for (int position : {0, 1, 2, 3, 4}) {
      QTest::addRow("4200 position %d", position) << false << position << -128 << 127;
    }
    // With `single_bin` true, the right bin stays signed and the other listed positions are
    // unsigned. Position 1 has no row here.
    QTest::newRow("se3 right bin") << true << 0 << -128 << 127;
    QTest::newRow("se3 printer") << true << 2 << 0 << 255;
    QTest::newRow("se3 recorder") << true << 3 << 0 << 255;
    QTest::newRow("se3 pick depth") << true << 4 << 0 << 255;
  }
  void ReportableRanges() {
    QFETCH(bool, single_bin);
    QFETCH(int, position);
    QFETCH(int, low);
    QFETCH(int, high);
    const OffsetRange range =
        ReportableOffsetRange(single_bin, static_cast<LoaderPosition>(position));
    QCOMPARE(range.low, low);
    QCOMPARE(range.high, high);
  }

  // Only the first two drive records count; with neither at the place, drive 0.
  void DriveIndexAtLocation_data() {
    QTest::addColumn<QList<int>>("positions");  // robotic position of each drive
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("index");
    QTest::newRow("top at 0") << QList<int>{0, 1} << 0 << 0;
    QTest::newRow("top at 1") << QList<int>{1, 0} << 0 << 1;
    QTest::newRow("bottom at 1") << QList<int>{0, 1} << 1 << 1;
    // When both drives match, the first one wins.
    QTest::newRow("both top") << QList<int>{0, 0} << 0 << 0;
    QTest::newRow("none top") << QList<int>{1, 1} << 0 << 0;
    // The match at index 2 is beyond the two records looked at, so the result falls back to 0.
    QTest::newRow("top only at 2") << QList<int>{1, 1, 0} << 0 << 0;
  }
  void DriveIndexAtLocation() {
    QFETCH(QList<int>, positions);
    QFETCH(int, location);
    QFETCH(int, index);
    FakeRig rig;
    // The letters run on from D, which gives each scripted drive a handle of its own.
    wchar_t letter = L'D';
    for (int position : positions) {
      rig.library.drives.push_back(FakeRig::Drive(letter++, L"Recorder", position));
    }
    // The drives are scripted before this call because it detects the loader and refreshes its
    // information.
    auto loader = rig.Connect();
    QVERIFY(loader != nullptr);
    QCOMPARE(kestova::DriveIndexAtLocation(*loader, static_cast<std::uint32_t>(location)), index);
  }
};

}  // namespace kestova::testing

// The font tests need a Qt application object, which this macro creates before it runs the slots.
QTEST_MAIN(kestova::testing::AppLogicTest)
#include "AppLogicTest.moc"
