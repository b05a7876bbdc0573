#pragma once
// The retained tree of user-interface components drawn over the game picture every frame: a
// component is a rectangle with a style, caption, optional image and background, a hover/press
// state machine driven by the mouse, named hooks and an optional private cache page.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"
#include "gui/gui_skin.h"

namespace dustup {

enum tGuiState : uint8_t {
  gsNormal = 0,
  gsDisabled = 1,
  gsHighlighted = 2,
  gsPressed = 3,
  gsSelected = 4,
};

// The lower-case key a state's sprite is stored under in a style.
const char* stateKey(tGuiState state);

class tGuiComponent;
class tGuiContainer;

using tHookArgs = std::vector<int32_t>;
using tHookProc = std::function<void(tGuiComponent* sender, const std::string& msg, const tHookArgs& args)>;

// How a cache page reaches the screen.
enum tCanvasMode : uint8_t { cmBordered = 0, cmBlended = 1, cmScaled = 2, cmNeverCached = 3 };

// Program-wide switches of the GUI.
struct tGuiSwitches {
  bool bilinearFiltering = true;  // component views sample bilinearly
  bool cachePages = true;         // AddChild gives each new child a cache page
  bool onlyDirtyDrawing = false;  // Draw skips components that are not dirty
};
tGuiSwitches& guiSwitches();

class tGuiComponent {
 public:
  tGuiComponent();
  virtual ~tGuiComponent();
  tGuiComponent(const tGuiComponent&) = delete;
  tGuiComponent& operator=(const tGuiComponent&) = delete;

  virtual void DrawContents(tView& view);
  virtual void OnUpdate(float dt);
  virtual void SetText(const std::string& text);
  virtual void FireHook(const std::string& name, const tHookArgs& args = {});
  virtual void Align();
  virtual void AutoSize();
  virtual bool IsDirty() const;
  virtual void Draw(const tView& view);
  // Whether drawing it again, through a view like the last one, would put the very pixels of
  // its last Draw: everything its picture depends on is as it was then. Only a component that
  // knows all of that says so (a plain label); the rest never do.
  virtual bool LooksAsLastDrawn() const { return false; }
  virtual void Update(float dt);
  virtual void Invalidate();
  virtual void SetSize(int32_t w, int32_t h);
  virtual void KeyPress(uint16_t key);

  tGuiState GetState() const;
  tSprite* GetSprite() const;
  void PlayStyleSound(const std::string& key);
  void EnsureCanvas();
  bool HasCanvas() const { return canvas != nullptr; }
  void SetBounds(const tRect& r);
  void SetStyle(tGuiStyle* s) { style = s; }
  // Gives the component a style of its own (a clone made for it) that lives as long as it does.
  void AdoptStyle(std::unique_ptr<tGuiStyle> s);
  void SetDirty(bool value) { dirty = value; }
  // Appends a (name, handler) pair to the hook lists. Fired names are lowered first and compared
  // exactly, so attach under the lower-case name.
  void AttachHook(const std::string& name, tHookProc handler);

  tRect LocalRect() const { return tRect{0, 0, size.x, size.y}; }
  tRect ClientRect() const;
  tPoint AbsolutePosition() const;
  tRect AbsoluteRect() const;

  tGuiState lastState = gsNormal;
  uint8_t alignMode = 0;
  tPoint pos{0, 0};
  tPoint size{16, 16};
  tGuiContainer* parent = nullptr;
  tGuiStyle* style = nullptr;
  bool interactive = false;
  bool visible = true;
  bool enabled = true;
  bool pressed = false;
  std::string caption;
  std::vector<std::string> hookNames;
  std::vector<tHookProc> hookHandlers;
  bool hover = false;
  bool previousHover = false;
  std::unique_ptr<tPage> canvas;
  bool dirty = true;
  uint8_t canvasMode = cmBordered;
  bool watchChildren = false;
  int32_t canvasBorder = 8;
  tColor tint = colorWhite();
  float scaleX = 1.0f, scaleY = 1.0f;
  tSprite* spriteOverride = nullptr;
  tColor background = colorWhite();
  tPage* image = nullptr;
  uint8_t imageMode = 1;
  tColor imageTint = colorWhite();
  tFont* font = nullptr;
  tColor textColour = colorWhite();
  bool textShadow = false;
  bool centredText = false;

 protected:
  void drawPlainBackground(tView& view);

 private:
  std::unique_ptr<tGuiStyle> ownStyle;
  // A caption that stays from one Draw to the next is drawn from its picture, once for the
  // shadow and once for the text, instead of glyph by glyph.
  tTextPicture captionPicture;
  std::string lastCaption;
  const tFont* lastFont = nullptr;
};

class tGuiContainer : public tGuiComponent {
 public:
  tGuiContainer();
  ~tGuiContainer() override;

  void FireHook(const std::string& name, const tHookArgs& args = {}) override;
  bool IsDirty() const override;
  void Draw(const tView& view) override;
  void Update(float dt) override;
  void SetSize(int32_t w, int32_t h) override;
  void KeyPress(uint16_t key) override;
  virtual void AddChild(std::unique_ptr<tGuiComponent> child);

  // Adds the child and hands back a typed pointer to it; the container owns it.
  template <class T>
  T* Add(std::unique_ptr<T> child) {
    T* raw = child.get();
    AddChild(std::move(child));
    return raw;
  }

  // Draws as Draw does, but only the visible children that changed(context, index) names (by
  // their index in `children`), asked just before each one's turn: the others are left as they
  // were drawn last. Without `changed`, every visible child.
  void DrawChanged(const tView& view, bool (*changed)(void* context, size_t index), void* context);

  std::vector<std::unique_ptr<tGuiComponent>> children;
};

// The children as they are now: a handler may add children while a broadcast runs, and those
// join from the next broadcast on. Children are only ever appended, so the count taken at the
// start is the snapshot; nothing is copied.
class tChildSnapshot {
 public:
  explicit tChildSnapshot(const std::vector<std::unique_ptr<tGuiComponent>>& c) : children(c), count(c.size()) {}
  struct iterator {
    const std::vector<std::unique_ptr<tGuiComponent>>* children;
    size_t index;
    tGuiComponent* operator*() const { return (*children)[index].get(); }
    iterator& operator++() {
      ++index;
      return *this;
    }
    bool operator!=(const iterator& o) const { return index != o.index; }
  };
  iterator begin() const { return {&children, 0}; }
  iterator end() const { return {&children, count}; }

 private:
  const std::vector<std::unique_ptr<tGuiComponent>>& children;
  size_t count;
};

// The root: sized to the video mode, draws no background, turns key events into hook calls.
class tGui : public tGuiContainer {
 public:
  tGui();
  void Update(float dt) override;

  bool keyEvents = true;
};

// Starts and stops the GUI module (the default skin lives from start to stop).
void initGui();
void closeGui();

}  // namespace dustup
