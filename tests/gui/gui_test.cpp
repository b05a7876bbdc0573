#include "gui/gui.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/sound.h"
#include "foundation/debug.h"
#include "gui/gui_label.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/pc.h"

namespace dustup {
namespace {

// A font whose every printable glyph is a 4 x 6 white block advancing 5 pixels.
std::unique_ptr<tFont> blockFont() {
  auto font = std::make_unique<tFont>();
  font->page = std::make_unique<tPage>(4, 6, false);
  font->page->Fill(colorWhite());
  for (int c = 32; c < 127; ++c) font->glyphs[size_t(c)] = tGlyph{c, 0, 0, 4, 6, 0, 0, 5};
  font->glyphs[' '].width = 0;
  font->lineHeight = 6;
  return font;
}

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initInputModule();
    initMixer();
    font = blockFont();
    SetDefaultFont(font.get());
    initGui();
    guiSwitches() = tGuiSwitches{};
  }
  void TearDown() override {
    closeGui();
    SetDefaultFont(nullptr);
    closeMixer();
    closeInputModule();
  }
  // One frame of mouse input: the previous frame's values move back, as the input update does.
  void mouse(int32_t x, int32_t y, bool left) {
    tInput& in = GetInput();
    in.previousX = in.x;
    in.previousY = in.y;
    in.previousLeft = in.left;
    in.x = x;
    in.y = y;
    in.left = left;
  }
  std::unique_ptr<tFont> font;
};

struct HookLog {
  std::vector<std::string> calls;
  tHookProc record(const std::string& tag) {
    return [this, tag](tGuiComponent*, const std::string& msg, const tHookArgs& args) {
      std::string entry = tag + ":" + msg;
      for (int32_t a : args) entry += "," + std::to_string(a);
      calls.push_back(entry);
    };
  }
};

bool channelPlays(const tSound* sound) {
  for (auto& ch : soundMixer()->channels)
    if (ch->sound == sound) return true;
  return false;
}

TEST_F(GuiTest, PressCycleFiresHooksAndSoundsAndLeavingCancels) {
  tGuiContainer root;
  auto* button = root.Add(std::make_unique<tGuiComponent>());
  button->interactive = true;
  button->SetBounds(Rect(10, 10, 20, 20));
  auto style = Clone(*button->style);
  tSound down(sf16Mono, "down", 100), up(sf16Mono, "up", 100);
  style->sounds.set("clickdown", &down);
  style->sounds.set("clickup", &up);
  button->AdoptStyle(std::move(style));
  HookLog log;
  button->AttachHook("mousedown", log.record("b"));
  button->AttachHook("mouseclick", log.record("b"));

  mouse(15, 15, true);
  root.Update(0.01f);
  EXPECT_TRUE(button->pressed);
  EXPECT_EQ(button->GetState(), gsPressed);
  EXPECT_TRUE(channelPlays(&down));
  EXPECT_FALSE(channelPlays(&up));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b:mousedown"}));

  mouse(16, 16, true);  // held: no second press
  root.Update(0.01f);
  EXPECT_EQ(log.calls.size(), 1u);

  mouse(16, 16, false);
  root.Update(0.01f);
  EXPECT_FALSE(button->pressed);
  EXPECT_TRUE(channelPlays(&up));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b:mousedown", "b:mouseclick"}));

  // A press that ends outside gives neither click nor clickup sound.
  for (auto& ch : soundMixer()->channels) ch->reset();
  log.calls.clear();
  mouse(15, 15, true);
  root.Update(0.01f);
  mouse(50, 50, true);
  root.Update(0.01f);
  EXPECT_FALSE(button->pressed);
  mouse(50, 50, false);
  root.Update(0.01f);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b:mousedown"}));
  EXPECT_FALSE(channelPlays(&up));
}

