// Renders the main window and both service dialogs on each virtual loader model into PNG files:
//   grab_windows OUTPUT_FOLDER
// Runs without a display (QT_QPA_PLATFORM=offscreen) and without real pauses.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "AppTestRigs.h"
#include "FakePrompter.h"
#include "app/AppIcon.h"
#include "app/MainDialog.h"
#include "calibration/CalibratePositionsDialog.h"
#include "drives/DriveConfigDialog.h"

namespace {

// Events are processed between showing and grabbing so that pending layout and paint work is done
// before the picture is taken. A failed write does not stop the run; it shows in the printed line
// and the return value.
bool Save(QWidget& window, const QString& path) {
  window.show();
  QApplication::processEvents();
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  window.hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setWindowIcon(kestova::AppIcon());
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  bool all_saved = true;
  // The second member of each pair goes into the file names, so the two passes do not overwrite
  // each other: main-4200.png, then main-se3.png.
  for (const auto& [model, name] : {std::pair{kestova::sim::LoaderModel::k4200, "4200"},
                                    std::pair{kestova::sim::LoaderModel::kSe3, "se3"}}) {
    kestova::testing::VirtualRig rig(model);
    kestova::testing::FakePrompter prompter;
    kestova::MainDialog window(rig.Seams(), prompter);
    if (!window.Initialize()) {
      std::fprintf(stderr, "the %s loader was not found\n", name);
      return 1;
    }
    // The compound assignment does not short-circuit: the later windows are still saved after a
    // failure, and one failure keeps the flag false.
    all_saved &= Save(window, folder.filePath(QStringLiteral("main-%1.png").arg(name)));
    {
      // The block ends the dialog before the next one opens and before its parent window goes
      // away.
      kestova::CalibratePositionsDialog dialog(*window.loader(), prompter, &window);
      all_saved &= Save(dialog, folder.filePath(QStringLiteral("offsets-%1.png").arg(name)));
    }
    {
      kestova::DriveConfigDialog dialog(*window.loader(), prompter, &window);
      all_saved &= Save(dialog, folder.filePath(QStringLiteral("drives-%1.png").arg(name)));
    }
  }
  return all_saved ? 0 : 1;
}
