/*
 * Implements the component tree of the user interface: a basic component, a container that owns
 * children, and the root that feeds in key events. Update runs down the tree, turning the mouse
 * state into hover, pressed and hook calls; Draw runs down it with a view whose origin moves by
 * each component's position. The dirty flag links the two: changes set it, and drawing the
 * contents clears it. A component with a canvas redraws its contents only when dirty and otherwise
 * copies the canvas, and the shared switches can skip clean components altogether.
 */
#include "gui/gui.h"

#include <algorithm>
#include <cmath>

#include "audio/mixer.h"
#include "foundation/debug.h"
#include "foundation/utils.h"
#include "graphics/vga_driver.h"
#include "input/input.h"
#include "input/keyboard.h"

namespace dustup {

namespace {

tGuiSwitches switches;

tRect shrink(const tRect& r, const tBorder& b) {
  return tRect{r.x + b.left, r.y + b.top, r.w - b.left - b.right, r.h - b.top - b.bottom};
}

// A container counts as dirty for its watching parent when it or any enabled, visible
// descendant is dirty.
bool deepDirty(const tGuiComponent& c) {
  if (c.dirty) return true;
  // Goes down into nested containers whatever their own watchChildren says; that flag counts only
  // for the container asked through IsDirty.
  auto* container = dynamic_cast<const tGuiContainer*>(&c);
  if (!container) return false;
  for (const auto& child : container->children)
    if (child->enabled && child->visible && deepDirty(*child)) return true;
  return false;
}

}  // namespace

const char* stateKey(tGuiState state) {
  switch (state) {
    case gsNormal: return "normal";
    case gsDisabled: return "disabled";
    case gsHighlighted: return "highlighted";
    case gsPressed: return "pressed";
    case gsSelected: return "selected";
  }
  return "normal";
}

tGuiSwitches& guiSwitches() { return switches; }

// --- component ---------------------------------------------------------------------------------

tGuiComponent::tGuiComponent() {
  // Without a current skin no style is taken here, so every use of style below has to allow for
  // null.
  if (tGuiSkin* skin = currentSkin()) style = skin->Style("default");
  font = GetDefaultFont();
}

tGuiComponent::~tGuiComponent() = default;

// The component keeps the style alive through ownStyle. Adopting another one frees the earlier, so
// nothing else may still point at it.
void tGuiComponent::AdoptStyle(std::unique_ptr<tGuiStyle> s) {
  ownStyle = std::move(s);
  style = ownStyle.get();
}

void tGuiComponent::AttachHook(const std::string& name, tHookProc handler) {
  // Give the name in lower case: it is stored as it comes, while FireHook compares it with a
  // lowered name. Names and handlers are parallel arrays and must grow together.
  hookNames.push_back(name);
  hookHandlers.push_back(std::move(handler));
}

tRect tGuiComponent::ClientRect() const {
  return style ? shrink(LocalRect(), style->border) : LocalRect();
}

tPoint tGuiComponent::AbsolutePosition() const {
  tPoint p = pos;
  // A child's position counts from its parent's client area, so each ancestor adds its position
  // and its border. A child at x = 5 in a parent at x = 10 with a left border of 3 is at 18.
  for (const tGuiComponent* a = parent; a; a = a->parent) p = p + a->pos + a->ClientRect().topLeft();
  return p;
}

tRect tGuiComponent::AbsoluteRect() const {
  tPoint p = AbsolutePosition();
  return tRect{p.x, p.y, size.x, size.y};
}

void tGuiComponent::OnUpdate(float) {}

void tGuiComponent::SetText(const std::string& text) {
  if (text == caption) return;
  caption = text;
  dirty = true;
}

void tGuiComponent::FireHook(const std::string& name, const tHookArgs& args) {
  const std::string lowered = lowerCase(name);
  // A handler may attach (or clear) hooks of this very component, which moves the arrays: walk
  // the hooks there were when the fire began, by index, and call a copy of each handler.
  const size_t count = hookNames.size();
  for (size_t i = 0; i < count && i < hookNames.size(); ++i) {
    if (hookNames[i] != lowered) continue;
    const tHookProc handler = hookHandlers[i];
    handler(this, lowered, args);
  }
}

void tGuiComponent::Align() {
  // Mode 1 fills the parent's client area less one pixel each way: a 100 x 50 area gives 99 x 49.
  // The position is 0, 0 because children are placed relative to that area.
  if (alignMode != 1 || !parent) return;
  tRect client = parent->ClientRect();
  SetBounds(tRect{0, 0, client.w - 1, client.h - 1});
}

void tGuiComponent::AutoSize() {
  tRect text = MeasureText(font, caption);
  tBorder b = style ? style->border : tBorder{};
  SetSize(text.w + b.left + b.right, text.h + b.top + b.bottom);
}

bool tGuiComponent::IsDirty() const { return dirty; }

void tGuiComponent::Invalidate() { dirty = true; }

void tGuiComponent::SetBounds(const tRect& r) {
  pos = tPoint{r.x, r.y};
  SetSize(r.w, r.h);
  // Needed for a pure move, where SetSize returns early without marking anything.
  dirty = true;
}

void tGuiComponent::SetSize(int32_t w, int32_t h) {
  // Returning early keeps an unchanged size from firing the resize hook, so a handler that sets
  // the same size again does not loop.
  if (w == size.x && h == size.y) return;
  size = tPoint{w, h};
  // Comes after the new size is stored, since EnsureCanvas reads it. Only a component that already
  // has a canvas gets a new one.
  if (canvas) EnsureCanvas();
  dirty = true;
  FireHook("onresize", {w, h});
}

void tGuiComponent::KeyPress(uint16_t) {}

tGuiState tGuiComponent::GetState() const {
  if (!enabled) return gsDisabled;
  if (!interactive) return gsNormal;
  if (pressed) return gsPressed;
  if (hover) return gsHighlighted;
  return gsNormal;
}

tSprite* tGuiComponent::GetSprite() const {
  // Order of choice: the override, the style's sprite for the current state, its default sprite,
  // then null, for which DrawContents paints a plain background.
  if (spriteOverride) return spriteOverride;
  if (!style) return nullptr;
  tSprite* fallback = style->sprites.getOrDefault("default", nullptr);
  return style->sprites.getOrDefault(stateKey(GetState()), fallback);
}

void tGuiComponent::PlayStyleSound(const std::string& key) {
  if (style && style->sounds.contains(key)) {
    if (tSoundMixer* mixer = soundMixer())
      mixer->playSound(style->sounds.get(key), selFreeOrOldest, 1.0f, 1.0f, 0.0f);
    return;
  }
  logWarning(format("Can not find sound %s from keys %s",
                    {key, style ? style->sounds.keysText() : std::string("[]")}));
}

void tGuiComponent::EnsureCanvas() {
  // Negative sizes, which subtracting borders can produce, count as 0. A new page starts
  // transparent and marks the component dirty so that its contents are drawn again.
  const int32_t w = std::max(size.x, 0), h = std::max(size.y, 0);
  if (canvas && canvas->width == w && canvas->height == h) return;
  canvas = std::make_unique<tPage>(w, h, false);
  canvas->Fill(colorTransparent());
  dirty = true;
}

void tGuiComponent::Update(float dt) {
  previousHover = hover;
  // Cleared before the enabled test, so a disabled component does not keep its hover.
  hover = false;
  if (!enabled) return;
  const tInput& input = GetInput();
  hover = AbsoluteRect().Contains(input.x, input.y);
  if (interactive) {
    if (hover) {
      if (input.ButtonWentDown()) {
        FireHook("mousedown");
        PlayStyleSound("clickdown");
        pressed = true;
      }
    } else {
      // Leaving with the button held cancels the press, so letting go elsewhere makes no click.
      pressed = false;
    }
    // Tested after the press above, so a button that went down and up between two updates still
    // gives both events. The handler must not destroy this component, whose members are used after
    // it returns.
    if (pressed && !input.left) {
      PlayStyleSound("clickup");
      FireHook("mouseclick");
      pressed = false;
    }
  }
  OnUpdate(dt);
  // Read after OnUpdate, so that a state changed there also causes a redraw in this round.
  const tGuiState state = GetState();
  if (state != lastState) dirty = true;
  lastState = state;
}

void tGuiComponent::Draw(const tView& view) {
  if (switches.onlyDirtyDrawing && !IsDirty()) return;
  tView v = view;
  if (canvas) {
    if (dirty) {
      // The canvas is drawn from its own corner and without the tint. Position and tint are
      // applied when it is copied to the view, so changing them needs no new contents.
      tView cv = MakeView(*canvas, dmBlend);
      if (switches.bilinearFiltering) cv.filter = sfBilinear;
      DrawContents(cv);
      dirty = false;
    }
    v.tint = tint;
    v.origin = v.origin + pos;
    const tPoint zero{0, 0};
    switch (canvasMode) {
      case cmBordered:
        v.DrawBordered(*canvas, zero, dmBlend, dmCopy, canvasBorder);
        break;
      case cmBlended:
        v.drawMode = dmBlend;
        v.DrawPage(*canvas, zero);
        break;
      case cmScaled:
        v.drawMode = dmCopy;
        if (scaleX == 1.0f && scaleY == 1.0f) {
          v.DrawPage(*canvas, zero);
        } else {
          if (switches.bilinearFiltering) v.filter = sfBilinear;
          // Only the picture is scaled; the mouse test still uses size. Halves round to even by
          // default: a width of 101 at 0.5 is 50.5 and becomes 50.
          v.StretchPage(*canvas, tRect{0, 0, int32_t(std::nearbyint(size.x * scaleX)),
                                       int32_t(std::nearbyint(size.y * scaleY))});
        }
        break;
      default:
        break;
    }
    return;
  }
  if (switches.bilinearFiltering) v.filter = sfBilinear;
  v.tint = tint;
  v.origin = v.origin + pos;
  DrawContents(v);
  dirty = false;
}

void tGuiComponent::drawPlainBackground(tView& view) {
  tColor c = background;
  // Taken from the background before the state recolours it, at half its alpha: 200 gives 100.
  const tColor outline = RGBA(0, 0, 0, c.a / 2);
  switch (GetState()) {
    case gsDisabled: c = Lerp(c, colorBlack(), 0.5f); break;
    case gsHighlighted: c = Lerp(c, RGBA(255, 255, 0, 255), 0.33f); break;
    case gsPressed: c = Lerp(c, RGBA(128, 128, 255, 255), 0.33f); break;
    default: break;
  }
  view.FillRect(LocalRect(), c);
  view.FrameRect(LocalRect(), outline);
}

void tGuiComponent::DrawContents(tView& view) {
  if (background.a != 0) {
    tView bv = view;
    // On the component's own canvas the background replaces the pixels of the previous drawing;
    // blending would let them show through.
    if (canvas && view.page == canvas.get()) bv.drawMode = dmCopy;
    if (tSprite* sprite = GetSprite()) {
      bv.tint = background;
      sprite->DrawFramed(bv, LocalRect());
    } else {
      drawPlainBackground(bv);
    }
  }
  const tRect client = ClientRect();
  int32_t x, y;
  if (centredText) {
    const tRect text = MeasureText(font, caption);
    x = client.x + (client.w - text.w) / 2;
    y = client.y + (client.h - text.h) / 2 - 1;
  } else {
    x = client.x;
    y = client.y - 2;
  }
  // The caption alone moves by a pixel while pressed; the image stays.
  if (pressed) {
    ++x;
    ++y;
  }
  if (image) {
    tView iv = view;
    iv.tint = imageTint;
    switch (imageMode) {
      case 0: iv.DrawPage(*image, client.topLeft()); break;
      case 1: iv.StretchPage(*image, client); break;
      case 2:
        iv.DrawPage(*image, tPoint{client.x + (client.w - image->width) / 2,
                                   client.y + (client.h - image->height) / 2});
        break;
      default: break;
    }
  }
  if (!caption.empty()) {
    // True from the second drawing in a row with the same caption and font. Only then is a text
    // picture made, so a caption that changes at every drawing never pays for one. Views that do
    // not blend always render the text directly.
    const bool stays = caption == lastCaption && font == lastFont;
    if (stays && (captionPicture.text != caption || captionPicture.font != font))
      MakeTextPicture(captionPicture, font, caption);
    lastCaption = caption;
    lastFont = font;
    const tColor shadow = RGBA(0, 0, 0, textColour.a * 3 / 4);
    if (stays && captionPicture.page && view.drawMode == dmBlend) {
      if (textShadow) DrawTextPicture(captionPicture, view, x + 1, y + 1, shadow);
      DrawTextPicture(captionPicture, view, x, y, textColour);
    } else {
      if (textShadow) RenderText(font, view, x + 1, y + 1, caption, shadow);
      RenderText(font, view, x, y, caption, textColour);
    }
  }
}

// --- container ---------------------------------------------------------------------------------

tGuiContainer::tGuiContainer() { size = tPoint{100, 100}; }

tGuiContainer::~tGuiContainer() {
  for (auto& child : children) child.reset();
  children.clear();
}


void tGuiContainer::FireHook(const std::string& name, const tHookArgs& args) {
  // The component's own hooks run first, then the call is passed on to the enabled children, so a
  // hook fired on a container reaches its whole enabled subtree. The loop walks a snapshot because
  // handlers may change the list of children.
  tGuiComponent::FireHook(name, args);
  for (tGuiComponent* child : tChildSnapshot(children))
    if (child->enabled) child->FireHook(name, args);
}

bool tGuiContainer::IsDirty() const {
  if (dirty) return true;
  if (!watchChildren) return false;
  for (const auto& child : children)
    if (child->enabled && child->visible && deepDirty(*child)) return true;
  return false;
}

void tGuiContainer::Draw(const tView& view) { DrawChanged(view, nullptr, nullptr); }

void tGuiContainer::DrawChanged(const tView& view, bool (*changed)(void* context, size_t index), void* context) {
  // Skips only the container's own picture. The children below are still visited, and each decides
  // for itself whether to draw.
  if (!(guiSwitches().onlyDirtyDrawing && !IsDirty())) tGuiComponent::Draw(view);
  const tRect client = ClientRect();
  const tPoint absolute = AbsolutePosition();
  tView cv = view;
  // The view passed in is still unshifted, since the component's Draw moves its own copy. A panel
  // at (20, 10) with a border of 4 in a root at 0, 0 gives its children the origin (24, 14).
  cv.origin = view.origin + pos + client.topLeft();
  cv.clip = tRect{absolute.x + client.x, absolute.y + client.y, client.w, client.h};
  size_t index = 0;
  for (tGuiComponent* child : tChildSnapshot(children)) {
    if (child->visible && (!changed || changed(context, index))) child->Draw(cv);
    // Hidden and skipped children count too, so the index passed to changed matches the position
    // in children.
    ++index;
  }
}

void tGuiContainer::Update(float dt) {
  // Children are updated before the container's own OnUpdate. The component's Update is not
  // called, so a container itself follows no hover or press.
  for (tGuiComponent* child : tChildSnapshot(children))
    if (child->enabled) child->Update(dt);
  OnUpdate(dt);
}

void tGuiContainer::SetSize(int32_t w, int32_t h) {
  if (w == size.x && h == size.y) return;
  // Fires the resize hook before the children are aligned, so a handler still sees their old
  // bounds.
  tGuiComponent::SetSize(w, h);
  for (tGuiComponent* child : tChildSnapshot(children))
    if (child->enabled) child->Align();
}

void tGuiContainer::KeyPress(uint16_t key) {
  // There is no focus: each enabled child gets the key and has to decide whether it is meant.
  for (tGuiComponent* child : tChildSnapshot(children))
    if (child->enabled) child->KeyPress(key);
}

void tGuiContainer::AddChild(std::unique_ptr<tGuiComponent> child) {
  tGuiComponent* raw = child.get();
  children.push_back(std::move(child));
  // Must be set before Align, which does nothing without a parent. A canvas made here is replaced
  // if aligning changes the size.
  raw->parent = this;
  if (guiSwitches().cachePages && raw->canvasMode != cmNeverCached) raw->EnsureCanvas();
  raw->Align();
}

// --- root --------------------------------------------------------------------------------------

tGui::tGui() {
  pos = tPoint{0, 0};
  const tVideoDriver* driver = GetDriver();
  // Read once, so set the video mode before building the root; a driver that has set no mode gives
  // 0 x 0.
  size = driver ? tPoint{driver->Width(), driver->Height()} : tPoint{320, 240};
  // Zero alpha makes DrawContents leave out the background, so the root does not cover what lies
  // beneath.
  background.a = 0;
}

void tGui::Update(float dt) {
  if (keyEvents) {
    for (;;) {
      // The key code is in the bits above the low byte, which is dropped. A zero code ends the
      // loop, so waiting keys are handled before the components update.
      const uint16_t key = uint16_t(ReadKeyEvent() >> 8);
      if (key == 0) break;
      KeyPress(key);
      FireHook("onkeypress", {int32_t(key)});
    }
  }
  tGuiContainer::Update(dt);
}

void initGui() {
  initGuiSkin();
  logNote("[init] GUI");
}

void closeGui() {
  closeGuiSkin();
  logNote("[close] GUI");
}

}  // namespace dustup