TEST_F(GuiTest, DisabledComponentKeepsPressedAndIsSkipped) {
  tGuiContainer root;
  auto* c = root.Add(std::make_unique<tGuiComponent>());
  c->interactive = true;
  c->SetBounds(Rect(0, 0, 20, 20));
  HookLog log;
  c->AttachHook("ping", log.record("c"));
  c->pressed = true;
  c->hover = true;
  c->enabled = false;
  mouse(5, 5, false);
  c->Update(0.01f);
  EXPECT_FALSE(c->hover);
  EXPECT_TRUE(c->pressed);
  EXPECT_EQ(c->lastState, gsNormal);  // state not recorded while disabled
  root.FireHook("ping");
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(GuiTest, HooksFireEveryLowerCaseMatchInOrder) {
  tGuiComponent c;
  HookLog log;
  c.AttachHook("tick", log.record("first"));
  c.AttachHook("Tick", log.record("capital"));
  c.AttachHook("tock", log.record("other"));
  c.AttachHook("tick", log.record("second"));
  c.FireHook("TICK", {7});
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first:tick,7", "second:tick,7"}));
}

// A handler that attaches hooks to its own component grows the arrays being walked: the walk
// covers the hooks there were when the fire began, and the new ones fire next time.
TEST_F(GuiTest, HookAttachingHooksToItsOwnComponent) {
  tGuiComponent c;
  HookLog log;
  c.AttachHook("go", [&](tGuiComponent* sender, const std::string& msg, const tHookArgs&) {
    log.calls.push_back("first:" + msg);
    for (int i = 0; i < 64; i++) sender->AttachHook(i == 0 ? "go" : "other", log.record("late"));
  });
  c.AttachHook("go", log.record("second"));
  c.FireHook("go");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first:go", "second:go"}));
  log.calls.clear();
  c.hookHandlers[0] = log.record("first");
  c.FireHook("go");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first:go", "second:go", "late:go"}));
}

TEST_F(GuiTest, BroadcastRunsOverACopyOfTheChildren) {
  tGuiContainer root;
  HookLog log;
  auto* first = root.Add(std::make_unique<tGuiComponent>());
  first->AttachHook("go", [&](tGuiComponent*, const std::string&, const tHookArgs&) {
    log.calls.push_back("first");
    auto late = std::make_unique<tGuiComponent>();
    late->AttachHook("go", log.record("late"));
    root.AddChild(std::move(late));
  });
  root.AttachHook("go", log.record("root"));
  root.FireHook("go");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"root:go", "first"}));
  log.calls.clear();
  first->hookNames.clear();
  first->hookHandlers.clear();
  root.FireHook("go");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"root:go", "late:go"}));
}

// The root reads the BIOS key buffer: the key is the word's high byte (the scan code, not the
// character), each one goes to the children's KeyPress first and then to the "onkeypress" hook.
struct tKeyRecorder : tGuiComponent {
  explicit tKeyRecorder(std::vector<std::string>& calls) : calls(calls) {}
  void KeyPress(uint16_t key) override { calls.push_back("child:" + std::to_string(key)); }
  std::vector<std::string>& calls;
};

TEST_F(GuiTest, RootTurnsEachKeyEventIntoKeyPressThenTheHook) {
  platform::resetPC();
  initKeyboardModule();
  SetKeyboardChain(true);
  InitKeyboard();
  for (uint16_t scan : {0x1E, 0x30}) {  // "a" (0x1E61), "b" (0x3062)
    platform::keyEvent(scan, true);
    platform::keyEvent(scan, false);
  }
  tGui root;
  HookLog log;
  root.Add(std::make_unique<tKeyRecorder>(log.calls));
  root.AttachHook("onkeypress", log.record("hook"));
  root.Update(0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"child:30", "hook:onkeypress,30", "child:48", "hook:onkeypress,48"}));
  log.calls.clear();
  root.Update(0);
  EXPECT_TRUE(log.calls.empty()) << "the buffer was drained";
  closeKeyboardModule();
}

// A style's panel is the one of the component's state, or its "default" one.
TEST_F(GuiTest, SpritePanelByStateWithTheDefaultFallback) {
  tPage sheet(8, 8, true);
  tSprite byDefault(&sheet), highlighted(&sheet), pressed(&sheet), pinned(&sheet);
  tGuiComponent c;
  auto style = Clone(*c.style);
  style->sprites = tStringMap<tSprite>{};
  c.AdoptStyle(std::move(style));
  c.interactive = true;
  EXPECT_EQ(c.GetSprite(), nullptr) << "no panels: the plain background";
  c.style->sprites.set("default", &byDefault);
  c.style->sprites.set("highlighted", &highlighted);
  c.style->sprites.set("pressed", &pressed);
  EXPECT_EQ(c.GetSprite(), &byDefault) << "normal has no panel of its own";
  c.hover = true;
  EXPECT_EQ(c.GetSprite(), &highlighted);
  c.pressed = true;
  EXPECT_EQ(c.GetSprite(), &pressed);
  c.enabled = false;
  EXPECT_EQ(c.GetSprite(), &byDefault) << "disabled has no panel of its own";
  c.spriteOverride = &pinned;
  EXPECT_EQ(c.GetSprite(), &pinned);
}

