// Renders the main window (and on the 4200 its direct link) and both service dialogs on each
// virtual loader model into PNG files, in the desktop's font (the toolkit's default without one):
//   grab_windows OUTPUT_FOLDER
// Runs without a display (QT_QPA_PLATFORM=offscreen) and without real pauses.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <cstdio>

#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/MainDialog.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/WindowRigs.h"
#include "steps/StepTexts.h"
#include "ui/qt/AppIcon.h"
#include "ui/qt/QtView.h"

namespace {

// Builds a fresh virtual rig and main dialog for each model, wraps the dialogs in Qt windows and
// passes them to one helper that shows, grabs and hides them. The service dialogs work on the
// loader that the main dialog found, so its initialisation must succeed first. A failed save is
// remembered and the remaining pictures are still made; a loader that is not found ends the run at
// once.
bool Save(kestova::QtView& window, const QString& path) {
  window.Open();
  window.show();
  // Lets the pending layout and paint events run before the window is grabbed.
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
  for (const auto& [model, name] :
       {std::pair{&kestova::k4200Model, "4200"}, std::pair{&kestova::kSe3Model, "se3"}}) {
    kestova::testing::VirtualRig rig(*model);
    kestova::testing::FakePrompter prompter;
    kestova::MainDialog logic(rig.Seams(), prompter);
    if (!logic.Initialize()) {
      std::fprintf(stderr, "the %s loader was not found\n", name);
      return 1;
    }
    kestova::QtView window(logic);
    all_saved &= Save(window, folder.filePath(QStringLiteral("main-%1.png").arg(name)));
    if (model == &kestova::k4200Model) {
      // An alignment 7 s into its 15 s wait, as the window shows it: the wait runs in real time.
      window.show();
      window.ShowProgress(kestova::step_text::kAligningPrinthead, std::chrono::milliseconds(15000));
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < 7300) {
        QApplication::processEvents();
        QThread::msleep(20);
      }
      all_saved &= Save(window, folder.filePath(QStringLiteral("main-%1-aligning.png").arg(name)));
      window.HideProgress();
      // The same loader over its direct link, without the robot library.
      kestova::LoaderSeams direct_seams = rig.Seams();
      direct_seams.direct_link = true;
      kestova::MainDialog direct(direct_seams, prompter);
      if (!direct.Initialize()) {
        std::fprintf(stderr, "the %s loader was not found on its direct link\n", name);
        return 1;
      }
      kestova::QtView direct_window(direct);
      all_saved &=
          Save(direct_window, folder.filePath(QStringLiteral("main-%1-direct-link.png").arg(name)));
    }
    {
      kestova::CalibratePositionsDialog offsets(*logic.loader(), prompter);
      kestova::QtView dialog(offsets, &window);
      all_saved &= Save(dialog, folder.filePath(QStringLiteral("offsets-%1.png").arg(name)));
    }
    {
      kestova::DriveConfigDialog drives(*logic.loader(), prompter);
      kestova::QtView dialog(drives, &window);
      all_saved &= Save(dialog, folder.filePath(QStringLiteral("drives-%1.png").arg(name)));
    }
  }
  return all_saved ? 0 : 1;
}
