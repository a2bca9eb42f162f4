/*
 * Drives the drive configuration dialog through its own widgets and checks what comes out at the
 * far side: calls recorded by a fake robot library, boxes recorded by a fake prompter, and values
 * left in a temporary registry. A test prepares the library and the registry first, then connects
 * a loader, builds the dialog on it, sets combo boxes and clicks a button found by its numeric id.
 * The fixtures are rebuilt before every test and data row, so recorded calls and registry values
 * never carry over. The dialog is never shown or executed; clicks run its handlers directly and
 * result() tells how it closed.
 */
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "AppTestRigs.h"
#include "FakePrompter.h"
#include "drives/DriveConfigDialog.h"
#include "platform/RegistryKey.h"
#include "platform/posix/RegistryStore.h"

namespace kestova::testing {
namespace {

constexpr RobotLibResult kLibraryFault = 0x20000007;

// The last path component equals the model name the data rows give to the fake library. These two
// paths are written under kCurrentUser as the source of the copy.
constexpr wchar_t kSe3Key[] = L"Software\\Kestova\\RobotLib\\Kestova SE-3";
constexpr wchar_t k4200Key[] = L"Software\\Kestova\\RobotLib\\Kestova 4200 Series";
// Same paths below .DEFAULT, which are opened under kUsers as the target of the copy.
constexpr wchar_t kDefaultSe3Key[] = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova SE-3";
constexpr wchar_t kDefault4200Key[] = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova 4200 Series";

QComboBox* Location(const QWidget& dialog, int row) {
  return FindControl<QComboBox>(dialog, DriveConfigDialog::LocationId(row));
}

QStringList Choices(const QComboBox* box) {
  QStringList choices;
  for (int i = 0; i < box->count(); ++i) choices << box->itemText(i);
  return choices;
}

// (drive handle, position) of every assignment, in order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Assignments(const FakeRobotLibrary& library) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> assignments;
  for (const auto& call : library.calls) {
    // Other library calls, such as the tray moves, land in the same list and are skipped.
    // Arguments 1 and 3 are the drive handle and the position; at() throws if a recorded call has
    // fewer than four arguments.
    if (call.function == "SetRoboticDrive")
      assignments.push_back({call.args.at(1), call.args.at(3)});
  }
  return assignments;
}

// A failed QVERIFY returns from this helper only: the calling test is marked as failed but runs
// on.
void WriteString(RegistryRoot root, const wchar_t* path, const wchar_t* name,
                 const std::wstring& value) {
  RegistryKey key(root, path, RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  QVERIFY(key.IsOpen());
  QVERIFY(key.WriteString(name, value));
}

// The stored value itself: an empty REG_SZ and a missing value read alike through RegistryKey.
std::optional<posix::StoredValue> Stored(RegistryRoot root, const wchar_t* path,
                                         const wchar_t* name) {
  const auto store = posix::LoadStore(root);
  if (!store) return std::nullopt;
  // The maps are searched with folded names, so the path is normalized and folded before the
  // lookup, and the value name is folded too. A missing store, key or value each ends in nullopt.
  const auto key = store->keys.find(posix::FoldCase(posix::NormalizeKeyPath(path)));
  if (key == store->keys.end()) return std::nullopt;
  const auto value = key->second.values.find(posix::FoldCase(name));
  if (value == key->second.values.end()) return std::nullopt;
  return value->second;
}

}  // namespace

// Qt Test runs the private slots as tests, except init, which runs before each test and each data
// row, and the _data slots, which supply the rows for the slot of the same name.
class DriveConfigDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    rig_ = std::make_unique<FakeRig>();
    // The order here is the row order in the dialog: drives[0] belongs to row 0. The lower-case e
    // is deliberate, as the label test expects it back as "E:".
    rig_->library.drives = {FakeRig::Drive(L'e', L"Recorder A", 0),
                            FakeRig::Drive(L'F', L"Recorder B", 1)};
    // Drops recorded messages and scripted answers. With no script, an OK box is answered kOk, so
    // a test that provokes warnings does not have to queue answers.
    prompter_ = FakePrompter();
    registry_ = std::make_unique<TemporaryRegistry>();
  }

  void RowsShowTheDrivesWithTheModelsChoices_data() {
    QTest::addColumn<QString>("model_name");
    QTest::addColumn<QStringList>("choices");
    QTest::newRow("two-bin") << "Kestova 4200 Series"
                             << QStringList{"Non Robotic", "Robotic Top", "Robotic Bottom"};
    QTest::newRow("single-bin") << "Kestova SE-3" << QStringList{"Non Robotic", "Robotic"};
  }
  void RowsShowTheDrivesWithTheModelsChoices() {
    QFETCH(QString, model_name);
    QFETCH(QStringList, choices);
    rig_->library.model_name = model_name.toStdWString();
    auto loader = rig_->Connect();
    DriveConfigDialog dialog(*loader, prompter_);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Kestova Drive Configurator"));
    // The letter comes upper-case whatever the library reports.
    QCOMPARE(Label(dialog, 1005)->text(), QStringLiteral("E: Recorder A"));
    QCOMPARE(Label(dialog, 1008)->text(), QStringLiteral("F: Recorder B"));
    // isHidden() is used because isVisible() would be false for every control while the dialog
    // itself has not been shown. With two drives, rows 0 and 1 are present and the remaining ones
    // must be hidden.
    for (int row = 0; row < DriveConfigDialog::kRowCount; ++row) {
      const bool shown = row < 2;
      QCOMPARE(!Label(dialog, DriveConfigDialog::LabelId(row))->isHidden(), shown);
      QCOMPARE(!Location(dialog, row)->isHidden(), shown);
      QCOMPARE(!Button(dialog, DriveConfigDialog::TrayButtonId(row))->isHidden(), shown);
      if (!shown) continue;
      QCOMPARE(Choices(Location(dialog, row)), choices);
      // Index 0 is "Non Robotic", so a row nobody touches leads to no assignment on OK.
      QCOMPARE(Location(dialog, row)->currentIndex(), 0);
    }
  }

  void TrayButtonOpensThenClosesItsDrive() {
    auto loader = rig_->Connect();
    DriveConfigDialog dialog(*loader, prompter_);
    // Connecting and building the dialog may already have recorded calls; clearing them leaves
    // only what the click causes.
    rig_->library.calls.clear();
    // Id 1010 is the tray button of row 1, hence the handle of drives[1] below. One click must
    // give two calls on that handle, with 0 and then 1 as second argument.
    Button(dialog, 1010)->click();
    QCOMPARE(rig_->library.calls.size(), std::size_t{2});
    const std::uint32_t handle_f = rig_->library.drives[1].handle;
    QCOMPARE(rig_->library.calls[0].args, (std::vector<std::uint32_t>{handle_f, 0}));
    QCOMPARE(rig_->library.calls[1].args, (std::vector<std::uint32_t>{handle_f, 1}));
    QVERIFY(prompter_.messages.empty());
  }

  // Both rows on the same place are sent, in row order; a failure is shown and the next row still
  // follows.
  void OkAssignsInRowOrderAndReportsFailures() {
    auto loader = rig_->Connect();
    DriveConfigDialog dialog(*loader, prompter_);
    Location(dialog, 0)->setCurrentIndex(1);
    Location(dialog, 1)->setCurrentIndex(1);
    // Makes each assignment fail with a code whose text is registered on the next line, so the
    // warning can be checked down to its wording.
    rig_->library.set_robotic_result = kLibraryFault;
    rig_->library.error_texts[kLibraryFault] = L"Drive is busy";
    Button(dialog, 1)->click();
    const auto handle_e = rig_->library.drives[0].handle;
    const auto handle_f = rig_->library.drives[1].handle;
    // Choice 1 becomes position 0 for both rows; the clash is not filtered out, and the first
    // failure does not stop the second call.
    QCOMPARE(Assignments(rig_->library),
             (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{handle_e, 0}, {handle_f, 0}}));
    QCOMPARE(prompter_.messages.size(), std::size_t{2});
    QCOMPARE(prompter_.messages[0].text, std::wstring(L"Set Robotic Drive failed - Drive is busy"));
    QCOMPARE(prompter_.messages[0].caption, std::wstring(L"Kestova Utilities"));
    QCOMPARE(prompter_.messages[0].buttons, Prompter::Buttons::kOk);
    QCOMPARE(prompter_.messages[0].icon, Prompter::Icon::kWarning);
    // Failed assignments do not keep the dialog open: it still closes as accepted.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  // The position is the choice less one: choice 2, "Robotic Bottom", gives 1. Choice 0 and a
  // cleared combo box, index -1, both mean that no call is made.
  void ChoicesMapToPositions_data() {
    QTest::addColumn<QString>("model_name");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("position");  // -1: no assignment
    QTest::newRow("non robotic") << "Kestova 4200 Series" << 0 << -1;
    QTest::newRow("top") << "Kestova 4200 Series" << 1 << 0;
    QTest::newRow("bottom") << "Kestova 4200 Series" << 2 << 1;
    QTest::newRow("single-bin robotic") << "Kestova SE-3" << 1 << 0;
    QTest::newRow("no selection") << "Kestova 4200 Series" << -1 << -1;
  }
  void ChoicesMapToPositions() {
    QFETCH(QString, model_name);
    QFETCH(int, choice);
    QFETCH(int, position);
    rig_->library.model_name = model_name.toStdWString();
    auto loader = rig_->Connect();
    DriveConfigDialog dialog(*loader, prompter_);
    // Only row 1 is changed. Row 0 stays on index 0, so the list must hold exactly one entry, with
    // the second drive's handle.
    Location(dialog, 1)->setCurrentIndex(choice);
    Button(dialog, 1)->click();
    const auto assignments = Assignments(rig_->library);
    if (position < 0) {
      QVERIFY(assignments.empty());
    } else {
      QCOMPARE(assignments, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                {rig_->library.drives[1].handle, std::uint32_t(position)}}));
    }
  }

  void CancelAssignsAndCopiesNothing() {
    // Without a source value there would be nothing to copy, and the missing target key would
    // prove nothing about Cancel.
    WriteString(RegistryRoot::kCurrentUser, kSe3Key, L"Drive00", L"E:");
    auto loader = rig_->Connect();
    DriveConfigDialog dialog(*loader, prompter_);
    Location(dialog, 0)->setCurrentIndex(1);
    Button(dialog, 2)->click();
    QVERIFY(Assignments(rig_->library).empty());
    RegistryKey copied(RegistryRoot::kUsers, kDefaultSe3Key, RegistryKey::KeyModeRead);
    QVERIFY(!copied.IsOpen());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  // Only five rows exist: a sixth drive gets none and is never assigned.
  void DrivesBeyondTheFifthGetNoRow() {
    rig_->library.drives.clear();
    for (wchar_t letter = L'D'; letter <= L'I'; ++letter) {
      rig_->library.drives.push_back(FakeRig::Drive(letter, L"Recorder"));
    }
    auto loader = rig_->Connect();
    // The loader reports all six, so the limit of five comes from the dialog.
    QCOMPARE(loader->GetDriveCount(), 6u);
    DriveConfigDialog dialog(*loader, prompter_);
    for (int row = 0; row < DriveConfigDialog::kRowCount; ++row) {
      QVERIFY(!Location(dialog, row)->isHidden());
      Location(dialog, row)->setCurrentIndex(1);
    }
    Button(dialog, 1)->click();
    QCOMPARE(Assignments(rig_->library).size(), std::size_t{5});
  }

  void NoDrivesShowNoRowsAndStillCopy() {
    rig_->library.drives.clear();
    WriteString(RegistryRoot::kCurrentUser, kSe3Key, L"Drive00", L"E:");
    auto loader = rig_->Connect();
    DriveConfigDialog dialog(*loader, prompter_);
    for (int row = 0; row < DriveConfigDialog::kRowCount; ++row) {
      QVERIFY(Location(dialog, row)->isHidden());
    }
    // The registry copy on OK does not depend on any drive being connected.
    Button(dialog, 1)->click();
    RegistryKey copied(RegistryRoot::kUsers, kDefaultSe3Key, RegistryKey::KeyModeRead);
    QCOMPARE(copied.ReadString(L"Drive00"), std::wstring(L"E:"));
  }

  // The copy rules per model key: what the current user holds decides what the default user
  // receives.
  void OkCopiesDriveValuesToTheDefaultUser_data() {
    // The SE-3 key is copied only if its Drive00 holds text. The 4200 key is copied as soon as one
    // of its two values is set, and the other is then written as an empty string: with only
    // Drive01 = "G:", the target gets Drive00 = "" and Drive01 = "G:".
    QTest::addColumn<QString>("se3_drive0");  // "-": value absent
    QTest::addColumn<QString>("drive0_4200");
    QTest::addColumn<QString>("drive1_4200");
    QTest::addColumn<bool>("se3_written");
    QTest::addColumn<bool>("k4200_written");
    QTest::newRow("all set") << "E:"
                             << "F:"
                             << "G:" << true << true;
    QTest::newRow("4200 Drive01 missing") << "-"
                                          << "F:"
                                          << "-" << false << true;
    QTest::newRow("4200 only Drive01") << "-"
                                       << "-"
                                       << "G:" << false << true;
    QTest::newRow("empty SE-3 value") << ""
                                      << "-"
                                      << "-" << false << false;
    QTest::newRow("nothing") << "-"
                             << "-"
                             << "-" << false << false;
  }
  void OkCopiesDriveValuesToTheDefaultUser() {
    QFETCH(QString, se3_drive0);
    QFETCH(QString, drive0_4200);
    QFETCH(QString, drive1_4200);
    QFETCH(bool, se3_written);
    QFETCH(bool, k4200_written);
    // "-" skips the write, so the value is truly absent, while an empty cell is stored as an empty
    // string.
    auto store = [](const wchar_t* key, const wchar_t* name, const QString& value) {
      if (value != "-") WriteString(RegistryRoot::kCurrentUser, key, name, value.toStdWString());
    };
    store(kSe3Key, L"Drive00", se3_drive0);
    store(k4200Key, L"Drive00", drive0_4200);
    store(k4200Key, L"Drive01", drive1_4200);
    auto loader = rig_->Connect();
    DriveConfigDialog dialog(*loader, prompter_);
    Button(dialog, 1)->click();

    // An absent value reads back as an empty string, so "-" is turned into one for the comparison.
    auto plain = [](const QString& value) {
      return value == "-" ? std::wstring() : value.toStdWString();
    };
    RegistryKey se3(RegistryRoot::kUsers, kDefaultSe3Key, RegistryKey::KeyModeRead);
    // When nothing qualifies, the target key must not even be created.
    QCOMPARE(se3.IsOpen(), se3_written);
    if (se3_written) QCOMPARE(se3.ReadString(L"Drive00"), plain(se3_drive0));
    RegistryKey k4200(RegistryRoot::kUsers, kDefault4200Key, RegistryKey::KeyModeRead);
    QCOMPARE(k4200.IsOpen(), k4200_written);
    if (k4200_written) {
      QCOMPARE(k4200.ReadString(L"Drive00"), plain(drive0_4200));
      QCOMPARE(k4200.ReadString(L"Drive01"), plain(drive1_4200));
      // Both are written as strings, also the one that was missing.
      for (const wchar_t* name : {L"Drive00", L"Drive01"}) {
        const auto value = Stored(RegistryRoot::kUsers, kDefault4200Key, name);
        // Returns from the test before value is dereferenced below.
        QVERIFY(value.has_value());
        QCOMPARE(value->type, std::uint32_t{kRegSz});
      }
    }
  }

 private:
  std::unique_ptr<FakeRig> rig_;
  FakePrompter prompter_;
  // Held only for its lifetime: tests reach the registry through RegistryKey and Stored, not
  // through this member.
  std::unique_ptr<TemporaryRegistry> registry_;
};

}  // namespace kestova::testing

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below for
// the meta-object to be built.
QTEST_MAIN(kestova::testing::DriveConfigDialogTest)
#include "DriveConfigDialogTest.moc"