TEST_F(GuiTest, SetSizeFiresOnResizeOnlyOnChangeAndRealignsChildren) {
  tGuiContainer parent;
  HookLog log;
  parent.AttachHook("onresize", log.record("p"));
  auto* child = parent.Add(std::make_unique<tGuiComponent>());
  child->alignMode = 1;
  parent.SetSize(100, 100);  // already the container's size
  EXPECT_TRUE(log.calls.empty());
  parent.SetSize(100, 50);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"p:onresize,100,50"}));
  EXPECT_EQ(child->pos, (tPoint{0, 0}));
  EXPECT_EQ(child->size, (tPoint{99, 49}));
}

TEST_F(GuiTest, DirtyPropagatesOnlyWithWatchChildren) {
  tGuiContainer root;
  auto* inner = root.Add(std::make_unique<tGuiContainer>());
  auto* leaf = inner->Add(std::make_unique<tGuiComponent>());
  root.dirty = inner->dirty = leaf->dirty = false;
  leaf->SetText("changed");
  EXPECT_TRUE(leaf->IsDirty());
  EXPECT_FALSE(root.IsDirty());
  root.watchChildren = true;  // the inner container counts through its own children
  EXPECT_TRUE(root.IsDirty());
  leaf->visible = false;
  EXPECT_FALSE(root.IsDirty());
  leaf->visible = true;
  inner->enabled = false;
  EXPECT_FALSE(root.IsDirty());
  // The same text does not make a clean component dirty.
  leaf->dirty = false;
  leaf->SetText("changed");
  EXPECT_FALSE(leaf->IsDirty());
}

class GuiDrawTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    page = std::make_unique<tPage>(48, 48, false);
    page->Fill(blue);
  }
  tView view() { return MakeView(*page, dmBlend); }
  std::unique_ptr<tPage> page;
  const tColor blue = RGBA(0, 0, 255, 255);
  const tColor red = RGBA(255, 0, 0, 255);
};

TEST_F(GuiDrawTest, ChildrenDrawInsideTheClientAreaAtTheirOrigin) {
  guiSwitches().cachePages = false;
  tGuiContainer box;
  auto style = Clone(*box.style);
  style->border = tBorder{2, 2, 2, 2};
  box.AdoptStyle(std::move(style));
  box.background = colorTransparent();
  box.SetBounds(Rect(5, 5, 20, 20));
  auto* child = box.Add(std::make_unique<tGuiComponent>());
  child->SetBounds(Rect(0, 0, 100, 100));  // larger than the client area: clipped
  child->background = red;
  box.Draw(view());
  // Client area in page coordinates: (7, 7) .. (22, 22). The child's outline is its first pixel
  // row and column, so look one pixel in.
  EXPECT_EQ(page->GetPixel(6, 10), blue);
  EXPECT_EQ(page->GetPixel(10, 6), blue);
  EXPECT_EQ(page->GetPixel(8, 8), red);
  EXPECT_EQ(page->GetPixel(22, 22), red);
  EXPECT_EQ(page->GetPixel(23, 22), blue);
  EXPECT_EQ(page->GetPixel(22, 23), blue);
}

