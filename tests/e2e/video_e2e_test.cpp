// The program run headless: frames, a screenshot of the last one, the shots of every K-th.
#include "run_program.h"

namespace dustup::e2e {
namespace {

TEST(HeadlessRun, WritesTheLastFrameAsA320x240Png) {
  const tRun run = runGame("e2e_shot", "--headless --frames 5 --screenshot s.png");
  // Stops here on failure with the console text, since the picture is worth reading only after a
  // completed run.
  ASSERT_EQ(run.exitCode, 0) << run.console;
  tPicture picture;
  ASSERT_TRUE(readPicture(run.dir / "s.png", picture));
  EXPECT_EQ(picture.width, kScreenW);
  EXPECT_EQ(picture.height, kScreenH);
}

TEST(HeadlessRun, WritesEveryKthFrameAndEscapeFromAScriptQuits) {
  const tRun run = runGame("e2e_shots", "--headless --frames 100 --shots shots --every 2",
                           "# Escape on the fourth frame\n4 down Escape\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  EXPECT_TRUE(fs::exists(run.dir / "shots" / "frame000000.png"));
  EXPECT_TRUE(fs::exists(run.dir / "shots" / "frame000002.png"));
  // With --every 2 the odd frames are skipped, while frame 10 below would be due if the run had
  // gone on to its 100 frames.
  EXPECT_FALSE(fs::exists(run.dir / "shots" / "frame000001.png"));
  EXPECT_FALSE(fs::exists(run.dir / "shots" / "frame000010.png")) << "Escape ended the run early";
}

TEST(HeadlessRun, BadInputScriptIsAUserError) {
  // The bad line is meant for frame 4, but the run has only three, so the error must come from
  // reading the script, not from reaching that frame.
  const tRun run = runGame("e2e_badscript", "--headless --frames 3", "4 press Escape\n");
  EXPECT_EQ(run.exitCode, 2) << run.console;
}

}  // namespace
}  // namespace dustup::e2e