// Containers inside containers, with borders of four different widths: each child's origin is
// its parent's client corner, and each draws clipped to its own parent's client area.
TEST_F(GuiDrawTest, NestedBorderedContainersPlaceAndClipTheirChildren) {
  guiSwitches().cachePages = false;
  auto bordered = [](tGuiContainer& c, tBorder border) {
    auto style = Clone(*c.style);
    style->border = border;
    c.AdoptStyle(std::move(style));
    c.background = colorTransparent();
  };
  tGuiContainer outer;
  bordered(outer, tBorder{1, 3, 4, 2});  // top, left, bottom, right
  outer.SetBounds(Rect(5, 5, 30, 30));
  auto* inner = outer.Add(std::make_unique<tGuiContainer>());
  bordered(*inner, tBorder{2, 1, 3, 4});
  inner->SetBounds(Rect(2, 1, 16, 14));
  auto* child = inner->Add(std::make_unique<tGuiComponent>());
  child->SetBounds(Rect(0, 0, 100, 100));
  child->background = red;
  EXPECT_TRUE(outer.ClientRect() == Rect(3, 1, 25, 25));
  EXPECT_TRUE(inner->ClientRect() == Rect(1, 2, 11, 9));
  EXPECT_TRUE(inner->AbsolutePosition() == (tPoint{10, 7}));
  EXPECT_TRUE(child->AbsolutePosition() == (tPoint{11, 9}));
  outer.Draw(view());
  // The inner client area in page coordinates: (11, 9) .. (21, 17); the child's outline is its
  // first row and column.
  EXPECT_EQ(page->GetPixel(12, 10), red);
  EXPECT_EQ(page->GetPixel(21, 17), red);
  EXPECT_EQ(page->GetPixel(21, 10), red);
  EXPECT_EQ(page->GetPixel(12, 17), red);
  for (const auto& [x, y] : {std::pair{22, 12}, std::pair{15, 18}, std::pair{10, 12}, std::pair{15, 8}, std::pair{22, 18}})
    EXPECT_EQ(page->GetPixel(x, y), blue) << x << "," << y;
}

TEST_F(GuiDrawTest, CanvasModesPutTheCacheOnThePage) {
  const tColor halfRed = RGBA(255, 0, 0, 128);
  struct Case {
    uint8_t mode;
    float scale;
    bool centreIsCopied;   // the cache's own pixel lands unblended at the centre
    bool drawsAtAll;
    int32_t reach;         // last column that shows the component
  };
  const Case cases[] = {
      {cmBordered, 1.0f, true, true, 19},
      {cmBlended, 1.0f, false, true, 19},
      {cmScaled, 1.0f, true, true, 19},
      {cmScaled, 2.0f, true, true, 39},
      {cmNeverCached, 1.0f, false, false, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode) * 10 + int(c.scale));
    page->Fill(blue);
    tGuiContainer root;
    root.background = colorTransparent();
    auto* comp = root.Add(std::make_unique<tGuiComponent>());
    comp->SetBounds(Rect(0, 0, 20, 20));
    comp->background = halfRed;
    comp->canvasMode = c.mode;
    comp->canvasBorder = 4;
    comp->scaleX = comp->scaleY = c.scale;
    ASSERT_TRUE(comp->HasCanvas());
    root.Draw(view());
    const tColor centre = page->GetPixel(10, 10);
    if (!c.drawsAtAll) {
      EXPECT_EQ(centre, blue);
      continue;
    }
    if (c.centreIsCopied) {
      // The stretched copy samples bilinearly, which may round a channel by one step.
      const int tolerance = c.scale == 1.0f ? 0 : 1;
      EXPECT_NEAR(centre.r, halfRed.r, tolerance);
      EXPECT_EQ(centre.g, halfRed.g);
      EXPECT_NEAR(centre.b, halfRed.b, tolerance);
      EXPECT_NEAR(centre.a, halfRed.a, tolerance);
    } else {
      EXPECT_NE(centre, halfRed);
      EXPECT_GT(centre.r, 100);
      EXPECT_GT(centre.b, 100);
    }
    EXPECT_NE(page->GetPixel(c.reach - 1, 10), blue);
    EXPECT_EQ(page->GetPixel(c.reach + 1, 10), blue);
    EXPECT_FALSE(comp->dirty);
  }
  // In the bordered mode the frame strips are blended, not copied.
  page->Fill(blue);
  tGuiContainer root;
  auto* comp = root.Add(std::make_unique<tGuiComponent>());
  root.background = colorTransparent();
  comp->SetBounds(Rect(0, 0, 20, 20));
  comp->background = halfRed;
  comp->canvasBorder = 4;
  root.Draw(view());
  EXPECT_NE(page->GetPixel(2, 10), halfRed);
  EXPECT_GT(page->GetPixel(2, 10).b, 100);
}

// The image goes at the client area's corner (0), stretched over it (1) or centred in it (2);
// other modes draw none.
TEST_F(GuiDrawTest, ImageModesPlaceTheImageInTheClientArea) {
  guiSwitches().cachePages = false;
  tPage image(4, 4, false);
  image.Fill(red);
  struct tCase {
    uint8_t mode;
    std::vector<std::pair<int, int>> redAt, blueAt;  // page pixels; the component sits at (10, 10), 20 x 20
  } cases[] = {
      {0, {{10, 10}, {13, 13}}, {{14, 14}, {20, 20}}},
      {1, {{10, 10}, {20, 20}, {29, 29}}, {{30, 30}}},
      {2, {{18, 18}, {21, 21}}, {{10, 10}, {17, 17}, {22, 22}}},
      {3, {}, {{10, 10}, {20, 20}}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    page->Fill(blue);
    tGuiComponent comp;
    comp.SetBounds(Rect(10, 10, 20, 20));
    comp.background = colorTransparent();
    comp.image = &image;
    comp.imageMode = c.mode;
    comp.Draw(view());
    // The image is drawn through its tint, which may round a channel by a step or two.
    auto redAt = [&](int x, int y) { const tColor p = page->GetPixel(x, y); return p.r > 240 && p.b < 16; };
    for (auto [x, y] : c.redAt) EXPECT_TRUE(redAt(x, y)) << x << "," << y;
    for (auto [x, y] : c.blueAt) EXPECT_EQ(page->GetPixel(x, y), blue) << x << "," << y;
  }
}

// With only-dirty drawing a clean component is not drawn again, while a container still lets
// its dirty children draw; without the switch everything is drawn every time.
TEST_F(GuiDrawTest, OnlyDirtyDrawingSkipsCleanComponents) {
  guiSwitches().cachePages = false;
  for (const bool onlyDirty : {false, true}) {
    SCOPED_TRACE(onlyDirty);
    guiSwitches().onlyDirtyDrawing = onlyDirty;
    tGuiContainer root;
    root.SetBounds(Rect(0, 0, 40, 40));
    root.background = RGBA(0, 255, 0, 255);
    auto* child = root.Add(std::make_unique<tGuiComponent>());
    child->SetBounds(Rect(20, 20, 10, 10));
    child->background = red;
    root.Draw(view());
    EXPECT_EQ(page->GetPixel(5, 5), RGBA(0, 255, 0, 255));
    EXPECT_EQ(page->GetPixel(25, 25), red);
    page->Fill(blue);
    root.Draw(view());
    EXPECT_EQ(page->GetPixel(5, 5), onlyDirty ? blue : RGBA(0, 255, 0, 255));
    EXPECT_EQ(page->GetPixel(25, 25), onlyDirty ? blue : red);
    page->Fill(blue);
    child->Invalidate();
    root.Draw(view());
    EXPECT_EQ(page->GetPixel(5, 5), onlyDirty ? blue : RGBA(0, 255, 0, 255));
    EXPECT_EQ(page->GetPixel(25, 25), red);
  }
}

// DrawChanged draws the container itself and asks, child by child in order, whether to draw it:
// only visible children are asked, by their index among all children.
TEST_F(GuiDrawTest, DrawChangedDrawsOnlyTheChildrenItIsTold) {
  guiSwitches().cachePages = false;
  tGuiContainer root;
  root.SetBounds(Rect(0, 0, 40, 40));
  root.background = RGBA(0, 255, 0, 255);
  for (int32_t i = 0; i < 4; ++i) {
    auto* child = root.Add(std::make_unique<tGuiComponent>());
    child->SetBounds(Rect(i * 10, 20, 8, 8));
    child->background = red;
  }
  root.children[2]->visible = false;
  struct tAsked {
    std::vector<size_t> indexes;
    size_t drawn = 1;  // the one child to draw
  } asked;
  root.DrawChanged(
      view(),
      [](void* a, size_t index) {
        static_cast<tAsked*>(a)->indexes.push_back(index);
        return index == static_cast<tAsked*>(a)->drawn;
      },
      &asked);
  EXPECT_EQ(asked.indexes, (std::vector<size_t>{0, 1, 3}));
  EXPECT_EQ(page->GetPixel(5, 5), RGBA(0, 255, 0, 255)) << "the container draws itself";
  // Child 1 over the container's green; the others were not drawn, so the container shows.
  EXPECT_EQ(page->GetPixel(13, 23), red);
  for (int32_t x : {3, 23, 33}) EXPECT_EQ(page->GetPixel(x, 23), RGBA(0, 255, 0, 255)) << x;
  // Without a test every visible child is drawn, as Draw does.
  root.DrawChanged(view(), nullptr, nullptr);
  for (int32_t x : {3, 13, 33}) EXPECT_EQ(page->GetPixel(x, 23), red) << x;
  EXPECT_EQ(page->GetPixel(23, 23), RGBA(0, 255, 0, 255));
}

TEST_F(GuiDrawTest, PlainBackgroundFollowsTheState) {
  guiSwitches().cachePages = false;
  const tColor grey = RGBA(100, 100, 100, 255);
  struct Case {
    bool enabled, hover, pressed;
    tColor expected;
  };
  const Case cases[] = {
      {true, false, false, grey},
      {false, false, false, Lerp(grey, colorBlack(), 0.5f)},
      {true, true, false, Lerp(grey, RGBA(255, 255, 0, 255), 0.33f)},
      {true, true, true, Lerp(grey, RGBA(128, 128, 255, 255), 0.33f)},
  };
  EXPECT_EQ(cases[2].expected, RGBA(151, 151, 67, 255));
  for (const Case& c : cases) {
    page->Fill(blue);
    tGuiComponent comp;
    comp.interactive = true;
    comp.SetBounds(Rect(0, 0, 10, 10));
    comp.background = grey;
    comp.enabled = c.enabled;
    comp.hover = c.hover;
    comp.pressed = c.pressed;
    comp.Draw(view());
    EXPECT_EQ(page->GetPixel(5, 5), c.expected);
    // The outline is black at half the background's alpha, blended over the fill.
    EXPECT_LT(page->GetPixel(0, 5).r, c.expected.r);
  }
}

TEST_F(GuiTest, LabelsHaveTheirOwnStylesAndMeasureTheirText) {
  auto a = std::make_unique<tGuiLabel>(tPoint{1, 2}, "x");
  auto b = std::make_unique<tGuiLabel>(tPoint{1, 2}, "y");
  EXPECT_NE(a->style, b->style);
  tGuiStyle* panel = currentSkin()->Style("panel");
  EXPECT_NE(a->style, panel);
  EXPECT_EQ(a->style->border.left, 3);
  a->style->border.left = 9;
  EXPECT_EQ(b->style->border.left, 3);
  EXPECT_EQ(panel->border.left, 0);
  EXPECT_EQ(a->pos, (tPoint{1, 2}));
  EXPECT_EQ(b->size, (tPoint{120, 20}));

  b->autoSize = true;
  b->SetText("abc");  // 3 glyphs of advance 5, line height 6, border 3 each side
  EXPECT_EQ(b->size, (tPoint{15 + 6, 6 + 6}));
  b->dirty = false;
  b->SetSize(1, 1);
  b->dirty = false;
  b->SetText("abc");  // the same text still resizes, but marks nothing dirty by itself
  EXPECT_EQ(b->size, (tPoint{21, 12}));
}

TEST_F(GuiTest, PlainLabelDrawsOnlyItsCaption) {
  guiSwitches().cachePages = false;
  tPage page(130, 24, false);
  const tColor blue = RGBA(0, 0, 255, 255);
  page.Fill(blue);
  auto label = CreatePlain(tPoint{0, 0}, "ab");
  label->Draw(MakeView(page, dmBlend));
  // The caption starts at the client area (3, 3) moved up by 2; its shadow one pixel further.
  EXPECT_GT(page.GetPixel(3, 1).r, 200);
  EXPECT_EQ(page.GetPixel(60, 12), blue);  // no panel
  EXPECT_EQ(page.GetPixel(0, 0), blue);
}

// A plain label says it would draw the same pixels again only while everything its picture
// depends on is as at its last Draw; a change to any of it, or a label that is not plain, says no.
TEST_F(GuiTest, APlainLabelLooksAsLastDrawnUntilAnythingItsPictureDependsOnChanges) {
  guiSwitches().cachePages = false;
  tPage page(160, 60, false);
  tPage picture(4, 4);
  struct tSubLabel : tGuiLabel {
    using tGuiLabel::tGuiLabel;
  };
  const std::vector<std::pair<const char*, std::function<void(tGui&, tGuiLabel&)>>> changes = {
      {"nothing", [](tGui&, tGuiLabel&) {}},
      {"caption", [](tGui&, tGuiLabel& l) { l.caption = "ac"; }},
      {"text colour", [](tGui&, tGuiLabel& l) { l.textColour = RGBA(1, 2, 3); }},
      {"background", [](tGui&, tGuiLabel& l) { l.background = RGBA(1, 2, 3, 4); }},
      {"tint", [](tGui&, tGuiLabel& l) { l.tint = RGBA(1, 2, 3); }},
      {"position", [](tGui&, tGuiLabel& l) { l.pos.x++; }},
      {"size", [](tGui&, tGuiLabel& l) { l.size.y++; }},
      {"parent's place", [](tGui& root, tGuiLabel&) { root.pos.y++; }},
      {"shadow", [](tGui&, tGuiLabel& l) { l.textShadow = !l.textShadow; }},
      {"centring", [](tGui&, tGuiLabel& l) { l.centredText = !l.centredText; }},
      {"state", [](tGui&, tGuiLabel& l) { l.enabled = false; }},
      {"image", [&](tGui&, tGuiLabel& l) { l.image = &picture; }},
      {"cache page", [](tGui&, tGuiLabel& l) { l.EnsureCanvas(); }},
      {"filtering", [](tGui&, tGuiLabel&) { guiSwitches().bilinearFiltering = !guiSwitches().bilinearFiltering; }},
  };
  for (const auto& [name, change] : changes) {
    guiSwitches().bilinearFiltering = false;
    tGui root;
    tGuiLabel* label = root.Add(CreatePlain(tPoint{4, 5}, "ab"));
    EXPECT_FALSE(label->LooksAsLastDrawn()) << name << ": never drawn";
    root.Draw(MakeView(page, dmBlend));
    change(root, *label);
    EXPECT_EQ(label->LooksAsLastDrawn(), std::string(name) == "nothing") << name;
  }
  tGui root;
  tGuiLabel* sub = root.Add(std::make_unique<tSubLabel>(tPoint{0, 0}, "ab"));
  root.Draw(MakeView(page, dmBlend));
  EXPECT_FALSE(sub->LooksAsLastDrawn()) << "a class of its own may draw more than a label";
  tGuiComponent plain;
  EXPECT_FALSE(plain.LooksAsLastDrawn());
}

TEST_F(GuiTest, MissingSoundLogsTheKeysItHas) {
  tGuiComponent c;
  auto style = Clone(*c.style);
  tSound s(sf16Mono, "s", 10);
  style->sounds.set("clickup", &s);
  c.AdoptStyle(std::move(style));
  c.PlayStyleSound("clickdown");
  ASSERT_FALSE(logHistory().empty());
  EXPECT_EQ(logHistory().back().message, "Can not find sound clickdown from keys ['clickup',]");
  EXPECT_EQ(logHistory().back().level, llWarning);
}

TEST_F(GuiTest, CentredCaptionPosition) {
  // A 40-pixel caption (8 glyphs of advance 5) centred in a 121-pixel client area starts 40 in.
  guiSwitches().cachePages = false;
  tPage page(121, 20, false);
  page.Fill(colorBlack());
  tGuiComponent c;
  c.background = colorTransparent();
  c.SetBounds(Rect(0, 0, 121, 20));
  c.centredText = true;
  c.SetText("abcdefgh");
  c.Draw(MakeView(page, dmBlend));
  EXPECT_EQ(page.GetPixel(39, 8), colorBlack());
  EXPECT_NE(page.GetPixel(40, 8), colorBlack());
  // Upright it sits one pixel above the middle: (20 - 6) / 2 - 1 = 6 rows down.
  for (int32_t y = 0; y < 20; y++) EXPECT_EQ(page.GetPixel(41, y) != colorBlack(), y >= 6 && y < 12) << y;
}

}  // namespace
}  // namespace dustup
